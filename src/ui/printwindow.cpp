#include "ui/printwindow.h"

#include "native/error.h"
#include "native/identity.h"

#include <QApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <memory>

namespace lumbra::native {

namespace {

QWidget *mainWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->objectName() == identity::mainWindowName)
            return window;
    }
    return nullptr;
}

// The window drawn as large as fits the printable area, keeping its proportions.
void renderInto(QWidget *window, QPrinter *printer)
{
    QPainter painter;
    if (!painter.begin(printer)) {
        qWarning("Could not start printing the window");
        return;
    }
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    const QSize size = window->size();
    if (size.isEmpty())
        return;
    const qreal scale = qMin(qreal(page.width()) / size.width(), qreal(page.height()) / size.height());
    painter.scale(scale, scale);
    window->render(&painter);
}

} // namespace

QCoro::Task<> print_window()
{
    QWidget *window = mainWindow();
    if (!window)
        throw Error(QStringLiteral("No main window"));

    // The printer lives as long as the dialog's connections, that is as long as the dialog.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    auto *dialog = new QPrintDialog(printer.get(), window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::accepted, window, [window, printer] { renderInto(window, printer.get()); });
    dialog->open();
    co_return;
}

} // namespace lumbra::native
