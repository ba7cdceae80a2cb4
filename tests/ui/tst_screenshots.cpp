#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The screenshot tool, run on the kit's own shots: every shot in both languages, at the window size.
class TestScreenshots : public QObject {
    Q_OBJECT

private slots:
    void rendersEveryShotInBothLanguages()
    {
        const QString tool = QStringLiteral(LUMBRA_BINARY_DIR "/tools/screenshots/lumbra-screenshots");
        if (!QFile::exists(tool))
            QSKIP("the screenshot tool is not built");
        QTemporaryDir out;
        QProcess run;
        run.start(tool, { out.path(), QStringLiteral("kit-gallery"), QStringLiteral("kit-dialog") });
        QVERIFY(run.waitForFinished(60000));
        QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());

        const QStringList files = QDir(out.path()).entryList({ QStringLiteral("*.png") }, QDir::Files, QDir::Name);
        QCOMPARE(files,
            (QStringList { QStringLiteral("kit-dialog-de.png"), QStringLiteral("kit-dialog-en.png"),
                QStringLiteral("kit-gallery-de.png"), QStringLiteral("kit-gallery-en.png") }));
        for (const QString &file : files)
            QCOMPARE(QImage(out.filePath(file)).size(), QSize(1280, 960));
        // Each language is its own rendering, and the dialog is drawn into its shot.
        QVERIFY(QImage(out.filePath(QStringLiteral("kit-gallery-de.png")))
            != QImage(out.filePath(QStringLiteral("kit-gallery-en.png"))));
        const QImage dialog(out.filePath(QStringLiteral("kit-dialog-en.png")));
        const QImage gallery(out.filePath(QStringLiteral("kit-gallery-en.png")));
        QVERIFY(dialog.pixelColor(5, 5).lightness() < gallery.pixelColor(5, 5).lightness());
    }
};

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
