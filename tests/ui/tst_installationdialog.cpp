// Started without a usable installation file, the program explains where it looked and how to set
// one up, in the stored language, before it ends.
#include "native/error.h"
#include "native/installation.h"
#include "storage/appstate.h"
#include "support/files.h"
#include "support/temphome.h"
#include "ui/root/installationdialog.h"
#include "ui/style/theme.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace lumbra;

namespace {

// Gives the message of the Error that Installation::load() throws, or an empty string when loading
// succeeds, so a test can hand it to currentInstallationProblem().
QString loadError()
{
    try {
        Installation::load();
    } catch (const Error &error) {
        return error.message();
    }
    return {};
}

// Searches the whole widget tree by object name. A label that was never created gives an empty
// list instead of a failure, which is how the tests show that a part of the dialog is absent.
QStringList texts(const QWidget &dialog, const char *name)
{
    QStringList out;
    for (const QLabel *label : dialog.findChildren<QLabel *>(name))
        out.append(label->text());
    return out;
}

} // namespace

class TestInstallationDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::applyTheme(*qApp); }

    void noFileNamesThePlacesSearched()
    {
        test::TempHome home;
        // With the variable set, the problem carries that one file and no places, so a value
        // inherited from the environment would break the expected list.
        home.setEnv("LUMBRA_INSTALLATION", std::nullopt);
        const ui::InstallationProblem problem = ui::currentInstallationProblem(loadError());
        QCOMPARE(problem.searched,
            (QStringList { home.configDir() + "/installation.json", "/etc/lumbra/installation.json" }));
        QVERIFY(problem.file.isEmpty());

        storage::AppState state;
        ui::InstallationDialog dialog { ui::Translator(state), problem };
        dialog.show();
        QCOMPARE(dialog.findChild<QLabel *>("dialogTitle")->text(), QStringLiteral("Lumbra cannot start"));
        QCOMPARE(texts(dialog, "installationPlace"), problem.searched);
        QCOMPARE(texts(dialog, "installationError"), QStringList());
        QCOMPARE(texts(dialog, "installationExampleFile"), QStringList { "/etc/lumbra/installation.json.example" });
        QVERIFY(texts(dialog, "installationManual").first().contains("man lumbra"));
        // Left at its default, a QLabel guesses whether its text is rich text, so a path or
        // message with markup in it could be rendered instead of shown literally.
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            QVERIFY2(label->text().isEmpty() || label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));

        // The stored language decides; a change is followed at once.
        state.setLanguage("de");
        // The dialog is already on screen here: its labels and buttons must take new texts without
        // being built again.
        QCOMPARE(dialog.findChild<QLabel *>("dialogTitle")->text(), QStringLiteral("Lumbra kann nicht starten"));
        QCOMPARE(dialog.findChild<QPushButton *>("installationQuit")->text(), QStringLiteral("Beenden"));

        QSignalSpy rejected(&dialog, &QDialog::rejected);
        QTest::mouseClick(dialog.findChild<QPushButton *>("installationQuit"), Qt::LeftButton);
        QCOMPARE(rejected.count(), 1);
        QVERIFY(!dialog.isVisible());
    }

    // A file that is there but cannot be used: its reading error, which names it, instead of places.
    void unreadableFileShowsWhy()
    {
        test::TempHome home;
        const QString file = home.path() + "/site.json";
        // The JSON stops after the key, so the file is found and opened but cannot be parsed.
        test::writeFile(file, "{\"apiBaseUrl\": ");
        home.setEnv("LUMBRA_INSTALLATION", file.toUtf8());
        const QString error = loadError();
        const ui::InstallationProblem problem = ui::currentInstallationProblem(error);
        // No places are listed once a file was named: the first member stays empty, and the error
        // is passed on unchanged.
        QCOMPARE(problem, (ui::InstallationProblem { {}, file, error }));

        storage::AppState state;
        ui::InstallationDialog dialog { ui::Translator(state), problem };
        // The dialog is never shown here; child labels can be found and read without that.
        QCOMPARE(texts(dialog, "installationPlace"), QStringList());
        QCOMPARE(texts(dialog, "installationError"), QStringList { error });
        QVERIFY(error.startsWith(file));
        QVERIFY(texts(dialog, "installationDescription").first().contains("could not be read"));
    }
};

QTEST_MAIN(TestInstallationDialog)
#include "tst_installationdialog.moc"
