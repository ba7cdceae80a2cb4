#include "native/console.h"
#include "native/identity.h"
#include "ui/root/startapplication.h"

#include <QApplication>

int main(int argc, char **argv)
{
    lumbra::console::install();
    QApplication app(argc, argv);
    QApplication::setApplicationName(lumbra::identity::applicationId);
    QApplication::setApplicationDisplayName(lumbra::identity::productName);
    QApplication::setApplicationVersion(lumbra::identity::version);

    return lumbra::ui::runApplication(app);
}
