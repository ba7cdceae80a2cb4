#include "ui/widgets/wheelguard.h"

#include <QCoreApplication>
#include <QWheelEvent>
#include <QWidget>

namespace lumbra::ui {

namespace {

class WheelGuard : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        auto *control = static_cast<QWidget *>(watched);
        if (control->hasFocus())
            return false;
        // Handed to the parents in turn until one takes it (the page's scroll area), as Qt does with
        // a wheel that a widget leaves; taken here, so that it is not handed on a second time.
        const auto *wheel = static_cast<QWheelEvent *>(event);
        for (QWidget *w = control; !w->isWindow() && w->parentWidget();) {
            const QPointF position = w->mapToParent(wheel->position());
            w = w->parentWidget();
            QWheelEvent onParent(position, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(),
                wheel->pointingDevice());
            QCoreApplication::sendEvent(w, &onParent);
            if (onParent.isAccepted())
                break;
        }
        event->accept();
        return true;
    }
};

} // namespace

void guardWheel(QWidget *control)
{
    // One filter for the whole run, never destroyed: controls may outlive any owner it could have.
    static auto *guard = new WheelGuard;
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(guard);
}

} // namespace lumbra::ui
