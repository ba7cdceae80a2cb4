/*
 * Checks the application state together with the stores behind it: JSON files in the data
 * directory, and the cache and print journal databases in the configuration directory. Setters
 * change the value in memory at once and write in the background, so tests settle before they read
 * a file, while operations that return something to await are finished once awaited. Further tests
 * cover loading, signing out and deleting local data, including which steps still take effect when
 * one of them fails. The tests run in a temporary home so that no stored data carries over.
 */
#include "native/error.h"
#include "storage/appstate.h"
#include "storage/cachedatabase.h"
#include "storage/printjournal.h"
#include "storage/settingsstore.h"
#include "storage/startup.h"
#include "support/async.h"
#include "support/files.h"
#include "support/temphome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using lumbra::Error;
using lumbra::badge::BadgeSettings;
using lumbra::records::AuthRecord;
using lumbra::test::await;
using lumbra::test::readObject;
using lumbra::test::writeFile;
using namespace lumbra::storage;

namespace {

// Filled by recordWarnings while that handler is installed, and emptied in init() so that one test
// does not see the messages of another.
QStringList warnings;

void recordWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        warnings.append(message);
}

// Both default tokens contain the word secret, which lets a test search log messages for leaked
// credentials.
AuthRecord sampleAuth(const QString &token = QStringLiteral("secret-access-token"))
{
    return { token, QStringLiteral("secret-refresh-token"), QStringLiteral("app-1"),
        QStringLiteral("https://events.example.org") };
}

// Makes the next clearCache fail on its first statement, from a connection of the test's own.
void breakCacheClearing(const QString &dbPath)
{
    {
        // A connection name of its own keeps this apart from other connections in the process. The
        // inner block ends the life of the database and query objects, because Qt expects none to
        // be in use when removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("breaker"));
        db.setDatabaseName(dbPath);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // The drop succeeds only if the table exists, so the cache must have been opened before
        // this helper is called.
        QVERIFY(query.exec(QStringLiteral("DROP TABLE participants")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("breaker"));
}

} // namespace

// m_home lives from init() to cleanup(), and the path helpers read it on each call, so they are
// valid only in between. A fresh home per test row keeps the stores independent.
class TestAppState : public QObject {
    Q_OBJECT

    std::unique_ptr<lumbra::test::TempHome> m_home;

    QString file(const char *name) const { return QDir(m_home->dataDir()).filePath(QLatin1String(name)); }
    QString dbPath() const { return QDir(m_home->configDir()).filePath(QStringLiteral("lumbra.db")); }

    // Lets background store writes finish and their continuations run.
    static void settle()
    {
        // Waiting alone is not enough: a finished write reports back through the event loop. The
        // second pass handles events that the first one left queued.
        waitForStoreWrites();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    static QList<QJsonObject> oneEvent() { return { QJsonObject { { "id", "e1" }, { "name", "Summit" } } }; }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<lumbra::test::TempHome>();
        warnings.clear();
    }
    void cleanup()
    {
        // Pending writes must finish while the temporary home still exists, so settling comes
        // before the reset.
        settle();
        m_home.reset();
    }

    void initialValues()
    {
        AppState state;
        QVERIFY(!state.auth());
        QCOMPARE(state.badgeSettings(), lumbra::badge::DEFAULT_BADGE_SETTINGS);
        QVERIFY(!state.scanToPrint());
        QVERIFY(!state.onboardingCompleted());
        QVERIFY(!state.qzSetupSkipped());
        QCOMPARE(state.language(), QStringLiteral("en"));
        QVERIFY(!state.clearCacheOnLogout());
        // The starting value depends on the machine that runs the test, so it is compared with the
        // platform's answer and not with a constant.
        QCOMPARE(state.isOnline(), platformReportsOnline());
    }

    // Each setter is called with an equal value and with a different one. Only the real change may
    // emit the signal.
    void notifiesOnlyOnChange()
    {
        AppState state;
        QSignalSpy auth(&state, &AppState::authChanged);
        QSignalSpy online(&state, &AppState::isOnlineChanged);
        QSignalSpy badge(&state, &AppState::badgeSettingsChanged);
        QSignalSpy scan(&state, &AppState::scanToPrintChanged);
        QSignalSpy language(&state, &AppState::languageChanged);
        QSignalSpy clear(&state, &AppState::clearCacheOnLogoutChanged);
        QSignalSpy completed(&state, &AppState::onboardingCompletedChanged);
        QSignalSpy skipped(&state, &AppState::qzSetupSkippedChanged);

        state.setAuth(sampleAuth());
        state.setAuth(sampleAuth());
        state.setAuth(std::nullopt);
        // Signing in and signing out make two signals; the repeated equal record in between adds
        // none.
        QCOMPARE(auth.size(), 2);

        const bool wasOnline = state.isOnline();
        state.setIsOnline(wasOnline);
        // Toggling relative to the starting value makes this one change whether the test machine
        // is online or offline.
        state.setIsOnline(!wasOnline);
        QCOMPARE(online.size(), 1);

        BadgeSettings settings = state.badgeSettings();
        state.setBadgeSettings(settings);
        settings.config.showEmail = true;
        state.setBadgeSettings(settings);
        state.setBadgeSettings(settings);
        QCOMPARE(badge.size(), 1);

        state.setScanToPrint(false);
        state.setScanToPrint(true);
        QCOMPARE(scan.size(), 1);

        state.setLanguage(QStringLiteral("en"));
        state.setLanguage(QStringLiteral("de"));
        QCOMPARE(language.size(), 1);

        state.setClearCacheOnLogout(false);
        state.setClearCacheOnLogout(true);
        QCOMPARE(clear.size(), 1);

        // The first call changes only completed, the second only the skipped flag, and the third
        // nothing, so each spy ends at one signal.
        await(state.completeOnboarding(false));
        await(state.completeOnboarding(true));
        await(state.completeOnboarding(true));
        QCOMPARE(completed.size(), 1);
        QCOMPARE(skipped.size(), 1);
    }

    void settersWriteThrough()
    {
        AppState state;
        BadgeSettings settings = state.badgeSettings();
        settings.templateId = QStringLiteral("modern");
        state.setAuth(sampleAuth());
        state.setBadgeSettings(settings);
        state.setLanguage(QStringLiteral("de"));
        state.setClearCacheOnLogout(true);
        // The setters return before their files are written, so reading without this could find
        // old content or no file.
        settle();

        QCOMPARE(readObject(file("auth.json")).value("auth").toObject(), sampleAuth().toJson());
        QCOMPARE(readObject(file("badge-settings.json")).value("badgeSettings").toObject(), settings.toJson());
        QCOMPARE(readObject(file("language.json")).value("language").toString(), QStringLiteral("de"));
        QCOMPARE(readObject(file("preferences.json")).value("preferences").toObject(),
            QJsonObject({ { "clearCacheOnLogout", true } }));

        // The awaited call ends after the file is written, so the store can be read directly
        // without settling.
        await(state.completeOnboarding(true));
        QCOMPARE(readObject(file("onboarding.json")).value("onboarding").toObject(),
            QJsonObject({ { "completed", true }, { "qzSkipped", true } }));
        await(state.resetOnboarding());
        QCOMPARE(readObject(file("onboarding.json")).value("onboarding").toObject(),
            QJsonObject({ { "completed", false }, { "qzSkipped", false } }));
        QVERIFY(!state.onboardingCompleted());

        state.setAuth(std::nullopt);
        settle();
        // Signing out removes the key from the store; an auth entry holding null would fail here.
        QVERIFY(!readObject(file("auth.json")).contains("auth"));
        QVERIFY(warnings.isEmpty());
    }

    // Sends 61 quick changes to each of two stores. Background writes must not overtake each
    // other, or an older value would end up on disk.
    void rapidChangesStoreTheLastValue()
    {
        AppState state;
        BadgeSettings settings = state.badgeSettings();
        for (int width = 20; width <= 80; ++width) {
            settings.printer.labelWidth = width;
            state.setBadgeSettings(settings);
            // The last width is 80, an even number, so the final language is en.
            state.setLanguage(width % 2 ? QStringLiteral("de") : QStringLiteral("en"));
        }
        settle();
        QCOMPARE(readObject(file("badge-settings.json")).value("badgeSettings")["printer"]["labelWidth"].toInt(), 80);
        QCOMPARE(readObject(file("language.json")).value("language").toString(), QStringLiteral("en"));
    }

    void failingBackgroundWriteOnlyWarns()
    {
        const QtMessageHandler previous = qInstallMessageHandler(recordWarnings);
        // A regular file stands where the data directory should be, so no store file can be
        // created beneath it and each write fails.
        writeFile(m_home->path() + "/blocked", "x");
        m_home->setEnv("XDG_DATA_HOME", (m_home->path() + "/blocked").toUtf8());
        AppState state;
        state.setAuth(sampleAuth());
        state.setLanguage(QStringLiteral("de"));
        // Two setters were called, so two warnings are expected. The macro keeps the event loop
        // running until they arrive from the background.
        QTRY_COMPARE(warnings.size(), 2);
        qInstallMessageHandler(previous);

        QCOMPARE(state.language(), QStringLiteral("de"));
        QVERIFY(state.auth());
        // The auth write was started first and its warning must come first, naming the file that
        // could not be written.
        QVERIFY2(warnings[0].contains("auth.json"), qPrintable(warnings[0]));
        // The failed write dealt with the session, so this makes sure that neither token reaches
        // the log.
        for (const QString &warning : std::as_const(warnings))
            QVERIFY2(!warning.contains("secret"), qPrintable(warning));
    }

    void scanToPrintIsNeverStored()
    {
        {
            AppState state;
            state.setScanToPrint(true);
            settle();
            // No data directory at all means that no store file was written, which is stronger
            // than checking one file.
            QVERIFY(!QDir(m_home->dataDir()).exists());
        }
        AppState next;
        await(restoreState(next));
        QVERIFY(!next.scanToPrint());
    }

    void loadingFromDisk()
    {
        // A stored record replaces the defaults whole, after migration: missing switches read as false.
        writeFile(file("badge-settings.json"),
            R"({"badgeSettings": {"templateId": "modern", "config": {"showQrCode": true},
                      "printer": {"printerName": "Label-1", "labelWidth": 29}}})");
        writeFile(file("onboarding.json"), R"({"onboarding": {"completed": true, "qzSkipped": true}})");
        writeFile(file("language.json"), R"({"language": "de"})");
        writeFile(file("preferences.json"), R"({"preferences": {"clearCacheOnLogout": true}})");

        AppState state;
        QSignalSpy badge(&state, &AppState::badgeSettingsChanged);
        await(state.loadBadgeSettingsFromDisk());
        await(state.loadOnboardingFromDisk());
        await(state.loadLanguageFromDisk());
        await(state.loadPreferencesFromDisk());

        QCOMPARE(badge.size(), 1);
        QCOMPARE(state.badgeSettings().templateId, QStringLiteral("modern"));
        QVERIFY(state.badgeSettings().config.showQrCode);
        QVERIFY(!state.badgeSettings().config.showEventName);
        // The older single printerName becomes a list with one entry, and the missing strategy is
        // filled in as round-robin.
        QCOMPARE(state.badgeSettings().printer.printerNames, QStringList { "Label-1" });
        QCOMPARE(state.badgeSettings().printer.printerStrategy, QStringLiteral("round-robin"));
        QCOMPARE(state.badgeSettings().printer.labelWidth, 29);
        QVERIFY(state.onboardingCompleted());
        QVERIFY(state.qzSetupSkipped());
        QCOMPARE(state.language(), QStringLiteral("de"));
        QVERIFY(state.clearCacheOnLogout());
    }

    void nothingStoredKeepsTheInitialValues()
    {
        // An empty language counts as nothing stored: the initial en stays and no change is
        // signalled.
        writeFile(file("language.json"), R"({"language": ""})");
        AppState state;
        QSignalSpy language(&state, &AppState::languageChanged);
        await(state.loadBadgeSettingsFromDisk());
        await(state.loadOnboardingFromDisk());
        await(state.loadLanguageFromDisk());
        await(state.loadPreferencesFromDisk());
        QCOMPARE(state.language(), QStringLiteral("en"));
        QCOMPARE(language.size(), 0);
        QCOMPARE(state.badgeSettings(), lumbra::badge::DEFAULT_BADGE_SETTINGS);
        QVERIFY(!state.onboardingCompleted());
    }

    void unreadableStoreFailsTheLoadAndKeepsTheValue()
    {
        writeFile(file("preferences.json"), "{ nope");
        AppState state;
        // The write-through meets the same unreadable store: it warns, the value is still set.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not store the preferences: .*preferences.json"));
        state.setClearCacheOnLogout(true);
        // The load reports the broken JSON as an Error and assigns nothing, so the true set before
        // it survives.
        QVERIFY_THROWS_EXCEPTION(Error, await(state.loadPreferencesFromDisk()));
        QVERIFY(state.clearCacheOnLogout());
    }

    void logoutWithoutClearingKeepsTheCache()
    {
        AppState state;
        state.setAuth(sampleAuth());
        state.setScanToPrint(true);
        state.setLanguage(QStringLiteral("de"));
        // Set to true first, so that the false expected after logout(false) can only come from the
        // logout itself.
        state.setClearCacheOnLogout(true);
        await(state.completeOnboarding(false));
        await(saveEvents(QStringLiteral("app-1"), oneEvent()));

        // The argument is also stored as the new clearCacheOnLogout preference. Language,
        // onboarding and the scan switch are left alone.
        await(state.logout(false));
        QVERIFY(!state.auth());
        QVERIFY(!state.clearCacheOnLogout());
        QVERIFY(state.scanToPrint());
        QCOMPARE(state.language(), QStringLiteral("de"));
        QVERIFY(state.onboardingCompleted());
        QCOMPARE(await(loadCachedEvents(QStringLiteral("app-1"))).size(), 1);
        settle();
        QCOMPARE(readObject(file("preferences.json")).value("preferences").toObject(),
            QJsonObject({ { "clearCacheOnLogout", false } }));
        QVERIFY(!readObject(file("auth.json")).contains("auth"));
    }

    void logoutWithClearing()
    {
        AppState state;
        state.setAuth(sampleAuth());
        await(saveEvents(QStringLiteral("app-1"), oneEvent()));
        // With true the cached events go too, and the preference turns from its initial false to
        // true.
        await(state.logout(true));
        QVERIFY(!state.auth());
        QVERIFY(state.clearCacheOnLogout());
        QVERIFY(await(loadCachedEvents(QStringLiteral("app-1"))).isEmpty());
    }

    // Clearing the cache is a best effort during logout: its failure becomes a warning, and the
    // session is still removed from memory and disk.
    void logoutSignsOutWhenClearingFails()
    {
        AppState state;
        state.setAuth(sampleAuth());
        // Opening creates the cache database with its tables, one of which breakCacheClearing then
        // drops.
        await(openCache());
        breakCacheClearing(dbPath());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not clear the offline cache: .*participants"));
        await(state.logout(true));
        QVERIFY(!state.auth());
        settle();
        QVERIFY(!readObject(file("auth.json")).contains("auth"));
        // The user's choice is stored even though the clearing it asked for failed.
        QCOMPARE(readObject(file("preferences.json")).value("preferences").toObject(),
            QJsonObject({ { "clearCacheOnLogout", true } }));
    }

    void deleteAllLocalDataKeepsSettings()
    {
        AppState state;
        BadgeSettings settings = state.badgeSettings();
        settings.templateId = QStringLiteral("modern");
        state.setBadgeSettings(settings);
        state.setLanguage(QStringLiteral("de"));
        state.setClearCacheOnLogout(true);
        state.setAuth(sampleAuth());
        await(state.completeOnboarding(true));
        await(saveEvents(QStringLiteral("app-1"), oneEvent()));
        // Writes still under way would change the modification times, so they must finish before
        // the times are taken.
        settle();
        const auto modified = [this](const char *name) { return QFileInfo(file(name)).lastModified(); };
        const QDateTime badgeTime = modified("badge-settings.json");
        const QDateTime languageTime = modified("language.json");
        const QDateTime preferencesTime = modified("preferences.json");
        // Leaves a gap in time, so that a rewrite with identical content would show as a later
        // modification time.
        QTest::qWait(20);

        await(state.deleteAllLocalData());
        QVERIFY(!state.auth());
        QVERIFY(!state.onboardingCompleted());
        QVERIFY(!state.qzSetupSkipped());
        QCOMPARE(state.badgeSettings(), settings);
        QCOMPARE(state.language(), QStringLiteral("de"));
        QVERIFY(state.clearCacheOnLogout());
        QVERIFY(await(loadCachedEvents(QStringLiteral("app-1"))).isEmpty());
        settle();
        QVERIFY(!readObject(file("auth.json")).contains("auth"));
        QCOMPARE(readObject(file("onboarding.json")).value("onboarding").toObject(),
            QJsonObject({ { "completed", false }, { "qzSkipped", false } }));
        // Equal times show that these files were not touched, not merely that they hold the same
        // values again.
        QCOMPARE(modified("badge-settings.json"), badgeTime);
        QCOMPARE(modified("language.json"), languageTime);
        QCOMPARE(modified("preferences.json"), preferencesTime);
    }

    // The print journal is the station's record: signing out keeps it, deleting all local data does not.
    void printJournalSurvivesSignOutOnly()
    {
        AppState state;
        state.setAuth(sampleAuth());
        const QString journal = QDir(m_home->configDir()).filePath(QStringLiteral("journal.db"));
        // The app and event ids are set because eventRecords looks the record up by exactly this
        // pair.
        JournalRecord record = newJournalRecord();
        record.appId = QStringLiteral("app-1");
        record.eventId = QStringLiteral("1");
        await(PrintJournal::shared().write(record));
        await(state.logout(true));
        QCOMPARE(await(PrintJournal::shared().eventRecords("app-1", "1")).size(), 1);
        // The logout ended the session, so another one is installed and the deletion starts from a
        // signed-in state.
        state.setAuth(sampleAuth());
        await(state.deleteAllLocalData());
        QVERIFY(!QFile::exists(journal));
        // SQLite keeps recent changes in this companion file in write-ahead mode, so deleting only
        // the main file could leave records behind.
        QVERIFY(!QFile::exists(journal + QStringLiteral("-wal")));
        // The shared journal must still answer after its files are gone, with an empty result and
        // not an error.
        QVERIFY(await(PrintJournal::shared().eventRecords("app-1", "1")).isEmpty());
    }

    // Unlike logout, this passes the failure on. The cache is cleared before onboarding is reset
    // and the session dropped, so a failure there leaves both as they were, in memory and on disk.
    void deleteAllLocalDataStopsAtTheFirstFailure()
    {
        AppState state;
        state.setAuth(sampleAuth());
        await(state.completeOnboarding(false));
        await(openCache());
        breakCacheClearing(dbPath());
        QVERIFY_THROWS_EXCEPTION(Error, await(state.deleteAllLocalData()));
        QVERIFY(state.auth());
        QVERIFY(state.onboardingCompleted());
        QCOMPARE(readObject(file("onboarding.json")).value("onboarding")["completed"].toBool(), true);
    }

    // Covers the middle step: the cache is already empty when storing the onboarding reset fails,
    // and the session, which is dropped last, remains.
    void deleteAllLocalDataStopsWhenOnboardingCannotBeStored()
    {
        // The store cannot be parsed, which makes the write of the reset fail as well as a load
        // would.
        writeFile(file("onboarding.json"), "not json");
        AppState state;
        state.setAuth(sampleAuth());
        await(saveEvents(QStringLiteral("app-1"), oneEvent()));
        QVERIFY_THROWS_EXCEPTION(Error, await(state.deleteAllLocalData()));
        QVERIFY(await(loadCachedEvents(QStringLiteral("app-1"))).isEmpty());
        QVERIFY(state.auth());
    }

    // The badge and preference files are left out on purpose: a missing store must not make the
    // restore fail.
    void restoreStateLoadsEverything()
    {
        writeFile(file("auth.json"), QJsonDocument(QJsonObject { { "auth", sampleAuth().toJson() } }).toJson());
        writeFile(file("onboarding.json"), R"({"onboarding": {"completed": true, "qzSkipped": false}})");
        writeFile(file("language.json"), R"({"language": "de"})");
        AppState state;
        QSignalSpy auth(&state, &AppState::authChanged);
        // The stored session is handed back, not installed: the caller renews it first.
        QCOMPARE(await(restoreState(state)), std::optional(sampleAuth()));
        QVERIFY(!state.auth());
        QCOMPARE(auth.size(), 0);
        QVERIFY(state.onboardingCompleted());
        QCOMPARE(state.language(), QStringLiteral("de"));
        // Nothing else in this test opens the cache, so the database file shows that restoreState
        // created it.
        QVERIFY(QFile::exists(dbPath()));
    }
};

// No GUI is needed, but the core application is: settle() and the awaited calls depend on its
// event loop.
QTEST_GUILESS_MAIN(TestAppState)
#include "tst_appstate.moc"
