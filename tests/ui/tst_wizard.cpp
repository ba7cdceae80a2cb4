// The onboarding wizard against the QZ Tray stand-in on localhost, in a temporary home.
//
// Object names of its controls (also used by the end-to-end test):
//   onboardingWizard     the wizard               wizardStep1 / wizardStep2 / wizardStep3  the step pages
//   wizardSign, wizardStepLine, wizardTitle, wizardText   the head of every step
//   step 1: wizardDownloadQz, wizardQzInfo, wizardAlreadyInstalled, wizardContinueCert, wizardSkipSystem
//   step 2: wizardSaveCertificate (before saving), wizardCertificateSaved (after), wizardSavedTo,
//           wizardCertItem2 .. wizardCertItem6, wizardTestBox, wizardTestCaption, wizardTestSign,
//           wizardTestStatus, wizardTestConnection, wizardConnectionHint,
//           wizardContinuePrinter + wizardSkipPrinterSetup (connected), wizardDone + wizardSkipLater (otherwise)
//   step 3: wizardLoadingPrinters, wizardNoPrinters (with wizardNoPrintersText, wizardRetryPrinters),
//           wizardSameNameWarning, wizardPrinter (one per printer, property "printerName", checkable,
//           with wizardPrinterName and wizardPrinterTick), wizardFinish, wizardSkipPrinters

#include "native/installation.h"
#include "storage/appstate.h"
#include "support/files.h"
#include "support/qzstandin.h"
#include "support/standins.h"
#include "support/temphome.h"
#include "ui/style/theme.h"
#include "ui/wizard/certificatestep.h"
#include "ui/wizard/onboardingwizard.h"
#include "ui/wizard/printerstep.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <memory>

using namespace lumbra;
using lumbra::ui::OnboardingWizard;
using lumbra::ui::WizardStep;
using nlohmann::ordered_json;

namespace {

// Listens without naming a port, so the system picks a free one. The server closes when it leaves
// scope, and the number stays unanswered until startQz() listens on it.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// Gives the printer names in the order of the buttons passed in, which for printerButtons() is the
// order of the rows on the page.
QStringList names(const QList<QPushButton *> &buttons)
{
    QStringList result;
    for (QPushButton *button : buttons)
        result << button->property("printerName").toString();
    return result;
}

} // namespace

class TestWizard : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir; // keys and installation, for the whole program: the QZ Tray client reads them once
    test::QzTestKeys m_keys;
    quint16 m_qzPort = 0;
    std::unique_ptr<test::QzStandIn> m_qz; // started once a test wants QZ Tray reachable
    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<storage::AppState> m_state;
    std::unique_ptr<Installation> m_installation;
    // Holds references into m_state and m_installation through its ScreenContext, so it must be
    // destroyed before either of them.
    std::unique_ptr<OnboardingWizard> m_wizard;

    // Searches the current step's page only, so a name from another step is not found, and a
    // pointer from here should not be kept across a step change. A missing widget ends the whole
    // program through qFatal, because the callers use the result without a check. T must fit the
    // widget's class: with the default a label is not found, even if the name is right.
    template<typename T = QPushButton> T *find(const char *name) const
    {
        T *widget = m_wizard->page()->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }
    QString text(const char *name) const { return find<QLabel>(name)->text(); }
    // isVisible() is also false when a parent is hidden or the window has not been shown, so this
    // is meaningful only after open().
    bool shown(const char *name) const { return find<QWidget>(name)->isVisible(); }
    void click(const char *name) { QTest::mouseClick(find(name), Qt::LeftButton); }

    // Needs the state and installation that init() made. A failing QVERIFY in a helper returns
    // from the helper alone: the test is marked as failed, but its calling slot runs on.
    void open()
    {
        m_wizard = std::make_unique<OnboardingWizard>(ui::ScreenContext { *m_state, *m_installation, nullptr });
        m_wizard->resize(1280, 960);
        m_wizard->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_wizard.get()));
    }

    void startQz(const ordered_json &printers)
    {
        if (!m_qz) {
            m_qz = std::make_unique<test::QzStandIn>();
            QVERIFY(m_qz->listen(m_qzPort));
        }
        m_qz->setPrinters(printers);
    }

    // Through steps 1 and 2 with a successful test, onto the printers.
    void openPrinterStep()
    {
        open();
        click("wizardContinueCert");
        click("wizardTestConnection");
        // The page is fetched after the click, since the certificate step is the current page only
        // from then on.
        auto *step = qobject_cast<ui::CertificateStep *>(m_wizard->page());
        // The button pressed next is offered only while connected, so the click has to wait for
        // this status.
        QTRY_COMPARE(step->testStatus(), ui::TestStatus::Connected);
        click("wizardContinuePrinter");
        QCOMPARE(m_wizard->step(), WizardStep::Printers);
    }

    // To be called with step 3 open, after entering it or after a retry. It returns once the fetch
    // is over and the rows can be clicked; with no printers found the list is empty and the second
    // wait succeeds at once.
    void waitForPrinters()
    {
        auto *step = qobject_cast<ui::PrinterStep *>(m_wizard->page());
        QTRY_VERIFY(!step->isLoading());
        // Rows added to a shown page are shown from the event loop.
        const QList<QPushButton *> rows = printerButtons();
        QTRY_VERIFY(std::all_of(rows.cbegin(), rows.cend(), [](QPushButton *row) { return row->isVisible(); }));
    }

    // The rows share one object name and differ by their "printerName" property, so they are
    // looked up as a list.
    QList<QPushButton *> printerButtons() const
    {
        return m_wizard->page()->findChildren<QPushButton *>(QStringLiteral("wizardPrinter"));
    }

    // Ends the program when no row has the name, so callers can use the result directly. qFatal
    // does not return, which is why no return statement follows it.
    QPushButton *printer(const QString &name) const
    {
        for (QPushButton *button : printerButtons())
            if (button->property("printerName") == name)
                return button;
        qFatal("no printer %s", qPrintable(name));
    }

    // Lists the checked rows from top to bottom. The order in which they were pressed is not
    // visible here; PrinterStep::selection() has that.
    QStringList chosen() const
    {
        QStringList result;
        for (QPushButton *button : printerButtons())
            if (button->isChecked())
                result << button->property("printerName").toString();
        return result;
    }

    // Reads the file on disk, not m_state, so it shows whether a change was really written.
    QJsonObject storedOnboarding() const
    {
        return test::readObject(m_home->dataDir() + QStringLiteral("/onboarding.json"))
            .value(QStringLiteral("onboarding"))
            .toObject();
    }

    // Walks badgeSettings, printer, printerNames in the stored file. The order of the names is
    // kept, and the tests compare it.
    QStringList storedPrinterNames() const
    {
        const QJsonObject settings = test::readObject(m_home->dataDir() + QStringLiteral("/badge-settings.json"))
                                         .value(QStringLiteral("badgeSettings"))
                                         .toObject();
        return settings.value(QStringLiteral("printer"))
            .toObject()
            .value(QStringLiteral("printerNames"))
            .toVariant()
            .toStringList();
    }

    // Checks both the state in memory and the file on disk. The file is written some time after
    // the state changes, so "completed" is polled; once it has arrived, qzSkipped is read from the
    // same stored object without a further wait.
    void expectFinished(bool qzSkipped)
    {
        QTRY_VERIFY(m_state->onboardingCompleted());
        QCOMPARE(m_state->qzSetupSkipped(), qzSkipped);
        QTRY_COMPARE(storedOnboarding().value(QStringLiteral("completed")), QJsonValue(true));
        QCOMPARE(storedOnboarding().value(QStringLiteral("qzSkipped")), QJsonValue(qzSkipped));
    }

private Q_SLOTS:
    // Sets up what the whole run shares. The order is forced: the installation file names the key
    // paths and the port, so both must exist before it is written.
    void initTestCase()
    {
        ui::applyTheme(*qApp);
        QVERIFY(m_dir.isValid());
        m_keys = test::makeQzTestKeys(m_dir.path());
        QVERIFY(!m_keys.certificatePath.isEmpty());
        // The port goes into the file before anything listens on it, which gives the early tests a
        // QZ Tray that is configured but not running.
        m_qzPort = freePort();
        const QJsonObject installation {
            { "apiBaseUrl", QStringLiteral("http://localhost:1") },
            { "qzHostNames", QJsonArray { QStringLiteral("localhost") } },
            { "qzPorts", QJsonArray { m_qzPort } },
            { "qzCertificate", m_keys.certificatePath },
            { "qzSigningKey", m_keys.keyPath },
            { "qzDownloadUrl", QStringLiteral("https://qz.io/download/") },
        };
        const QString file = m_dir.filePath(QStringLiteral("installation.json"));
        test::writeFile(file, QJsonDocument(installation).toJson());
        // Has to be set before init() calls Installation::load() for the first test.
        qputenv("LUMBRA_INSTALLATION", file.toUtf8());
    }

    // Runs before each test. The temporary home comes first, so that the state created after it
    // keeps its files there and nothing carries over from the test before.
    void init()
    {
        m_home = std::make_unique<test::TempHome>();
        // The certificate is saved into this folder; aFailedSaveShowsTheError() removes it again
        // to make the save fail.
        QVERIFY(QDir(m_home->home()).mkpath(QStringLiteral("Downloads")));
        m_state = std::make_unique<storage::AppState>();
        m_installation = std::make_unique<Installation>(Installation::load());
    }

    // Takes things down in the order of their dependence: the wizard refers to the state and the
    // installation, and the state writes into the home. Removing the home first would leave
    // pending writes without their folder.
    void cleanup()
    {
        m_wizard.reset();
        QTest::qWait(50); // store writes land before the home goes
        m_state.reset();
        m_installation.reset();
        m_home.reset();
    }

    void stepOneOffersQzTray()
    {
        test::StandIns standIns;
        open();
        QCOMPARE(m_wizard->step(), WizardStep::QzTray);
        QCOMPARE(text("wizardStepLine"), QStringLiteral("STEP 1 OF 3 · PRINTER SETUP"));
        // The visible line is in capitals, while the accessible name keeps normal case for screen
        // readers.
        QCOMPARE(find<QLabel>("wizardStepLine")->accessibleName(), QStringLiteral("Step 1 of 3 · Printer Setup"));
        QCOMPARE(text("wizardTitle"), QStringLiteral("Print Badges Silently"));
        QCOMPARE(text("wizardQzInfo"), QStringLiteral("Free · macOS, Windows, Linux · qz.io"));
        QCOMPARE(text("wizardAlreadyInstalled"), QStringLiteral("Already installed QZ Tray?"));
        QCOMPARE(find("wizardContinueCert")->text(), QStringLiteral("Continue to Certificate Setup →"));
        // The first control has the focus from the start, which keyboardAloneGetsThrough() relies
        // on when it counts its Tab presses.
        QVERIFY(find("wizardDownloadQz")->hasFocus());

        // The download page opens in the browser; the wizard stays.
        QTest::keyClick(find("wizardDownloadQz"), Qt::Key_Space);
        // The opener is run as a separate program, so its call is waited for. Exactly one call is
        // expected, with the address from the installation file as its only argument.
        QTRY_COMPARE(standIns.invocations(QStringLiteral("xdg-open")).size(), 1);
        QCOMPARE(standIns.invocations(QStringLiteral("xdg-open")).first(), QStringList { "https://qz.io/download/" });
        QCOMPARE(m_wizard->step(), WizardStep::QzTray);
    }

    // Leaving at step 1 means QZ Tray was never set up, hence true.
    void skippingAtStepOneRecordsQzSkipped()
    {
        open();
        click("wizardSkipSystem");
        expectFinished(true);
    }

    void certificateIsSavedToDownloads()
    {
        open();
        click("wizardContinueCert");
        QCOMPARE(m_wizard->step(), WizardStep::Certificate);
        QCOMPARE(text("wizardCertItem4"), QStringLiteral("Click \"+\" → \"Browse...\""));
        QVERIFY(!shown("wizardSavedTo"));
        auto *step = qobject_cast<ui::CertificateStep *>(m_wizard->page());
        // The spy is connected before the key press, because the signal may already have been sent
        // when the press returns.
        QSignalSpy saved(step, &ui::CertificateStep::certificateSaveEnded);

        QPushButton *save = find("wizardSaveCertificate");
        QCOMPARE(save->text(), QStringLiteral("Download Certificate"));
        save->setFocus();
        QTest::keyClick(save, Qt::Key_Space);
        QTRY_COMPARE(saved.size(), 1); // the save may end before the key press returns
        const QString target = m_home->home() + QStringLiteral("/Downloads/lumbra-certificate.crt");
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compares the whole content with the generated certificate, so a partly written file
        // fails as well.
        QCOMPARE(file.readAll(), m_keys.certificatePem);
        QVERIFY(!save->isVisible());
        QPushButton *done = find("wizardCertificateSaved");
        QVERIFY(done->isVisible());
        // The pressed button is hidden after the save. The focus has to move to its replacement,
        // or a keyboard user would lose their place.
        QVERIFY(done->hasFocus());
        QCOMPARE(done->text(), QStringLiteral("Certificate Downloaded"));
        QLabel *savedTo = find<QLabel>("wizardSavedTo");
        QVERIFY(savedTo->isVisible());
        // The full path is in the tooltip and the accessible name, while the label's own text only
        // has to fit its width, as checked below.
        QCOMPARE(savedTo->toolTip(), target);
        QCOMPARE(savedTo->accessibleName(), QStringLiteral("Saved to: ") + target);
        QVERIFY(savedTo->fontMetrics().horizontalAdvance(savedTo->text()) <= savedTo->width());

        // Pressed again it saves again, over the earlier file.
        QVERIFY(QFile::remove(target));
        QTest::keyClick(done, Qt::Key_Space);
        // The spy keeps counting, so 2 means one more save since the first. The file was deleted
        // just before, so finding it again proves that this press wrote it.
        QTRY_COMPARE(saved.size(), 2);
        QVERIFY(QFile::exists(target));
    }

    // A save that fails (a file where the Downloads folder would be) shows why under the button.
    void aFailedSaveShowsTheError()
    {
        // init() made this folder. With a plain file under the same name, the folder can be
        // neither used nor created.
        QVERIFY(QDir(m_home->home() + QStringLiteral("/Downloads")).removeRecursively());
        QFile blocker(m_home->home() + QStringLiteral("/Downloads"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        open();
        click("wizardContinueCert");
        auto *step = qobject_cast<ui::CertificateStep *>(m_wizard->page());
        QSignalSpy saved(step, &ui::CertificateStep::certificateSaveEnded);
        // Must be registered before the click. Qt Test also fails the test if the message does not
        // come. The prefix appears twice in the pattern because the logged line puts it in front
        // of an error text that starts with the same words.
        QTest::ignoreMessage(QtCriticalMsg,
            QRegularExpression(QStringLiteral("^Failed to save certificate: Failed to save certificate: ")));
        click("wizardSaveCertificate");
        QTRY_COMPARE(saved.size(), 1);
        // After a failure the step is back where it began: the save button stays, with its first
        // text, and no path is shown, so the user can try again.
        QVERIFY(!step->certificateSaved());
        QVERIFY(find("wizardSaveCertificate")->isVisible());
        QCOMPARE(find("wizardSaveCertificate")->text(), QStringLiteral("Download Certificate"));
        QVERIFY(!shown("wizardSavedTo"));
        QVERIFY(shown("wizardCertificateError"));
        QVERIFY(text("wizardCertificateError").startsWith(QStringLiteral("Failed to save certificate: ")));
        // QDir::exists() is false for a plain file, so this shows that the blocking file was not
        // replaced by a folder.
        QVERIFY(!QDir(m_home->home() + QStringLiteral("/Downloads")).exists());
    }

    // Before any stand-in listens: QZ Tray is not running.
    void failedTestOffersDoneAndSkip()
    {
        open();
        click("wizardContinueCert");
        QCOMPARE(text("wizardTestStatus"), QStringLiteral("Not tested"));
        // Before any test the user can already leave by Done or by the skip link; the way on to
        // the printers is offered only after a connection.
        QVERIFY(shown("wizardDone"));
        QVERIFY(shown("wizardSkipLater"));
        QVERIFY(!shown("wizardContinuePrinter"));
        QVERIFY(!shown("wizardConnectionHint"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QZ Tray not available:")));
        QPushButton *test = find("wizardTestConnection");
        test->setFocus();
        QTest::keyClick(test, Qt::Key_Space);
        // Checked without waiting: the button changes during the key press itself, and being
        // disabled it cannot start a second test while one is running.
        QCOMPARE(test->text(), QStringLiteral("Testing..."));
        QVERIFY(!test->isEnabled());
        auto *step = qobject_cast<ui::CertificateStep *>(m_wizard->page());
        // Ten seconds instead of the five that QTRY_COMPARE allows, since the attempt has to fail
        // before the status changes.
        QTRY_COMPARE_WITH_TIMEOUT(step->testStatus(), ui::TestStatus::Failed, 10000);
        QCOMPARE(text("wizardTestStatus"), QStringLiteral("Not detected"));
        QCOMPARE(test->text(), QStringLiteral("Retry Connection"));
        QVERIFY(test->isEnabled());
        // A widget loses the focus when it is disabled, so the step has to give it back after the
        // test for Space to work as a retry.
        QVERIFY(test->hasFocus());
        QCOMPARE(text("wizardConnectionHint"),
            QStringLiteral("Make sure QZ Tray is running and the certificate was imported correctly."));
        QVERIFY(shown("wizardConnectionHint"));
        QVERIFY(shown("wizardDone"));
        QVERIFY(!shown("wizardContinuePrinter"));

        // Done without a successful test records that QZ Tray was not skipped.
        click("wizardDone");
        expectFinished(false);
    }

    // Leaves from the same page as Done does in the test above, but is recorded as skipped: the
    // choice of button decides, not the result of a connection test.
    void skipForNowRecordsQzSkipped()
    {
        open();
        click("wizardContinueCert");
        click("wizardSkipLater");
        expectFinished(true);
    }

    void connectedTestLeadsToThePrinters()
    {
        // An empty list is enough: the connection test succeeds without printers.
        startQz(ordered_json::array());
        open();
        click("wizardContinueCert");
        QPushButton *test = find("wizardTestConnection");
        test->setFocus();
        QTest::keyClick(test, Qt::Key_Space);
        auto *step = qobject_cast<ui::CertificateStep *>(m_wizard->page());
        QTRY_COMPARE(step->testStatus(), ui::TestStatus::Connected);
        QCOMPARE(text("wizardTestStatus"), QStringLiteral("Connected"));
        QCOMPARE(test->text(), QStringLiteral("Test Connection"));
        QVERIFY(!shown("wizardConnectionHint"));
        QVERIFY(!shown("wizardDone"));
        QVERIFY(!shown("wizardSkipLater"));
        QCOMPARE(find("wizardContinuePrinter")->text(), QStringLiteral("Continue to Printer Setup →"));
        // The focus moves on from the test button to the next step, so one more Space continues.
        QVERIFY(find("wizardContinuePrinter")->hasFocus());
        QVERIFY(shown("wizardSkipPrinterSetup"));
        QVERIFY(m_qz->violations().isEmpty());

        QTest::keyClick(find("wizardContinuePrinter"), Qt::Key_Space);
        QCOMPARE(m_wizard->step(), WizardStep::Printers);
    }

    // QZ Tray was reached, so leaving without choosing a printer is not stored as skipping QZ
    // Tray.
    void skipPrinterSetupAfterAConnection()
    {
        startQz(ordered_json::array());
        open();
        click("wizardContinueCert");
        click("wizardTestConnection");
        auto *step = qobject_cast<ui::CertificateStep *>(m_wizard->page());
        QTRY_COMPARE(step->testStatus(), ui::TestStatus::Connected);
        click("wizardSkipPrinterSetup");
        expectFinished(false);
    }

    void severalPrintersInSelectionOrder()
    {
        startQz(ordered_json::array({ "Brother QL-820NWB", "Zebra ZD421", "DYMO 550" }));
        openPrinterStep();
        // Checked straight after the step opens, before the event loop has run and could deliver
        // the answer.
        QVERIFY(shown("wizardLoadingPrinters"));
        QCOMPARE(text("wizardStepLine"), QStringLiteral("STEP 3 OF 3 · SELECT PRINTER"));
        waitForPrinters();
        QVERIFY(!shown("wizardLoadingPrinters"));
        QVERIFY(!shown("wizardNoPrinters"));
        QVERIFY(shown("wizardSameNameWarning"));
        QCOMPARE(names(printerButtons()), QStringList({ "Brother QL-820NWB", "Zebra ZD421", "DYMO 550" }));
        // With three printers none is chosen for the user, so Finish starts out disabled.
        QCOMPARE(chosen(), QStringList());
        QPushButton *finish = find("wizardFinish");
        QCOMPARE(finish->text(), QStringLiteral("Finish"));
        QVERIFY(!finish->isEnabled());

        click("wizardFinish"); // disabled: nothing happens
        // The presses are DYMO, Brother, Zebra, Zebra. The second press on Zebra takes it out
        // again, which leaves DYMO, Brother in the order pressed, while chosen() reports the same
        // two in page order: Brother, DYMO.
        QTest::mouseClick(printer("DYMO 550"), Qt::LeftButton);
        QTest::mouseClick(printer("Brother QL-820NWB"), Qt::LeftButton);
        QTest::mouseClick(printer("Zebra ZD421"), Qt::LeftButton);
        QTest::mouseClick(printer("Zebra ZD421"), Qt::LeftButton);
        QCOMPARE(qobject_cast<ui::PrinterStep *>(m_wizard->page())->selection(),
            QStringList({ "DYMO 550", "Brother QL-820NWB" }));
        QCOMPARE(chosen(), QStringList({ "Brother QL-820NWB", "DYMO 550" }));
        QVERIFY(printer("DYMO 550")->findChild<QLabel *>(QStringLiteral("wizardPrinterTick"))->isVisible());
        QVERIFY(!printer("Zebra ZD421")->findChild<QLabel *>(QStringLiteral("wizardPrinterTick"))->isVisible());
        QCOMPARE(printer("DYMO 550")->accessibleName(), QStringLiteral("DYMO 550"));
        // The ampersand is doubled because Qt reads a single one in a button text as the mark of a
        // shortcut key; the user sees "Save & Finish".
        QCOMPARE(finish->text(), QStringLiteral("Save && Finish"));
        QVERIFY(finish->isEnabled());
        // Pressing the rows changes only the step's own selection; the state is left alone until
        // the finish button is pressed.
        QVERIFY(!m_state->onboardingCompleted());

        const badge::BadgeSettings before = m_state->badgeSettings();
        click("wizardFinish");
        expectFinished(false);
        QCOMPARE(m_state->badgeSettings().printer.printerNames, QStringList({ "DYMO 550", "Brother QL-820NWB" }));
        // Comparing the complete JSON shows that finishing changed the printer names and no other
        // setting.
        badge::BadgeSettings expected = before;
        expected.printer.printerNames = { "DYMO 550", "Brother QL-820NWB" };
        QCOMPARE(m_state->badgeSettings().toJson(), expected.toJson());
        QTRY_COMPARE(storedPrinterNames(), QStringList({ "DYMO 550", "Brother QL-820NWB" }));
    }

    void aSinglePrinterIsChosenForTheUser()
    {
        startQz("Brother QL-820NWB"); // QZ Tray may answer a single name
        openPrinterStep();
        waitForPrinters();
        // Nothing was pressed: a single printer is preselected when no names are stored, so Finish
        // is ready at once.
        QCOMPARE(chosen(), QStringList { "Brother QL-820NWB" });
        QCOMPARE(find("wizardFinish")->text(), QStringLiteral("Save && Finish"));
        QVERIFY(find("wizardFinish")->isEnabled());
        click("wizardFinish");
        expectFinished(false);
        QTRY_COMPARE(storedPrinterNames(), QStringList { "Brother QL-820NWB" });
    }

    void noPrintersThenRetry()
    {
        startQz(ordered_json::array());
        openPrinterStep();
        waitForPrinters();
        QVERIFY(shown("wizardNoPrinters"));
        QCOMPARE(text("wizardNoPrintersText"),
            QStringLiteral("No printers found. Make sure your printer is connected and turned on."));
        QVERIFY(!shown("wizardSameNameWarning"));
        QCOMPARE(find("wizardFinish")->text(), QStringLiteral("Finish"));
        // Without printers there is nothing to choose, so the button must not stay disabled, or
        // the user could not finish here.
        QVERIFY(find("wizardFinish")->isEnabled());

        // Retry fetches again, with the single-printer rule.
        m_qz->setPrinters(ordered_json::array({ "Zebra ZD421" }));
        QPushButton *retry = find("wizardRetryPrinters");
        QCOMPARE(retry->text(), QStringLiteral("Retry"));
        // Only a widget of the active window has the focus.
        retry->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(retry->window()));
        retry->setFocus();
        QTest::keyClick(retry, Qt::Key_Space);
        // The retry puts the step back into loading, and the rows are new afterwards, so they are
        // looked up again.
        waitForPrinters();
        QVERIFY(!shown("wizardNoPrinters"));
        QCOMPARE(chosen(), QStringList { "Zebra ZD421" });
        // The retry button is gone once a printer is found, and the focus goes to the first row in
        // its place.
        QVERIFY(printer("Zebra ZD421")->hasFocus());
    }

    void finishWithNoPrinterStoresAnEmptyList()
    {
        badge::BadgeSettings settings = m_state->badgeSettings();
        settings.printer.printerNames = {};
        // A value set on purpose, so that the last check can tell kept settings from ones that
        // were reset.
        settings.printer.copies = 2;
        m_state->setBadgeSettings(settings);
        startQz(ordered_json::array());
        openPrinterStep();
        waitForPrinters();
        click("wizardFinish");
        expectFinished(false);
        QCOMPARE(m_state->badgeSettings().printer.printerNames, QStringList());
        QCOMPARE(m_state->badgeSettings().printer.copies, 2);
    }

    void namesFromAnEarlierSetupAreKept()
    {
        badge::BadgeSettings settings = m_state->badgeSettings();
        // One stored name is still found and the other is not. "Old Printer" gets no row on the
        // page, but it must survive finishing.
        settings.printer.printerNames = { "Old Printer", "Zebra ZD421" };
        m_state->setBadgeSettings(settings);
        startQz(ordered_json::array({ "Brother QL-820NWB", "Zebra ZD421" }));
        openPrinterStep();
        waitForPrinters();
        QCOMPARE(names(printerButtons()), QStringList({ "Brother QL-820NWB", "Zebra ZD421" }));
        QCOMPARE(chosen(), QStringList { "Zebra ZD421" });
        QTest::mouseClick(printer("Brother QL-820NWB"), Qt::LeftButton);
        click("wizardFinish");
        expectFinished(false);
        // The stored names keep their places and the newly pressed one goes to the end, although
        // Brother comes first on the page.
        QCOMPARE(m_state->badgeSettings().printer.printerNames,
            QStringList({ "Old Printer", "Zebra ZD421", "Brother QL-820NWB" }));
    }

    void skippingPrintersStoresNothing()
    {
        startQz(ordered_json::array({ "Brother QL-820NWB" }));
        openPrinterStep();
        waitForPrinters();
        QCOMPARE(chosen(), QStringList { "Brother QL-820NWB" });
        // Created after the printers have loaded, so it counts only what the skip itself does.
        QSignalSpy settingsChanged(m_state.get(), &storage::AppState::badgeSettingsChanged);
        click("wizardSkipPrinters");
        expectFinished(false);
        // The only printer was already preselected, yet skipping neither stores it nor touches the
        // settings.
        QCOMPARE(settingsChanged.size(), 0);
        QCOMPARE(m_state->badgeSettings().printer.printerNames, QStringList());
    }

    void keyboardAloneGetsThrough()
    {
        startQz(ordered_json::array({ "Brother QL-820NWB", "Zebra ZD421" }));
        open();
        const auto press = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); };
        // Asks for the focus widget again before each press, since every Tab may have moved it.
        const auto tab = [](int times) {
            for (int i = 0; i < times; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        };
        // Step 1: the download button has the focus; the next is the way on.
        tab(1);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("wizardContinueCert"));
        press();
        QCOMPARE(m_wizard->step(), WizardStep::Certificate);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("wizardSaveCertificate"));
        tab(1);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("wizardTestConnection"));
        press();
        auto *step = qobject_cast<ui::CertificateStep *>(m_wizard->page());
        QTRY_COMPARE(step->testStatus(), ui::TestStatus::Connected);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("wizardContinuePrinter"));
        press();
        QCOMPARE(m_wizard->step(), WizardStep::Printers);
        waitForPrinters();
        // Printers in their order, then the finish button.
        QWidget *focus = QApplication::focusWidget();
        // Tabs until the first row is reached, so the test does not depend on how many controls
        // come before the list.
        while (focus->objectName() != QStringLiteral("wizardPrinter")) {
            tab(1);
            focus = QApplication::focusWidget();
        }
        QCOMPARE(focus->property("printerName").toString(), QStringLiteral("Brother QL-820NWB"));
        tab(1);
        // With two printers none is preselected, so this press on the second row leaves Zebra as
        // the whole selection.
        press();
        tab(1);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("wizardFinish"));
        press();
        expectFinished(false);
        QCOMPARE(m_state->badgeSettings().printer.printerNames, QStringList { "Zebra ZD421" });
    }
};

// Creates a QApplication, which the widgets need, and runs the slots. The class with Q_OBJECT is
// declared in a .cpp file, so the generated moc file has to be included below it.
QTEST_MAIN(TestWizard)
#include "tst_wizard.moc"
