/*
 * Starts the program in a fixed order: the command line is handled before QApplication is created,
 * so a help text or usage error ends the process early, and the names and icon are set before
 * runApplication takes over. The memory helper gets a callback that asks whether the render queue
 * is idle.
 */
#include "app/commandline.h"
#include "app/desktopidentity.h"
#include "native/allocator.h"
#include "native/console.h"
#include "native/identity.h"
#include "printing/renderqueue.h"
#include "ui/root/startapplication.h"

#include <QApplication>

int main(int argc, char **argv)
{
    lumbra::native::tuneAllocatorForLongRuns();
    lumbra::ui::StartRequest start;
    if (const auto status = lumbra::app::handleCommandLine(argc, argv, start))
        return *status;
    lumbra::console::install();
    QApplication app(argc, argv);
    QApplication::setApplicationName(lumbra::identity::applicationId);
    QApplication::setApplicationDisplayName(lumbra::identity::productName);
    QApplication::setApplicationVersion(lumbra::identity::version);
    lumbra::app::applyDesktopIdentity();
    lumbra::native::returnFreeMemoryWhileIdle(&app, [] { return lumbra::printing::RenderQueue::shared().idle(); });

    return lumbra::ui::runApplication(app, start);
}
