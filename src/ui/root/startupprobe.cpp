/*
 * Writes one line when a widget gets its first paint event, using an event filter that then
 * removes itself.
 */
#include "ui/root/startupprobe.h"

#include <QDateTime>
#include <QEvent>
#include <QWidget>

#include <cstdio>

namespace lumbra::ui {

namespace {

class FirstPaint : public QObject {
public:
    // Owned by the screen; name is not copied, so it must outlive the filter, as a literal does.
    FirstPaint(QWidget *screen, const char *name) : QObject(screen), m_name(name) { screen->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // Written straight to standard error: the console filter turns info output off.
            std::fprintf(stderr, "first paint of %s at %lld\n", m_name, QDateTime::currentMSecsSinceEpoch());
            std::fflush(stderr);
            watched->removeEventFilter(this);
            deleteLater();
        }
        // False lets the screen still paint itself.
        return false;
    }

private:
    const char *m_name;
};

} // namespace

void reportFirstPaint(QWidget *screen, const char *name)
{
    if (qEnvironmentVariableIsSet("LUMBRA_REPORT_STARTUP"))
        new FirstPaint(screen, name);
}

} // namespace lumbra::ui
