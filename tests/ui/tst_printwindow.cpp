/*
 * Runs the native print_window() call against real widgets and checks its error, the dialog it
 * opens and the pages it prints. The call picks its window by the object name "main" and completes
 * before the user has decided, so the tests look up the dialog afterwards with openDialog() and
 * act on it themselves.
 */
#include "native/error.h"
#include "support/async.h"
#include "ui/printwindow.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using lumbra::Error;
using lumbra::test::await;

class TestPrintWindow : public QObject {
    Q_OBJECT

    static QPrintDialog *openDialog()
    {
        // The list covers the widgets of the whole application, hidden ones included. The
        // visibility test keeps a dialog that was closed but not yet deleted from counting as
        // open.
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets) {
            if (auto *dialog = qobject_cast<QPrintDialog *>(widget); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

private Q_SLOTS:
    void failsWithoutMainWindow()
    {
        QWidget other;
        // A visible window under another name, so the error depends on the name and not on there
        // being no window at all.
        other.setObjectName("settings");
        other.show();
        try {
            await(lumbra::native::print_window());
            QFAIL("printed without a main window");
        } catch (const Error &error) {
            QCOMPARE(error.message(), QStringLiteral("No main window"));
        }
        QVERIFY(!openDialog());
    }

    // The call completes while the dialog is still open; the user decides there.
    void opensThePrintDialogForTheMainWindow()
    {
        QWidget window;
        window.setObjectName("main");
        window.resize(640, 480);
        window.show();
        await(lumbra::native::print_window());
        QPrintDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), &window);
        dialog->reject();
        QTRY_VERIFY(!openDialog());
    }

    // What the user confirmed in the dialog is printed: here to a PDF file instead of a spooler.
    void acceptedDialogPrintsTheWindow()
    {
        QTemporaryDir dir;
        QLabel window("Check-in desk");
        window.setObjectName("main");
        window.resize(640, 480);
        window.show();
        await(lumbra::native::print_window());
        QPrintDialog *dialog = openDialog();
        QVERIFY(dialog);
        const QString output = dir.filePath("window.pdf");
        // The output has to be redirected before accepted() is emitted, because the window is
        // printed to the dialog's own printer.
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(output);
        // Emitting the signal directly stands for the user's confirmation. The file is read below
        // without waiting, so printing must be finished by then.
        Q_EMIT dialog->accepted();
        dialog->close();

        // A page with nothing drawn on it, for comparison.
        const QString blank = dir.filePath("blank.pdf");
        {
            // The inner block matters: the painter is destroyed before the printer, which finishes
            // the PDF before its size is read.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(blank);
            QPainter painter(&printer);
        }
        QFile pdf(output);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        // The margin of 1000 bytes keeps small differences between two empty documents from
        // passing as drawn content.
        QVERIFY2(bytes.size() > QFileInfo(blank).size() + 1000, "the window was not drawn");
    }
};

QTEST_MAIN(TestPrintWindow)
#include "tst_printwindow.moc"
