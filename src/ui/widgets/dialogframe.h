#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPointer>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace lumbra::ui {

class IconButton;

// A modal dialog drawn as a card over a dimmed copy of the window it belongs to, all painted by the
// dialog itself, so it looks the same with or without a compositor. The × sign (named
// "Close" for screen readers), Escape and a click on the dimmed area close it, unless closing is
// refused for the time being (while its action runs). The title is also the window title.
class DialogFrame : public QDialog {
    Q_OBJECT
public:
    explicit DialogFrame(QWidget *parent);

    void setTitle(const QString &title);
    // Between the title and the buttons; 16 px between items.
    QVBoxLayout *body() { return m_body; }
    // The actions, right-aligned in the order they are added.
    QHBoxLayout *buttons() { return m_buttons; }
    void setCloseRefused(bool refused);
    bool isCloseRefused() const { return m_closeRefused; }
    // The card's width in pixels (default 480).
    void setPanelWidth(int width);
    QWidget *panel() const { return m_panel; }

    void reject() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void coverWindow();

    QWidget *m_panel;
    QLabel *m_title;
    IconButton *m_close;
    QHBoxLayout *m_header = nullptr;
    QVBoxLayout *m_body;
    QHBoxLayout *m_buttons;
    QPointer<QWidget> m_window;
    QPixmap m_windowCopy;
    bool m_closeRefused = false;
    bool m_coversWindow = false;
};

} // namespace lumbra::ui
