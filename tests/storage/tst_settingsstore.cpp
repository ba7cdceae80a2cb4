/*
 * Tests the settings stores through their asynchronous load and save functions, and reads the JSON
 * files directly where the form on disk matters. await() runs each task to its end and rethrows
 * its error, so the checks read like plain sequential code. The test functions share one fixture,
 * a temporary home that is replaced around each of them once outstanding writes are done. The
 * program also has a second role: started with the burst argument it runs no tests but saves in a
 * loop, and the crash test starts its own executable that way in order to kill it.
 */
#include "native/error.h"
#include "storage/settingsstore.h"
#include "support/async.h"
#include "support/files.h"
#include "support/temphome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

using lumbra::Error;
using lumbra::records::AuthRecord;
using lumbra::test::await;
using lumbra::test::readObject;
using lumbra::test::start;
using lumbra::test::writeFile;
using namespace lumbra::storage;

namespace {

// Shared by main() and the crash test, so that parent and child agree on the switch that selects
// the saving loop.
const char *const BURST_ARGUMENT = "--save-burst";

// Reduced to the nine owner, group and other bits. On Unix, Qt also reports the current user's
// rights as separate flags, and with those left in, a comparison with plain owner read and write
// would fail.
QFile::Permissions permissionsOf(const QString &path)
{
    return QFile(path).permissions()
        & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
            | QFileDevice::ExeOther);
}

// Only the token varies. Two records made with different tokens are equal in their other three
// fields, so a test can rewrite the file with a recognisable change.
AuthRecord sampleAuth(const QString &token = QStringLiteral("access-1"))
{
    return { token, QStringLiteral("refresh-1"), QStringLiteral("app-7"),
        QStringLiteral("https://events.example.org") };
}

// The child side of the crash test: saves every store over and over until it is killed.
int runSaveBurst()
{
    // There is no exit condition: the loop runs until the process is killed or a save throws out
    // of await().
    for (int round = 0;; ++round) {
        // Round 0 repeats the 8 characters of "token-0-" 200 times, giving a token of 1600
        // characters. The text changes with each round, so every save has new content to write.
        const QString token = QStringLiteral("token-%1-").arg(round).repeated(200);
        await(saveAuth(sampleAuth(token)));
        lumbra::badge::BadgeSettings settings = lumbra::badge::DEFAULT_BADGE_SETTINGS;
        // The settings start from the defaults again in each round, so the list gains 50 names per
        // save but does not grow from round to round. The first arg() fills in the index and the
        // second the round, as in "Printer 49 / 3".
        for (int i = 0; i < 50; ++i)
            settings.printer.printerNames.append(QStringLiteral("Printer %1 / %2").arg(i).arg(round));
        await(saveBadgeSettings(settings));
        // The two remainders run through all four combinations: round 0 saves true and true, round
        // 1 false and false, round 2 true and false, round 3 false and true.
        await(saveOnboarding({ round % 2 == 0, round % 3 == 0 }));
        await(saveLanguage(round % 2 ? QStringLiteral("de") : QStringLiteral("en")));
        await(savePreferences({ round % 2 == 1 }));
        // Reported once, after a full round, so the parent knows that each of the five stores has
        // been saved at least once. The flush is needed because stdout is buffered when it goes to
        // a pipe; without it the line could stay in the child.
        if (round == 0) {
            fputs("ready\n", stdout);
            fflush(stdout);
        }
    }
}

// The member names of the object at the path (each step a key) in the file, in the order written.
QStringList keysInFile(const QString &path, std::initializer_list<const char *> at = {})
{
    QFile file(path);
    // A marker instead of an empty list, so that a file that cannot be opened is not mistaken for
    // an object without members.
    if (!file.open(QIODevice::ReadOnly))
        return { "<unreadable>" };
    // QJsonObject sorts its keys, so the written order can only be seen with ordered_json. With
    // exceptions switched off, malformed text gives a discarded value, which is not an object and
    // ends as an empty list.
    nlohmann::ordered_json value = nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
    // Goes down one level per key: { "auth", "zeta" } ends at the object stored under zeta inside
    // auth. A missing key or a value that is not an object turns into null, and the result is then
    // an empty list.
    for (const char *key : at)
        value = value.is_object() ? value.value(key, nlohmann::ordered_json()) : nlohmann::ordered_json();
    QStringList keys;
    if (value.is_object())
        for (const auto &item : value.items())
            keys.append(QString::fromStdString(item.key()));
    return keys;
}

} // namespace

// QtTest finds the private slots by name: init() and cleanup() frame each test function, a slot
// ending in _data supplies rows to the function it is named after, and the rest are tests.
class TestSettingsStore : public QObject {
    Q_OBJECT

    std::unique_ptr<lumbra::test::TempHome> m_home;

    // Only builds the path and creates nothing. It needs a live m_home, so it can be used between
    // init() and cleanup() but not in a _data function.
    QString file(const char *name) const { return QDir(m_home->dataDir()).filePath(QLatin1String(name)); }

private Q_SLOTS:
    // Runs before each data row as well as before each plain test function, so no row sees files
    // written by the one before it.
    void init() { m_home = std::make_unique<lumbra::test::TempHome>(); }
    void cleanup()
    {
        // Has to come before the reset: a save still queued would otherwise write while its
        // directory is being removed.
        waitForStoreWrites();
        m_home.reset();
    }

    void missingFilesAreEmptyStores()
    {
        // A missing file is a normal state, not an error: every load gives an empty optional
        // instead of throwing.
        QVERIFY(!await(loadAuth()));
        QVERIFY(!await(loadBadgeSettings()));
        QVERIFY(!await(loadOnboarding()));
        QVERIFY(!await(loadLanguage()));
        QVERIFY(!await(loadPreferences()));
        QVERIFY2(!QDir(m_home->dataDir()).exists(), "reading must not create the directory");
    }

    void roundTripsWriteTheirKeyPrettyPrinted()
    {
        lumbra::badge::BadgeSettings settings = lumbra::badge::DEFAULT_BADGE_SETTINGS;
        settings.templateId = QStringLiteral("modern");
        settings.printer.printerNames = { QStringLiteral("Front desk"), QStringLiteral("Side desk") };
        settings.printer.printerStrategy = QStringLiteral("duplicate");
        settings.printer.labelHeight = 29;

        await(saveAuth(sampleAuth()));
        await(saveBadgeSettings(settings));
        await(saveOnboarding({ true, true }));
        await(saveLanguage(QStringLiteral("de")));
        await(savePreferences({ true }));

        QCOMPARE(await(loadAuth()), std::optional<AuthRecord>(sampleAuth()));
        QCOMPARE(await(loadBadgeSettings()), std::optional(settings));
        QCOMPARE(await(loadOnboarding()), std::optional(OnboardingRecord { true, true }));
        QCOMPARE(await(loadLanguage()), std::optional(QStringLiteral("de")));
        QCOMPARE(await(loadPreferences()), std::optional(PreferencesRecord { true }));

        // The loads above would also succeed if saving and loading agreed on a wrong key or file
        // name. Parsing the files separately pins both.
        QCOMPARE(readObject(file("auth.json")).value("auth").toObject(), sampleAuth().toJson());
        QCOMPARE(readObject(file("badge-settings.json")).value("badgeSettings").toObject(), settings.toJson());
        QCOMPARE(readObject(file("onboarding.json")),
            QJsonObject({ { "onboarding", QJsonObject { { "completed", true }, { "qzSkipped", true } } } }));
        QCOMPARE(readObject(file("language.json")), QJsonObject({ { "language", "de" } }));
        QCOMPARE(readObject(file("preferences.json")),
            QJsonObject({ { "preferences", QJsonObject { { "clearCacheOnLogout", true } } } }));

        // Checked on the raw bytes, because parsing with readObject() drops the whitespace. The
        // pattern asks for an indentation of four spaces at the first level.
        QFile onboarding(file("onboarding.json"));
        QVERIFY(onboarding.open(QIODevice::ReadOnly));
        QVERIFY2(onboarding.readAll().contains("\n    \"onboarding\": {\n"), "stores are pretty-printed");
    }

    // What counts as nothing stored differs by store. An empty auth object, a null badge record
    // and an empty language load as no value, while an empty onboarding object is a record whose
    // absent flags read as false.
    void loadsTreatEmptyAndNullValues()
    {
        writeFile(file("auth.json"), R"({"auth": {}})");
        writeFile(file("badge-settings.json"), R"({"badgeSettings": null})");
        writeFile(file("onboarding.json"), R"({"onboarding": {}})");
        writeFile(file("language.json"), R"({"language": ""})");
        writeFile(file("preferences.json"), R"({"preferences": {"other": 1}})");
        QVERIFY(!await(loadAuth()));
        QVERIFY(!await(loadBadgeSettings()));
        QCOMPARE(await(loadOnboarding()), std::optional(OnboardingRecord { false, false }));
        QVERIFY(!await(loadLanguage()));
        // The unknown member is ignored and the absent flag reads as false, but the record itself
        // still counts as present.
        QCOMPARE(await(loadPreferences()), std::optional(PreferencesRecord { false }));
    }

    // Each row holds the printer object before and after migration as JSON text. An empty byte
    // array stands for a record that has no printer member at all.
    void migration_data()
    {
        QTest::addColumn<QByteArray>("printer");
        QTest::addColumn<QByteArray>("expected");
        // The single name becomes a list of one, the absent strategy becomes round-robin, the old
        // member goes, and labelWidth passes through untouched.
        QTest::newRow("legacy single printer")
            << QByteArray(R"({"printerName": "Brother QL", "labelWidth": 62})")
            << QByteArray(R"({"printerNames": ["Brother QL"], "printerStrategy": "round-robin", "labelWidth": 62})");
        // An empty name means no printer, so it must give an empty list and not a list holding one
        // empty string.
        QTest::newRow("empty legacy name") << QByteArray(R"({"printerName": ""})")
                                           << QByteArray(R"({"printerNames": [], "printerStrategy": "round-robin"})");
        // A record with both a name list and a valid strategy passes through unchanged, including
        // the leftover printerName.
        QTest::newRow("current shape kept with leftover name")
            << QByteArray(R"({"printerNames": ["A", "B"], "printerStrategy": "duplicate", "printerName": "old"})")
            << QByteArray(R"({"printerNames": ["A", "B"], "printerStrategy": "duplicate", "printerName": "old"})");
        QTest::newRow("unknown strategy") << QByteArray(R"({"printerNames": ["A"], "printerStrategy": "random"})")
                                          << QByteArray(R"({"printerNames": ["A"], "printerStrategy": "round-robin"})");
        // Here the strategy is missing, so the record is rewritten: the list stays, "old" is not
        // added to it, and printerName is dropped, unlike in the row with the complete shape.
        QTest::newRow("list wins over legacy name")
            << QByteArray(R"({"printerNames": ["A"], "printerName": "old"})")
            << QByteArray(R"({"printerNames": ["A"], "printerStrategy": "round-robin"})");
        // The string "A" is not a list and is not turned into one. The names come from printerName
        // instead, giving ["B"], and the valid strategy survives the rewrite.
        QTest::newRow("names not a list, valid strategy kept")
            << QByteArray(R"({"printerNames": "A", "printerName": "B", "printerStrategy": "duplicate"})")
            << QByteArray(R"({"printerNames": ["B"], "printerStrategy": "duplicate"})");
        QTest::newRow("no printer record")
            << QByteArray() << QByteArray(R"({"printerNames": [], "printerStrategy": "round-robin"})");
    }

    void migration()
    {
        QFETCH(QByteArray, printer);
        QFETCH(QByteArray, expected);
        // futureField is a member that migration has no rule for. Since wanted is a copy of this
        // record with only the printer replaced, the comparison also proves that such members are
        // kept.
        QJsonObject record { { "templateId", "modern" }, { "futureField", 3 } };
        if (!printer.isEmpty())
            record.insert("printer", QJsonDocument::fromJson(printer).object());
        QJsonObject wanted = record;
        wanted.insert("printer", QJsonDocument::fromJson(expected).object());

        QCOMPARE(migrateBadgeSettings(record), wanted);

        // The same through the store: the loaded record carries the migrated printer, not written back.
        writeFile(file("badge-settings.json"), QJsonDocument(QJsonObject { { "badgeSettings", record } }).toJson());
        const auto loaded = await(loadBadgeSettings());
        QVERIFY(loaded);
        // Both sides go through BadgeSettings, so whatever that conversion does to a partial
        // record applies equally and only the migration can make a difference.
        QCOMPARE(loaded->toJson(), lumbra::badge::BadgeSettings::fromJson(wanted).toJson());
        QCOMPARE(readObject(file("badge-settings.json")).value("badgeSettings").toObject(), record);
    }

    void printerListKeepsOnlyNamesAndLeavesTheFile()
    {
        // Has one entry of each JSON type among the names. The number, null, object, array,
        // boolean and empty string are dropped, and "Second" and "Third" remain in their order.
        const QByteArray stored = R"({"badgeSettings": {"templateId": "classic", "printer": {)"
                                  R"("printerNames": [1, null, {}, "", "Second", ["x"], true, "Third"],)"
                                  R"( "printerStrategy": "duplicate"}}})";
        writeFile(file("badge-settings.json"), stored);
        const auto loaded = await(loadBadgeSettings());
        QVERIFY(loaded);
        QCOMPARE(loaded->printer.printerNames, QStringList({ "Second", "Third" }));
        QCOMPARE(loaded->printer.printerStrategy, QStringLiteral("duplicate"));
        QFile onDisk(file("badge-settings.json"));
        QVERIFY(onDisk.open(QIODevice::ReadOnly));
        // Compares bytes rather than parsed objects, so a load that merely reformatted the file
        // would fail too.
        QCOMPARE(onDisk.readAll(), stored);
    }

    void recordsKeepTheOrderTheyWereMadeIn()
    {
        await(saveAuth(sampleAuth()));
        // The expected order is not alphabetical, so a writer that sorts its keys would fail here.
        QCOMPARE(keysInFile(file("auth.json"), { "auth" }),
            QStringList({ "accessToken", "refreshToken", "appId", "platformUrl" }));

        lumbra::badge::BadgeSettings settings = lumbra::badge::DEFAULT_BADGE_SETTINGS;
        settings.printer.labelType = QStringLiteral("die-cut");
        await(saveBadgeSettings(settings));
        QCOMPARE(keysInFile(file("badge-settings.json"), { "badgeSettings" }),
            QStringList({ "templateId", "config", "dateFormat", "printer" }));
        QCOMPARE(keysInFile(file("badge-settings.json"), { "badgeSettings", "config" }),
            QStringList({ "showProfilePicture", "showPosition", "showCompanyName", "showCompanyLogo", "showCompanyType",
                "showEmail", "showEventLogo", "showEventName", "showEventDate", "showQrCode" }));
        QCOMPARE(keysInFile(file("badge-settings.json"), { "badgeSettings", "printer" }),
            QStringList({ "printerNames", "printerStrategy", "labelWidth", "labelHeight", "labelType", "copies",
                "blackAndWhite", "rotate" }));

        await(saveOnboarding({ true, false }));
        QCOMPARE(keysInFile(file("onboarding.json"), { "onboarding" }), QStringList({ "completed", "qzSkipped" }));
    }

    void unknownKeysKeepTheirOrder()
    {
        // The order is mixed on purpose: unknown keys stand before and after auth, the known
        // members inside it are reversed, and the nested objects have keys that sorting would
        // swap.
        writeFile(file("auth.json"),
            R"({"zNote": 1, "auth": {"zeta": {"y": 1, "b": 2}, "platformUrl": "https://p.example", "appId": "7",)"
            R"( "refreshToken": "r", "accessToken": "a", "alpha": [{"d": 1, "c": 2}]}, "aFirst": true})");
        std::optional<AuthRecord> auth = await(loadAuth());
        QVERIFY(auth);
        auth->accessToken = QStringLiteral("renewed");
        await(saveAuth(*auth));
        // The save replaces auth where it stands, between its two neighbours, instead of moving it
        // to the end.
        QCOMPARE(keysInFile(file("auth.json")), QStringList({ "zNote", "auth", "aFirst" }));
        // Known members come first in the record's own order, whatever order the file had,
        // followed by the unknown ones in the order they were read.
        QCOMPARE(keysInFile(file("auth.json"), { "auth" }),
            QStringList({ "accessToken", "refreshToken", "appId", "platformUrl", "zeta", "alpha" }));
        QCOMPARE(keysInFile(file("auth.json"), { "auth", "zeta" }), QStringList({ "y", "b" }));
        QFile stored(file("auth.json"));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // The 16 spaces are four levels of four: the top object, auth, the alpha list and the
        // object in it.
        QVERIFY2(stored.readAll().contains("\"d\": 1,\n                \"c\": 2"), "objects in lists keep their order");
        QCOMPARE(await(loadAuth())->accessToken, QStringLiteral("renewed"));
    }

    void savesKeepOtherKeys()
    {
        writeFile(file("language.json"), R"({"language": "en", "windowGeometry": [1, 2, 3]})");
        writeFile(file("auth.json"), R"({"auth": {"accessToken": "x"}, "note": "keep me"})");
        // A save replaces one key and a clear removes one key. Both must leave the neighbouring
        // members of the same file as they were.
        await(saveLanguage(QStringLiteral("de")));
        await(clearAuth());
        QCOMPARE(readObject(file("language.json")),
            QJsonObject({ { "language", "de" }, { "windowGeometry", QJsonArray { 1, 2, 3 } } }));
        QCOMPARE(readObject(file("auth.json")), QJsonObject({ { "note", "keep me" } }));
    }

    void clearAuthLeavesAnObjectWithoutTheKey()
    {
        await(saveAuth(sampleAuth()));
        await(clearAuth());
        // Clearing takes out the key but keeps the file, which must still hold a JSON object
        // because a store refuses any other top-level value.
        QVERIFY(QFile::exists(file("auth.json")));
        QFile stored(file("auth.json"));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QJsonDocument document = QJsonDocument::fromJson(stored.readAll());
        QVERIFY(document.isObject());
        QVERIFY(!document.object().contains("auth"));
        QVERIFY(!await(loadAuth()));
    }

    void storedSessionKeepsMembersItDoesNotKnow()
    {
        writeFile(file("auth.json"),
            "{\"auth\": {\"accessToken\": \"a\", \"refreshToken\": \"r\", \"appId\": \"7\", "
            "\"platformUrl\": \"https://p.example\", \"expiresAt\": 1700000000}}");
        // Load, change one field, save: the unknown expiresAt has to survive this whole path, not
        // just a rewrite of the file.
        std::optional<AuthRecord> auth = await(loadAuth());
        QVERIFY(auth);
        auth->accessToken = QStringLiteral("renewed");
        await(saveAuth(*auth));
        const QJsonObject stored = readObject(file("auth.json")).value("auth").toObject();
        QCOMPARE(stored.value("accessToken"), QJsonValue("renewed"));
        QCOMPARE(stored.value("expiresAt"), QJsonValue(1700000000));
    }

    void authFileIsOwnerOnly()
    {
        const QFile::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        await(saveAuth(sampleAuth()));
        QCOMPARE(permissionsOf(file("auth.json")), ownerOnly);

        // Loosened from outside: every rewrite puts it back.
        QFile::setPermissions(file("auth.json"), ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        await(saveAuth(sampleAuth(QStringLiteral("access-2"))));
        QCOMPARE(permissionsOf(file("auth.json")), ownerOnly);
        // Loosened again because the save above has just restored the mode. Without this, the last
        // check would pass even if clearAuth() left the permissions alone.
        QFile::setPermissions(file("auth.json"), ownerOnly | QFileDevice::ReadOther);
        await(clearAuth());
        QCOMPARE(permissionsOf(file("auth.json")), ownerOnly);
    }

    // Each event of each platform keeps its own choice; every type again removes it from the file.
    void scanTicketTypesArePerEvent()
    {
        // With nothing stored, this load gives an empty list rather than an empty optional.
        QCOMPARE(await(loadScanTicketTypes("app-1", "1001")), QStringList());
        await(saveScanTicketTypes("app-1", "1001", { "Speaker", "VIP" }));
        await(saveScanTicketTypes("app-1", "1002", { "Student" }));
        await(saveScanTicketTypes("app-2", "1001", { "Press" }));
        QCOMPARE(await(loadScanTicketTypes("app-1", "1001")), QStringList({ "Speaker", "VIP" }));
        QCOMPARE(await(loadScanTicketTypes("app-1", "1002")), QStringList({ "Student" }));
        QCOMPARE(await(loadScanTicketTypes("app-2", "1001")), QStringList({ "Press" }));
        // This pair was not saved, but its platform and its event each occur in other entries. A
        // lookup that ignored either half of the key would return a list here.
        QCOMPARE(await(loadScanTicketTypes("app-2", "1002")), QStringList());

        // Saving an empty list deletes the entry. For app-2 it was the only event, so the
        // platform's object has to disappear as well and not stay behind empty.
        await(saveScanTicketTypes("app-1", "1002", {}));
        await(saveScanTicketTypes("app-2", "1001", {}));
        QCOMPARE(readObject(file("scan-filters.json")),
            QJsonObject({ { "ticketTypes",
                QJsonObject { { "app-1", QJsonObject { { "1001", QJsonArray { "Speaker", "VIP" } } } } } } }));
    }

    // A hand-edited file: only texts count, once each, trimmed.
    void scanTicketTypesReadOnlyTexts()
    {
        // " VIP" is trimmed to "VIP", which makes the later "VIP" a duplicate; 7, null and the
        // empty string are dropped, leaving VIP and Speaker. Event 1002 holds a bare string
        // instead of a list and reads as empty.
        writeFile(file("scan-filters.json"),
            R"({"ticketTypes": {"app-1": {"1001": [" VIP", 7, "VIP", "", null, "Speaker"], "1002": "VIP"}}})");
        QCOMPARE(await(loadScanTicketTypes("app-1", "1001")), QStringList({ "VIP", "Speaker" }));
        QCOMPARE(await(loadScanTicketTypes("app-1", "1002")), QStringList());
    }

    void failedOpenIsStickyAndLocal()
    {
        writeFile(file("language.json"), "{\"language\": ");
        // Declared outside the try block because the later attempts must fail with exactly this
        // text.
        QString first;
        try {
            await(loadLanguage());
            QFAIL("a malformed store must not load");
        } catch (const Error &error) {
            first = error.message();
        }
        QVERIFY2(first.contains(file("language.json")), qPrintable(first));

        // Repaired on disk: still failing for this run, with the same message, for reads and writes.
        writeFile(file("language.json"), R"({"language": "de"})");
        // The first pass loads and the second saves, so both directions are shown to repeat the
        // stored failure.
        for (int i = 0; i < 2; ++i) {
            try {
                if (i == 0)
                    await(loadLanguage());
                else
                    await(saveLanguage(QStringLiteral("en")));
                QFAIL("a failed store stays failed");
            } catch (const Error &error) {
                QCOMPARE(error.message(), first);
            }
        }
        // Still "de" and not "en": the refused save did not touch the repaired file.
        QCOMPARE(readObject(file("language.json")), QJsonObject({ { "language", "de" } }));

        // The failure belongs to the language store alone; another store in the same directory
        // still saves and loads.
        await(savePreferences({ true }));
        QCOMPARE(await(loadPreferences()), std::optional(PreferencesRecord { true }));
    }

    void nonObjectFileFailsToOpen()
    {
        // Valid JSON, but an array at the top level, so parsing without an error is not enough for
        // a store to open.
        writeFile(file("onboarding.json"), "[1, 2]");
        QVERIFY_THROWS_EXCEPTION(Error, await(loadOnboarding()));
    }

    // Refused like a malformed file, at once: nothing is waited on or read without end.
    void specialOrHugeFilesFailToOpen_data() { lumbra::test::addHostileFileRows(); }
    void specialOrHugeFilesFailToOpen()
    {
        QFETCH(QString, kind);
        lumbra::test::makeHostileFile(file("badge-settings.json"), kind);
        try {
            await(loadBadgeSettings());
            QFAIL("the store must not open");
        } catch (const Error &error) {
            QVERIFY2(error.message().contains(file("badge-settings.json")), qPrintable(error.message()));
        }
        // A save must not get round the failed open by putting a new file in place of the one it
        // could not read.
        QVERIFY_THROWS_EXCEPTION(Error, await(saveBadgeSettings(lumbra::badge::DEFAULT_BADGE_SETTINGS)));
        // Holds in both directions: the link row must still be a link after the refused save,
        // since a replacement by a regular file would lose it, and no other kind may have become
        // one.
        QCOMPARE(QFileInfo(file("badge-settings.json")).isSymLink(), kind == QLatin1String("link to /dev/zero"));
    }

    void unwritableDirectoryFailsTheSave()
    {
        // The data directory's parent is a plain file, so the directory can never be created.
        writeFile(m_home->path() + "/blocked", "x");
        // Has to come before the first use of a store in this function, so that the save already
        // resolves its directory below the plain file.
        m_home->setEnv("XDG_DATA_HOME", (m_home->path() + "/blocked").toUtf8());
        try {
            await(saveLanguage(QStringLiteral("de")));
            QFAIL("the save must fail");
        } catch (const Error &error) {
            QVERIFY2(error.message().contains("language.json"), qPrintable(error.message()));
        }
        // The save threw, yet the new value is what later loads return. It can only come from
        // memory, as no file can exist under that path.
        QCOMPARE(await(loadLanguage()), std::optional(QStringLiteral("de")));
    }

    void quickSavesLandInOrder()
    {
        std::vector<lumbra::test::Started<void>> writes;
        // All 40 saves are started before any is awaited, so they can overlap. An earlier write
        // that finished late would leave a number below 39 in the file.
        for (int i = 0; i < 40; ++i)
            writes.push_back(start(saveLanguage(QStringLiteral("lang-%1").arg(i))));
        // Only the last task is awaited here, which says nothing about the others, so the store's
        // outstanding writes are waited for as well before the file is read.
        await(std::move(writes.back()));
        waitForStoreWrites();
        QCOMPARE(readObject(file("language.json")).value("language").toString(), QStringLiteral("lang-39"));
    }

    void killedDuringSavesLeavesEveryStoreParseable()
    {
        // The attempts share one home, so the second and third child start from the files that the
        // killed one before them left behind.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QProcess child;
            // Errors of the child go to the test's own stderr, which keeps them out of the stdout
            // pipe where the ready line is expected.
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The child inherits this process's environment and so saves into the same temporary
            // home.
            child.start(QCoreApplication::applicationFilePath(), { QLatin1String(BURST_ARGUMENT) });
            QVERIFY(child.waitForStarted());
            QVERIFY(child.waitForReadyRead(10000));
            QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
            // The kill comes 40, 100 and 160 ms after the ready line, to hit different points of
            // the saving loop.
            QTest::qWait(40 + 60 * attempt);
            child.kill();
            QVERIFY(child.waitForFinished());
            // Confirms that the kill ended the child. One that had stopped by itself with an exit
            // code would not have been interrupted in a save.
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            // Each file with the top-level key it must contain. Parsing alone would accept an
            // empty object, which would mean that the data was lost.
            const std::pair<const char *, const char *> stores[] = { { "auth.json", "auth" },
                { "badge-settings.json", "badgeSettings" }, { "onboarding.json", "onboarding" },
                { "language.json", "language" }, { "preferences.json", "preferences" } };
            for (const auto &[name, key] : stores) {
                QFile stored(file(name));
                QVERIFY2(stored.open(QIODevice::ReadOnly), name);
                QJsonParseError parseError;
                const QJsonDocument document = QJsonDocument::fromJson(stored.readAll(), &parseError);
                QVERIFY2(parseError.error == QJsonParseError::NoError, name);
                QVERIFY2(document.object().contains(QLatin1String(key)), name);
            }
        }
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Decided before QtTest sees the arguments, as it would reject this switch as an unknown
    // option.
    if (argc > 1 && qstrcmp(argv[1], BURST_ARGUMENT) == 0)
        return runSaveBurst();
    lumbra::test::Guarded<TestSettingsStore> test;
    QTEST_SET_MAIN_SOURCE_PATH
    const int status = QTest::qExec(&test, argc, argv);
    // Runs the event loop, so it needs app to be alive still. The result of the tests is kept in
    // status and returned unchanged afterwards.
    lumbra::test::drainPendingWork();
    return status;
}

#include "tst_settingsstore.moc"
