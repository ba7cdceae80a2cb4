#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace lumbra::ui {

// One wizard step: a centred column with a large round sign, the small upper-case step line, a
// title, a text, then the step's own controls.
class StepPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int columnWidth = 480;

    StepPage(const QString &iconName, QWidget *parent = nullptr);

    void setTexts(const QString &stepLine, const QString &title, const QString &text);
    QVBoxLayout *controls() { return m_controls; }

private:
    QLabel *m_sign;
    QLabel *m_stepLine;
    QLabel *m_title;
    QLabel *m_text;
    QVBoxLayout *m_controls;
};

} // namespace lumbra::ui
