/*
 * Runs the whole ApplicationRoot against a temporary home and a fake platform server, and checks
 * which screen it shows as start-up, the update check, the session, onboarding and navigation
 * change. Tests script the server and write stored files first, then call startRoot(), since
 * start-up acts on both. Most of them wait for settled() before judging the screen, and later
 * changes are made through AppState, through signals or by clicking. The lookup helpers search
 * only the current screen, and cleanup() takes everything down in a fixed order.
 */
#include "printing/consolelog.h"
#include "printing/qzclient.h"
#include "rootharness.h"
#include "storage/appstate.h"
#include "storage/settingsstore.h"
#include "support/async.h"
#include "support/fakeplatform.h"
#include "support/standins.h"
#include "ui/events/eventsscreen.h"
#include "ui/root/applicationroot.h"
#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/toasts.h"

#include <QApplication>
#include <QLabel>
#include <QNetworkInformation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using lumbra::records::AuthRecord;
using lumbra::storage::AppState;
using lumbra::test::FakePlatform;
using lumbra::test::writeFile;
using namespace lumbra::ui;

// Needed for the Screen column of the data table further down.
Q_DECLARE_METATYPE(lumbra::ui::Screen)

namespace {

// The path the update check asks for; tests use it to script, delay and count those requests.
const QString manifestPath = QStringLiteral("/lumbra/manifest.json");

// Builds the answer to the update check. The installed version is 0.6.0, so even a minimum of
// "1.0" makes it unsupported. Without a download entry the gate shows the contact hint in place of
// the download button.
QByteArray manifest(const char *minimum, bool withDownload)
{
    QJsonObject object { { "minimumVersion", minimum }, { "latestVersion", "2.1.0" } };
    if (withDownload)
        object.insert("downloads", QJsonObject { { "linux", "https://downloads.example.com/lumbra-2.1.0.deb" } });
    return QJsonDocument(object).toJson();
}

} // namespace

class TestRoot : public QObject {
    Q_OBJECT

    std::unique_ptr<lumbra::test::TempHome> m_home;
    std::unique_ptr<FakePlatform> m_platform;
    std::optional<lumbra::Installation> m_installation;
    std::unique_ptr<AppState> m_state;
    // Built on m_state and m_installation, so it must go before them. Declared last, it is also
    // destroyed first if a test object ends without cleanup().
    std::unique_ptr<ApplicationRoot> m_root;

    QString file(const char *name) const { return QDir(m_home->dataDir()).filePath(QLatin1String(name)); }

    // Puts the session, and on request the finished onboarding, on disk. It must run before
    // startRoot(), which creates the AppState. Without the onboarding file a signed-in start leads
    // to the wizard.
    void storeSignedIn(bool onboarded)
    {
        const AuthRecord auth = m_platform->signedIn();
        writeFile(file("auth.json"), QJsonDocument(QJsonObject { { "auth", auth.toJson() } }).toJson());
        if (onboarded)
            writeFile(file("onboarding.json"), R"({"onboarding": {"completed": true, "qzSkipped": true}})");
    }

    // The state comes first because the root takes it by reference. The window is really shown,
    // since isVisible() is false for the children of a hidden window and shown() would then fail
    // throughout. The returned reference ends with m_root.
    ApplicationRoot &startRoot()
    {
        m_state = std::make_unique<AppState>();
        m_root = std::make_unique<ApplicationRoot>(*m_state, *m_installation);
        m_root->resize(1280, 960);
        m_root->show();
        return *m_root;
    }

    // Until both the start-up sequence and the first update check have ended.
    bool settled() { return m_root && !m_root->isStarting() && m_root->updateCheck().has_value(); }

    // Within the screen shown now: the one routed away from is deleted only later.
    template<typename T = QWidget> T *find(const char *name) const
    {
        // findChild() looks only at descendants, so the screen's own name is compared first. A
        // widget of that name but of another type than T gives null.
        QWidget *screen = m_root->currentScreen();
        if (screen->objectName() == QLatin1String(name))
            return qobject_cast<T *>(screen);
        return screen->findChild<T *>(QLatin1String(name));
    }

    QString text(const char *name) const
    {
        // A missing label yields a text such as "<no updateTitle>", so the comparison fails with
        // the name in its message instead of dereferencing null.
        const QLabel *label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
    }

    bool shown(const char *name) const
    {
        // False both for a hidden widget and for one that does not exist, so !shown() accepts
        // either.
        const QWidget *widget = find(name);
        return widget && widget->isVisible();
    }

private Q_SLOTS:
    void initTestCase() { applyTheme(*qApp); }

    void init()
    {
        m_home = std::make_unique<lumbra::test::TempHome>();
        m_platform = std::make_unique<FakePlatform>();
        // Comes last because the installation is written into the home and needs the address of
        // the running platform.
        m_installation = writeTestInstallation(*m_home, m_platform->baseUrl());
    }

    void cleanup()
    {
        // The order matters. The root goes before the state it was built on, and pending store
        // writes are waited for while the home directory still exists. Events already queued are
        // delivered before the state goes. A test may have reset the root or the platform already,
        // which makes that reset here do nothing.
        m_root.reset();
        lumbra::storage::waitForStoreWrites();
        QCoreApplication::processEvents();
        m_state.reset();
        m_platform.reset();
        m_home.reset();
    }

    void startsWithTheIndicatorThenLogin()
    {
        ApplicationRoot &root = startRoot();
        // No event loop has run since show(), so start-up cannot have moved on yet.
        QCOMPARE(root.screen(), Screen::Starting);
        QVERIFY(shown("startupSpinner"));
        QCOMPARE(find<QLabel>("updateTitle"), nullptr);
        QTRY_VERIFY(settled());
        QCOMPARE(root.screen(), Screen::Login);
        QVERIFY(!find("startupIndicator"));
        QVERIFY(!root.toasts()->isVisible());
        // No manifest was scripted here, and the platform's ordinary answer counts as supported.
        QCOMPARE(root.updateCheck()->status, UpdateStatus::Supported);
    }

    void gateWithDownload()
    {
        // Scripted before the root exists, because the first check belongs to start-up. A minimum
        // of 2.0.0 against the installed 0.6.0 closes the gate.
        m_platform->server().script("GET", manifestPath, { 200, manifest("2.0.0", true) });
        // Has to exist before the button is pressed, as the xdg-open call is read back from it.
        lumbra::test::StandIns standIns;
        ApplicationRoot &root = startRoot();
        QTRY_VERIFY(settled());
        QCOMPARE(root.screen(), Screen::UpdateGate);
        QVERIFY(!root.toasts()->isVisible());

        QCOMPARE(text("updateTitle"), QStringLiteral("Update required"));
        QCOMPARE(text("updateDescription"),
            QStringLiteral("This version of the Lumbra is no longer supported. Install the latest version to keep "
                           "printing badges."));
        QCOMPARE(text("updateCurrentVersion"), QStringLiteral("Installed version: 0.6.0"));
        // The versions named by the manifest go through isolated(), while the installed version
        // above is shown plain. Expected texts must use the same helper.
        QCOMPARE(text("updateMinimumVersion"), "Minimum required version: " + isolated("2.0.0"));
        QCOMPARE(text("updateLatestVersion"), "Latest version: " + isolated("2.1.0"));
        QVERIFY(shown("updateLatestVersion"));
        QVERIFY(shown("updateDownload") && shown("updateDownloadHint") && !shown("updateContactHint"));
        QCOMPARE(find<QPushButton>("updateDownload")->text(), QStringLiteral("Download update"));
        QCOMPARE(text("updateDownloadHint"), QStringLiteral("Install the downloaded file, then start the app again."));

        // Focus arrives only once the window has become active, which takes a turn of the event
        // loop.
        QTRY_VERIFY(find<QPushButton>("updateDownload")->hasFocus());
        QTest::keyClick(find<QPushButton>("updateDownload"), Qt::Key_Space);
        // The outer list holds calls and the inner one arguments, so this expects exactly one call
        // with the address as its only argument. The program runs on its own, hence the wait.
        QTRY_COMPARE(standIns.invocations("xdg-open"),
            QList<QStringList> { { "https://downloads.example.com/lumbra-2.1.0.deb" } });

        // Every text follows the language, the informal German of the gate included.
        m_state->setLanguage(QStringLiteral("de"));
        // Compared without waiting, so the texts must already have changed when setLanguage()
        // returns.
        QCOMPARE(text("updateTitle"), QStringLiteral("Update erforderlich"));
        QCOMPARE(text("updateCurrentVersion"), QStringLiteral("Installierte Version: 0.6.0"));
        QCOMPARE(find<QPushButton>("updateCheckAgain")->text(), QStringLiteral("Erneut prüfen"));
    }

    void gateWithContactHintAndCheckAgain()
    {
        auto &server = m_platform->server();
        server.script("GET", manifestPath, { 200, manifest("2.0.0", false), {}, 1 });
        ApplicationRoot &root = startRoot();
        QTRY_VERIFY(settled());
        QCOMPARE(root.screen(), Screen::UpdateGate);
        QVERIFY(!shown("updateDownload") && !shown("updateDownloadHint") && shown("updateContactHint"));
        QCOMPARE(text("updateContactHint"),
            QStringLiteral("Ask your Corvanta contact for the latest installer, then start the app again."));

        // While the second check runs the button is busy; the manifest still says unsupported.
        server.script("GET", manifestPath, { 200, manifest("3.0", true), {}, 1 });
        // The held-back answer leaves time to see the button in its busy state.
        server.setDelay(manifestPath, 300);
        auto *checkAgain = find<QPushButton>("updateCheckAgain");
        QCOMPARE(checkAgain->text(), QStringLiteral("Check again"));
        QTRY_VERIFY(checkAgain->hasFocus());
        QTest::keyClick(checkAgain, Qt::Key_Space);
        QCOMPARE(checkAgain->text(), QStringLiteral("Checking..."));
        QVERIFY(!checkAgain->isEnabled() && isButtonBusy(checkAgain));
        // A click on the disabled button must not start another check. The count of 2 below is the
        // check at start-up plus the one from the space key.
        QTest::mouseClick(checkAgain, Qt::LeftButton);
        QTRY_VERIFY(checkAgain->isEnabled());
        QCOMPARE(server.requestsTo(manifestPath).size(), 2);
        QCOMPARE(root.screen(), Screen::UpdateGate);
        QCOMPARE(text("updateMinimumVersion"), "Minimum required version: " + isolated("3.0"));
        QVERIFY(shown("updateDownload") && !shown("updateContactHint"));
        QCOMPARE(checkAgain->text(), QStringLiteral("Check again"));
        // Qt takes the focus from a widget that is disabled, so the gate has to give it back once
        // the check is over.
        QVERIFY(checkAgain->hasFocus());

        // Offline now: the check ends unknown and the gate goes away.
        server.clearScripts();
        // Destroying the platform takes its server away, so the next check gets no answer. The
        // local reference to the server must not be used after this.
        m_platform.reset();
        QTest::mouseClick(checkAgain, Qt::LeftButton);
        // An unknown result does not block: only a check that finds the version unsupported keeps
        // the gate up.
        QTRY_COMPARE(root.screen(), Screen::Login);
        QCOMPARE(root.updateCheck()->status, UpdateStatus::Unknown);
    }

    void lateGateReplacesTheShownScreen()
    {
        // The delay lets start-up finish before the manifest arrives. settled() would wait for the
        // check too and miss the login screen in between.
        m_platform->server().script("GET", manifestPath, { 200, manifest("1.0", true) });
        m_platform->server().setDelay(manifestPath, 400);
        ApplicationRoot &root = startRoot();
        QTRY_COMPARE(root.screen(), Screen::Login);
        // No result yet, which shows that login does not wait for the update check.
        QVERIFY(!root.updateCheck());
        QTRY_COMPARE(root.screen(), Screen::UpdateGate);
    }

    void storedSessionLeadsPastLoginAndClearingItLeadsBack_data()
    {
        QTest::addColumn<bool>("onboarded");
        QTest::addColumn<Screen>("screen");
        // The same stored session leads to different screens: the wizard until onboarding is
        // completed, the events after that.
        QTest::newRow("onboarding not completed") << false << Screen::Wizard;
        QTest::newRow("onboarded") << true << Screen::Events;
    }

    void storedSessionLeadsPastLoginAndClearingItLeadsBack()
    {
        QFETCH(bool, onboarded);
        QFETCH(Screen, screen);
        storeSignedIn(onboarded);
        ApplicationRoot &root = startRoot();
        QTRY_VERIFY(settled());
        QCOMPARE(root.screen(), screen);
        // Put up so that there is a notice to be cleared when the session ends.
        root.toasts()->show(ToastKind::Info, QStringLiteral("A notice of the main screen"));
        // A session cleared anywhere (sign-out, a renewal that failed) leads to login, without the notices.
        m_state->setAuth(std::nullopt);
        // The root changes screens within setAuth(), so this needs no wait, whereas the toasts may
        // take a moment to disappear.
        QCOMPARE(root.screen(), Screen::Login);
        QTRY_VERIFY(!root.toasts()->isVisible());
        QVERIFY(root.toasts()->shownIds().isEmpty());
    }

    void mainScreenMovesAndDetours()
    {
        storeSignedIn(true);
        ApplicationRoot &root = startRoot();
        QTRY_VERIFY(settled());
        QCOMPARE(root.screen(), Screen::Events);

        const QJsonObject summit { { "id", 1001 }, { "name", "Meridel Summit" } };
        // Emitting the signal stands for a click in the list and spares the test from waiting for
        // events to load. The name in the object becomes the title of the participants screen.
        Q_EMIT qobject_cast<EventsScreen *>(root.currentScreen())->eventChosen(summit);
        QCOMPARE(root.screen(), Screen::Participants);
        QCOMPARE(text("participantsTitle"), QStringLiteral("Meridel Summit"));

        QTest::mouseClick(find<QToolButton>("participantsBack"), Qt::LeftButton);
        QCOMPARE(root.screen(), Screen::Events);
        // Going back must also drop the chosen event, not just change the screen.
        QVERIFY(!root.rootView().selectedEvent);
        // The settings, and a wizard re-run or a sign-out from there, come back to the settings.
        Q_EMIT qobject_cast<EventsScreen *>(root.currentScreen())->settingsRequested();
        QCOMPARE(root.screen(), Screen::Settings);
        QCOMPARE(text("settingsTitle"), QStringLiteral("Settings"));

        // The wizard is a detour that leaves the place underneath alone: completing it returns to
        // Settings, not to Events. The sign-out and new sign-in below follow the same rule.
        lumbra::test::await(m_state->resetOnboarding());
        QCOMPARE(root.screen(), Screen::Wizard);
        lumbra::test::await(m_state->completeOnboarding(true));
        QCOMPARE(root.screen(), Screen::Settings);

        m_state->setAuth(std::nullopt);
        QCOMPARE(root.screen(), Screen::Login);
        m_state->setAuth(m_platform->signedIn());
        QCOMPARE(root.screen(), Screen::Settings);

        QTest::mouseClick(find<QToolButton>("settingsBack"), Qt::LeftButton);
        QCOMPARE(root.screen(), Screen::Events);
        // Each settings screen asked QZ Tray for its printers; none of those attempts may still be
        // waiting when the program ends.
        QTRY_VERIFY_WITH_TIMEOUT(!lumbra::printing::QzClient::shared().isConnecting(), 30000);
    }

    // A session that ends while scan-to-print runs leads to the login screen, which says why it
    // stopped; ending it elsewhere says nothing of the kind.
    void sessionEndingStopsScanToPrintVisibly()
    {
        storeSignedIn(true);
        ApplicationRoot &root = startRoot();
        QTRY_VERIFY(settled());
        // Switched on before the event is chosen. The message on the login screen needs both this
        // flag and the participants screen to be showing when the session ends.
        m_state->setScanToPrint(true);
        const QJsonObject summit { { "id", 1001 }, { "name", "Meridel Summit" } };
        Q_EMIT qobject_cast<EventsScreen *>(root.currentScreen())->eventChosen(summit);
        QCOMPARE(root.screen(), Screen::Participants);
        // What a renewal that failed does.
        m_state->setAuth(std::nullopt);
        QCOMPARE(root.screen(), Screen::Login);
        QVERIFY(shown("loginError"));
        QCOMPARE(text("loginError"),
            QStringLiteral("Scan-to-print stopped because the session expired. Sign in again to resume it."));

        m_state->setAuth(m_platform->signedIn());
        // Signing in again returns to the same screen, so scanning can go on where it stopped.
        QCOMPARE(root.screen(), Screen::Participants);
        QTest::mouseClick(find<QToolButton>("participantsBack"), Qt::LeftButton);
        // The flag is still on, but the events screen is showing, so the session ends without the
        // message.
        m_state->setAuth(std::nullopt);
        QCOMPARE(root.screen(), Screen::Login);
        QVERIFY(!shown("loginError"));
        m_state->setScanToPrint(false);
    }

    void onlineFlagFollowsTheNetworkWhileTheRootLives()
    {
        ApplicationRoot &root = startRoot();
        QNetworkInformation *info = QNetworkInformation::instance();
        // instance() is null while no backend is loaded, so the test is skipped rather than
        // emitting on a null object.
        if (!info)
            QSKIP("no network information backend on this machine");
        // The signal is emitted by hand, so the flag has to follow the value it carries and not
        // the real state of the machine.
        Q_EMIT info->reachabilityChanged(QNetworkInformation::Reachability::Disconnected);
        QVERIFY(!m_state->isOnline());
        Q_EMIT info->reachabilityChanged(QNetworkInformation::Reachability::Online);
        QVERIFY(m_state->isOnline());
        // Local reachability counts as online; of the three values tried here only Disconnected
        // clears the flag.
        Q_EMIT info->reachabilityChanged(QNetworkInformation::Reachability::Local);
        QVERIFY(m_state->isOnline());
        QTRY_VERIFY(settled());
        // Repeated after start-up to show that the connection outlasts it. It also leaves the flag
        // off, so a change caused by the Online signal below would be seen.
        Q_EMIT info->reachabilityChanged(QNetworkInformation::Reachability::Disconnected);
        QVERIFY(!m_state->isOnline());

        // Gone with the root: the flag stays as it was last set.
        Q_UNUSED(root);
        // Only the root goes, the state stays. If its connection to the signal survived, the next
        // emit would turn the flag on again.
        m_root.reset();
        Q_EMIT info->reachabilityChanged(QNetworkInformation::Reachability::Online);
        QVERIFY(!m_state->isOnline());
    }

    void unopenableCacheStillStartsSignedIn()
    {
        // A folder where the database file belongs.
        QVERIFY(QDir().mkpath(QDir(m_home->configDir()).filePath("lumbra.db")));
        storeSignedIn(true);
        // Created before the root, so that messages from start-up are caught.
        ConsoleLog console;
        ApplicationRoot &root = startRoot();
        QTRY_VERIFY(settled());
        QCOMPARE(root.screen(), Screen::Events);
        // The session is stored in auth.json, apart from the database, and so survives a cache
        // that cannot be opened.
        QVERIFY(m_state->auth());
        const QStringList about = console.all().filter("offline cache cannot be opened");
        // Exactly one message: the failure has to be reported, but not repeated.
        QCOMPARE(about.size(), 1);
    }
};

// Provides the QApplication that the widgets need and that initTestCase() applies the theme to.
QTEST_MAIN(TestRoot)
#include "tst_root.moc"
