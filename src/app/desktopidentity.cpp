#include "app/desktopidentity.h"

#include "native/identity.h"

#include <QGuiApplication>
#include <QIcon>

namespace lumbra::app {

void applyDesktopIdentity()
{
    // The installed PNG renders, so the icon needs no image plugin at run time.
    QIcon icon;
    for (const int size : { 48, 128, 256 })
        icon.addFile(
            QStringLiteral(":/app-icon/%1x%1/apps/%2.png").arg(size).arg(identity::applicationId), QSize(size, size));
    QGuiApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(identity::applicationId);
}

} // namespace lumbra::app
