#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace lumbra::ui {

// Plain: a notice without a sign, for news that is neither good nor bad.
enum class ToastKind { Success, Info, Warning, Error, Loading, Plain };

class Toast;

// A button on a notice ("Retry"); pressing it runs `run` and dismisses the notice.
struct ToastAction {
    QString text;
    std::function<void()> run;
};

// The notification area: short notices stacked in the bottom-right corner of its parent, newest at
// the bottom, at most five at a time. They go away by themselves (not while the pointer rests on
// one), never take the keyboard focus, and are drawn light or dark as the desktop prefers.
class ToastArea : public QWidget {
    Q_OBJECT
public:
    explicit ToastArea(QWidget *parent);

    using QWidget::show;

    // Returns the notice's id. A time-out of 0 or less keeps it until dismissed (a loading notice
    // usually is, and is then replaced).
    int show(ToastKind kind, const QString &text, int timeoutMs = 4000);
    int show(ToastKind kind, const QString &text, int timeoutMs, ToastAction action);
    // Turns a shown notice into another (a loading notice into its outcome); starts its time-out anew.
    // An id that is gone shows a new notice instead and returns that id.
    int replace(int id, ToastKind kind, const QString &text, int timeoutMs = 4000);
    void dismiss(int id);
    // The ids shown, oldest first.
    QList<int> shownIds() const;
    bool isDark() const { return m_dark; }
    void setDark(bool dark);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QVBoxLayout *m_stack;
    QList<QPointer<Toast>> m_toasts;
    int m_nextId = 1;
    bool m_dark = false;
};

} // namespace lumbra::ui
