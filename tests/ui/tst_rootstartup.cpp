/*
 * Runs the start-up sequence against a temporary home folder and a local fake platform, then
 * checks the AppState, the files on disk, the console warnings and the platform's request log. A
 * test first writes the store files it needs, then starts with a fresh AppState, because startUp
 * reads those files while it runs. Store writes finish later than the call that causes them, so
 * settle() has to come before a file is read back or the folder goes away.
 */
#include "api/eventdata.h"
#include "api/requestbounds.h"
#include "printing/consolelog.h"
#include "storage/appstate.h"
#include "storage/cachedatabase.h"
#include "storage/settingsstore.h"
#include "support/async.h"
#include "support/fakeplatform.h"
#include "support/files.h"
#include "support/temphome.h"
#include "ui/root/startupsequence.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

#include <memory>

using lumbra::records::AuthRecord;
using lumbra::storage::AppState;
using lumbra::test::await;
using lumbra::test::FakePlatform;
using lumbra::test::readObject;
using lumbra::test::writeFile;

namespace {

// Replaces the usual renewal bound so that the stalled case ends quickly, and is the measure for
// the elapsed time checked there.
constexpr int RENEWAL_BOUND_MS = 600;

} // namespace

class TestRootStartup : public QObject {
    Q_OBJECT

    std::unique_ptr<lumbra::test::TempHome> m_home;
    // Null after the offline case has stopped the platform. renewals() dereferences it and must
    // not be called then.
    std::unique_ptr<FakePlatform> m_platform;

    QString file(const char *name) const { return QDir(m_home->dataDir()).filePath(QLatin1String(name)); }

    // Wraps the record in an "auth" object, the same shape in which the renewed session is read
    // back later.
    void storeSession(const AuthRecord &auth)
    {
        writeFile(file("auth.json"), QJsonDocument(QJsonObject { { "auth", auth.toJson() } }).toJson());
    }

    // The language differs from the start value "en", so a store that was not loaded shows up in
    // the comparison.
    void storeSettings()
    {
        writeFile(file("onboarding.json"), R"({"onboarding": {"completed": true, "qzSkipped": true}})");
        writeFile(file("language.json"), R"({"language": "de"})");
        writeFile(file("preferences.json"), R"({"preferences": {"clearCacheOnLogout": true}})");
    }

    // Waits for the pending store writes first and then runs the events left waiting on this
    // thread; the other way round, events caused by the writes could stay behind.
    static void settle()
    {
        lumbra::storage::waitForStoreWrites();
        QCoreApplication::processEvents();
    }

    // Counts attempts in the server's log, including those it refused or left unanswered.
    int renewals() const { return int(m_platform->server().requestsTo("/oauth/token/").size()); }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<lumbra::test::TempHome>();
        m_platform = std::make_unique<FakePlatform>();
    }

    void cleanup()
    {
        // A write still under way must end before its folder is removed. The platform may already
        // be gone here, and resetting an empty pointer does nothing.
        settle();
        m_platform.reset();
        m_home.reset();
    }

    void renewsTheStoredSession()
    {
        const AuthRecord stored = m_platform->signedIn();
        storeSession(stored);
        AppState state;
        await(lumbra::ui::startUp(state, m_platform->baseUrl()));

        QVERIFY(state.auth());
        QVERIFY(state.auth()->accessToken != stored.accessToken);
        // The new token cannot be known beforehand, so it is copied from the state after the check
        // that it changed. Comparing whole records then proves that every other field, the refresh
        // token included, stayed as stored.
        AuthRecord expected = stored;
        expected.accessToken = state.auth()->accessToken;
        QCOMPARE(*state.auth(), expected);
        QCOMPARE(renewals(), 1);
        const auto renewal = m_platform->server().requestsTo("/oauth/token/").first();
        QCOMPARE(renewal.header("appId"), std::optional(stored.appId.toUtf8()));

        // The renewed token is the one stored, and the platform takes it.
        settle();
        QCOMPARE(readObject(file("auth.json")).value("auth").toObject().value("accessToken").toString(),
            expected.accessToken);
        lumbra::api::ApiContext context { state, m_platform->baseUrl() };
        const lumbra::api::EventQuery query;
        QCOMPARE(await(lumbra::api::fetchMyEvents(context, query)).data.size(), 25);
    }

    void keepsTheStoredSessionWhenRenewalFails_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::newRow("offline") << "stopped";
        QTest::newRow("refused") << "refuses the token";
        QTest::newRow("stalled") << "stalled";
    }

    // A platform that takes the renewal and never answers holds the start only for the renewal's bound.
    void keepsTheStoredSessionWhenRenewalFails()
    {
        QFETCH(QString, platform);
        AuthRecord stored = m_platform->signedIn();
        // Read now, because the offline case destroys the platform before startUp needs the
        // address.
        const QString apiBaseUrl = m_platform->baseUrl();
        if (platform == "stopped")
            m_platform.reset();
        else if (platform == "stalled")
            m_platform->server().stallFor(60000);
        else
            stored.refreshToken = QStringLiteral("revoked");
        // Written after the branches, since the refused case changes the refresh token in the
        // record.
        storeSession(stored);

        // The bounds outlive this test. They are put back right after the start and before the
        // first comparison, because a failing QCOMPARE returns at once and would leave the short
        // bound to later tests.
        const lumbra::api::RequestBounds usual = lumbra::api::requestBounds();
        lumbra::api::RequestBounds bounds = usual;
        bounds.renewalMs = RENEWAL_BOUND_MS;
        lumbra::api::setRequestBounds(bounds);
        AppState state;
        QElapsedTimer clock;
        clock.start();
        await(lumbra::ui::startUp(state, apiBaseUrl));
        const qint64 elapsed = clock.elapsed();
        lumbra::api::setRequestBounds(usual);
        QCOMPARE(state.auth(), std::optional(stored));
        // One request means that a failed renewal is not tried again during the start.
        if (platform != "stopped")
            QCOMPARE(renewals(), 1);
        // With a bound of 600 ms the start must take at least 540 ms and less than 5600 ms, far
        // below the 60000 ms for which the server stalls.
        if (platform == "stalled") {
            // (Coarse timers may fire up to 5 % early.)
            QVERIFY2(elapsed >= RENEWAL_BOUND_MS * 9 / 10, qPrintable(QString::number(elapsed)));
            QVERIFY2(elapsed < RENEWAL_BOUND_MS + 5000, qPrintable(QString::number(elapsed)));
            m_platform->server().stallFor(0);
        }
    }

    // Without a refresh token there is nothing to renew with: the session is taken over as stored
    // and the token address is not asked.
    void sessionWithoutRefreshTokenIsSetUnchanged()
    {
        AuthRecord stored = m_platform->signedIn();
        stored.refreshToken.clear();
        storeSession(stored);
        AppState state;
        await(lumbra::ui::startUp(state, m_platform->baseUrl()));
        QCOMPARE(state.auth(), std::optional(stored));
        QCOMPARE(renewals(), 0);
    }

    void withoutStoredSessionNothingIsSet()
    {
        storeSettings();
        AppState state;
        await(lumbra::ui::startUp(state, m_platform->baseUrl()));
        QVERIFY(!state.auth());
        QVERIFY(state.onboardingCompleted());
        QCOMPARE(state.language(), QStringLiteral("de"));
        // Counts requests to any path, so a start without a session must not contact the platform
        // at all.
        QCOMPARE(m_platform->server().requests().size(), 0);
    }

    void unopenableCacheStillLoadsStoresAndSession()
    {
        // A folder where the database file belongs: the cache cannot be opened, the rest of start-up
        // goes on. (A damaged file would be moved aside for a fresh cache.)
        QVERIFY(QDir().mkpath(QDir(m_home->configDir()).filePath("lumbra.db")));
        storeSettings();
        const AuthRecord stored = m_platform->signedIn();
        storeSession(stored);

        // Has to exist before the start to catch its warnings.
        ConsoleLog console;
        AppState state;
        await(lumbra::ui::startUp(state, m_platform->baseUrl()));
        QVERIFY(state.auth());
        // Only the refresh token is compared, since the access token may have been renewed.
        QCOMPARE(state.auth()->refreshToken, stored.refreshToken);
        QVERIFY(state.onboardingCompleted());
        QVERIFY(state.qzSetupSkipped());
        QCOMPARE(state.language(), QStringLiteral("de"));
        QVERIFY(state.clearCacheOnLogout());

        const QStringList warnings = console.texts(QtWarningMsg);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].startsWith("The offline cache cannot be opened; running without it: "),
            qPrintable(warnings[0]));
        QVERIFY2(!warnings[0].contains(stored.accessToken), "no secret on the console");

        // Platform requests work without the cache; the cache itself keeps failing.
        lumbra::api::ApiContext context { state, m_platform->baseUrl() };
        const lumbra::api::EventQuery query;
        const lumbra::api::EventPage page = await(lumbra::api::fetchMyEvents(context, query));
        QCOMPARE(page.data.size(), 25);
        // One real event is enough to try a save, which has to end in an error as there is no
        // database behind it.
        const QList<QJsonObject> events { page.data.first().toObject() };
        QVERIFY(
            lumbra::test::errorOf(lumbra::storage::saveEvents(state.auth()->appId, events)) != lumbra::test::completed);
    }

    void unreadableStoreKeepsItsStartValue()
    {
        storeSettings();
        // Must follow storeSettings(), which would otherwise overwrite the damaged file with a
        // readable one.
        writeFile(file("language.json"), "{ not json");
        const AuthRecord stored = m_platform->signedIn();
        storeSession(stored);

        ConsoleLog console;
        AppState state;
        await(lumbra::ui::startUp(state, m_platform->baseUrl()));
        QCOMPARE(state.language(), QStringLiteral("en"));
        QVERIFY(state.onboardingCompleted());
        QVERIFY(state.clearCacheOnLogout());
        QVERIFY(state.auth());
        const QStringList warnings = console.texts(QtWarningMsg);
        // One damaged store gives one warning; the other stores and the session load without any.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].startsWith("Could not read the stored language: "), qPrintable(warnings[0]));
    }

    void unreadableSessionMeansSignedOut()
    {
        storeSettings();
        // Not valid JSON, so no session can be read. The settings still load and the start
        // completes signed out.
        writeFile(file("auth.json"), "[]]");
        ConsoleLog console;
        AppState state;
        await(lumbra::ui::startUp(state, m_platform->baseUrl()));
        QVERIFY(!state.auth());
        QVERIFY(state.onboardingCompleted());
        QCOMPARE(console.texts(QtWarningMsg).size(), 1);
    }
};

// Gives the tests a QCoreApplication for the event loop that requests and timers need, without a
// display.
QTEST_GUILESS_MAIN(TestRootStartup)
#include "tst_rootstartup.moc"
