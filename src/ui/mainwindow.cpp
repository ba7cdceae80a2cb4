#include "ui/mainwindow.h"

#include "native/identity.h"

#include <QLabel>

namespace lumbra::ui {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(identity::mainWindowName);
    setWindowTitle(identity::productName);
    resize(1280, 960);
    // Neutral start-up placeholder until the screens are in place.
    auto *placeholder = new QLabel(QStringLiteral("Starting…"), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
}

} // namespace lumbra::ui
