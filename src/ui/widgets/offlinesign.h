#pragma once

#include <QFrame>

class QLabel;

namespace lumbra::ui {

// The amber "Offline" sign of the screen headers: a crossed-out wireless symbol and a short text.
class OfflineSign : public QFrame {
    Q_OBJECT
public:
    explicit OfflineSign(QWidget *parent = nullptr);
    void setText(const QString &text);

private:
    QLabel *m_text;
};

} // namespace lumbra::ui
