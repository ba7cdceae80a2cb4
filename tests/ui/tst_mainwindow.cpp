/*
 * Checks the main window's shell in this process, and the program's end without a display by
 * starting the built binary as a child process.
 */
#include "native/identity.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shellAttributes()
    {
        lumbra::ui::MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.objectName(), QStringLiteral("main"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Meridel Lumbra"));
        QCOMPARE(window.size(), QSize(1280, 960));
        QVERIFY(!window.isMaximized() && !window.isFullScreen());
        // QWIDGETSIZE_MAX is Qt's default, so this says that no upper limit was set.
        QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }

    void noDisplayEndsWith101()
    {
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Replaces an inherited value such as offscreen, under which the child would start without
        // a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(LUMBRA_BINARY_DIR "/lumbra"), {});
        QVERIFY(app.waitForFinished(20000));
        // An exit code means something only if the process ended by itself, so a crash is ruled
        // out first.
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 101);
        QVERIFY(app.readAllStandardError().contains("fatal:"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
