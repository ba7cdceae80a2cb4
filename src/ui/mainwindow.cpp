/*
 * Names, titles and sizes the top-level window, and puts no content into it.
 */
#include "ui/mainwindow.h"

#include "native/identity.h"

namespace lumbra::ui {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(identity::mainWindowName);
    setWindowTitle(identity::productName);
    resize(1280, 960);
}

} // namespace lumbra::ui
