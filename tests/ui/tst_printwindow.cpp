#include "native/error.h"
#include "support/async.h"
#include "ui/printwindow.h"

#include <QApplication>
#include <QPrintDialog>
#include <QTest>
#include <QWidget>

using lumbra::Error;
using lumbra::test::await;

class TestPrintWindow : public QObject {
    Q_OBJECT

    static QPrintDialog *openDialog()
    {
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
};

QTEST_MAIN(TestPrintWindow)
#include "tst_printwindow.moc"
