/*
 * Tests the offline cache, an SQLite file inside a temporary home, through the coroutine functions
 * that save, load and clear events, participants and a theme. Each test starts with a fresh home,
 * runs the cache's tasks to their end with await() or errorOf(), and compares what loads back.
 * Where that is not enough, RawDb opens the same file over a second connection to read stored
 * columns, plant a trigger or spoil data. Most tests skip openCache(), so a save or load has to
 * open the file itself. Files, permissions and environment are therefore prepared before the first
 * cache call.
 */
#include "../printing/consolelog.h"
#include "native/error.h"
#include "storage/cachedatabase.h"
#include "support/async.h"
#include "support/temphome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <algorithm>
#include <memory>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

using lumbra::Error;
using lumbra::test::await;
using lumbra::test::errorOf;
using namespace lumbra::storage;

namespace {

// A second connection to the cache file, on the test thread, to look at rows or break things.
class RawDb {
public:
    explicit RawDb(const QString &path)
    {
        // Qt keeps connections in a registry by name, and adding a second one under the same name
        // replaces the first. The counter gives each RawDb its own name, raw-1, raw-2 and so on.
        static int counter = 0;
        m_name = QStringLiteral("raw-%1").arg(++counter);
        // This handle ends with the constructor. The connection lives on in Qt's registry, and the
        // other methods fetch it by m_name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~RawDb()
    {
        // The false keeps Qt from reopening the connection just to close it. The temporary handle
        // is gone at the end of this statement, which matters because removeDatabase() must not
        // run while a handle is still in use.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    // Returns the result as rows of column values, in the order of the SELECT. A failing query
    // prints SQLite's message and yields an empty list, because next() is false on a query that
    // did not run.
    QList<QVariantList> rows(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        QList<QVariantList> result;
        if (!query.exec(sql))
            qWarning("%s", qPrintable(query.lastError().text()));
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row.append(query.value(i));
            result.append(row);
        }
        return result;
    }

    // Runs one statement and reports success as a bool, so that callers can wrap it in QVERIFY. A
    // CREATE TRIGGER counts as one statement despite the semicolon in its body.
    bool exec(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        return query.exec(sql);
    }

private:
    QString m_name;
};

// The id is a QJsonValue so that a test can pass a string or a number. Without a start date the
// key is left out altogether, which is what makes an event undated here; "e1" alone gives the name
// "Event e1".
QJsonObject eventRecord(const QJsonValue &id, const QString &startDate = QString())
{
    QJsonObject record { { "id", id }, { "name", QStringLiteral("Event %1").arg(id.toVariant().toString()) } };
    if (!startDate.isEmpty())
        record.insert("startDate", startDate);
    return record;
}

// The nested ticket array holds a bool and a null on purpose: comparing a loaded participant with
// the saved one then also shows that nesting, types and null survive the trip through the data
// column.
QJsonObject participant(const QJsonValue &id, const QString &name = QStringLiteral("Ada"))
{
    return { { "id", id }, { "firstName", name },
        { "tickets", QJsonArray { QJsonObject { { "id", "t1" }, { "valid", true }, { "seat", QJsonValue::Null } } } } };
}

// Keeps the order of the records, so it also serves to check sorting. The detour over QVariant
// turns numeric ids into text, where QJsonValue::toString() would give an empty string.
QStringList ids(const QList<QJsonObject> &records)
{
    QStringList result;
    for (const QJsonObject &record : records)
        result.append(record.value("id").toVariant().toString());
    return result;
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and once more for each row
// that a matching _data() function supplies. Tests thus share no cache file and can run in any
// order.
class TestCacheDatabase : public QObject {
    Q_OBJECT

    std::unique_ptr<lumbra::test::TempHome> m_home;

    // Worked out anew on each call, since the home is a different one in each test.
    QString dbPath() const { return QDir(m_home->configDir()).filePath(QStringLiteral("lumbra.db")); }

private Q_SLOTS:
    void init() { m_home = std::make_unique<lumbra::test::TempHome>(); }
    // Ends the old home here, before the next init(). make_unique() builds the new object before
    // the assignment would destroy the old one, so without this reset two homes would overlap.
    void cleanup() { m_home.reset(); }

    void openCreatesTheFileAndTables()
    {
        QVERIFY(!QDir(m_home->configDir()).exists());
        await(openCache());
        // Opening a second time must do no harm: the tables exist by then, and the count below
        // must still be three.
        await(openCache());
        QVERIFY(QFile::exists(dbPath()));
        RawDb raw(dbPath());
        // Sorting by name fixes the indexes used below: 0 is events, 1 participants, 2
        // platform_theme. The indexes SQLite makes for the TEXT primary keys have another type and
        // are not listed.
        const auto tables = raw.rows("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name");
        QCOMPARE(tables.size(), 3);
        QCOMPARE(tables[0][0].toString(), "events");
        // SQLite keeps the text of the CREATE statement, so this comparison pins column order,
        // constraints and even spacing. A change to the schema has to be made here as well.
        QCOMPARE(tables[0][1].toString(),
            "CREATE TABLE events (id TEXT PRIMARY KEY, appId TEXT NOT NULL, data TEXT NOT NULL, "
            "updatedAt TEXT NOT NULL)");
        QCOMPARE(tables[1][1].toString(),
            "CREATE TABLE participants (id TEXT PRIMARY KEY, eventId TEXT NOT NULL, appId TEXT NOT NULL, "
            "data TEXT NOT NULL, updatedAt TEXT NOT NULL)");
        QCOMPARE(tables[2][1].toString(),
            "CREATE TABLE platform_theme (appId TEXT PRIMARY KEY, data TEXT NOT NULL, updatedAt TEXT NOT NULL)");
    }

    void eventsComeNewestFirstWithUndatedLast()
    {
        QList<QJsonObject> events;
        // Start dates lie three days apart: e0 is on 1 January 2026 and e22, 66 days later, on 8
        // March. A higher number therefore means a newer event.
        for (int i = 0; i < 23; ++i)
            events.append(eventRecord(QStringLiteral("e%1").arg(i),
                QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC).addDays(i * 3).toString(Qt::ISODateWithMs)));
        events.append(eventRecord(QStringLiteral("undated-a")));
        events.append(eventRecord(QStringLiteral("undated-b")));
        // Saves the events in a mixed order, so that a load in insertion order would fail the
        // test. The fixed seed keeps a failure repeatable.
        std::shuffle(events.begin(), events.end(), std::mt19937(7));
        await(saveEvents(QStringLiteral("app"), events));

        const QList<QJsonObject> loaded = await(loadCachedEvents(QStringLiteral("app")));
        QCOMPARE(loaded.size(), 25);
        // With 23 dated events, index i must hold e(22 - i): index 0 is e22 and index 22 is e0.
        // The undated pair follows at 23 and 24, in either order.
        for (int i = 0; i < 23; ++i)
            QCOMPARE(loaded[i].value("id").toString(), QStringLiteral("e%1").arg(22 - i));
        QVERIFY(!loaded[23].contains("startDate"));
        QVERIFY(!loaded[24].contains("startDate"));
        // Shuffling has moved e5, so it is looked up by id. It loads at index 17, since 22 - 17 =
        // 5, and is compared as a whole object rather than by id alone.
        const auto original = std::find_if(
            events.cbegin(), events.cend(), [](const QJsonObject &e) { return e.value("id") == QLatin1String("e5"); });
        QCOMPARE(loaded[17], *original);
    }

    void appIdsAreKeptApart()
    {
        const QList<QJsonObject> first { eventRecord("a1"), eventRecord("a2") };
        const QList<QJsonObject> second { eventRecord("b1") };
        await(saveEvents(QStringLiteral("app-a"), first));
        await(saveEvents(QStringLiteral("app-b"), second));
        QCOMPARE(ids(await(loadCachedEvents(QStringLiteral("app-a")))).size(), 2);
        QCOMPARE(ids(await(loadCachedEvents(QStringLiteral("app-b")))), QStringList { "b1" });
        // An app id that was never saved gives an empty list, not an error.
        QVERIFY(await(loadCachedEvents(QStringLiteral("app-c"))).isEmpty());
    }

    void savingAgainReplacesTheRow()
    {
        QJsonObject record = eventRecord("e1", "2026-06-15T07:00:00.000Z");
        const QList<QJsonObject> firstSave { record };
        await(saveEvents(QStringLiteral("app"), firstSave));
        RawDb raw(dbPath());
        const QString firstTime = raw.rows("SELECT updatedAt FROM events")[0][0].toString();
        // The time is UTC with a fixed width and milliseconds. That makes plain text comparison
        // follow the order in time, which the last check of this test relies on.
        QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)").match(firstTime).hasMatch(),
            qPrintable(firstTime));

        // Moves the clock past the millisecond of the first save. Two saves within the same
        // millisecond would store equal texts and fail the strict comparison below.
        QTest::qWait(3);
        record.insert("name", "Renamed");
        const QList<QJsonObject> secondSave { record };
        await(saveEvents(QStringLiteral("app"), secondSave));
        const auto rows = raw.rows("SELECT data, updatedAt FROM events");
        QCOMPARE(rows.size(), 1);
        // QJsonObject keeps its keys sorted, so the compact text has id, name and startDate in
        // this order, whatever the order of insertion.
        QCOMPARE(rows[0][0].toString(), R"({"id":"e1","name":"Renamed","startDate":"2026-06-15T07:00:00.000Z"})");
        QVERIFY(rows[0][1].toString() > firstTime);
    }

    // The participant id alone is the primary key, so one participant has one row. Saving p1 under
    // event-b takes that row away from event-a, where p2 stays behind.
    void participantFollowsTheEventItWasLastSavedWith()
    {
        const QList<QJsonObject> list { participant("p1"), participant("p2") };
        const QList<QJsonObject> moved { participant("p1", "Grace") };
        await(saveParticipants(QStringLiteral("app"), QJsonValue("event-a"), list));
        await(saveParticipants(QStringLiteral("app"), QJsonValue("event-b"), moved));
        QCOMPARE(ids(await(loadCachedParticipants(QJsonValue("event-a")))), QStringList { "p2" });
        const QList<QJsonObject> b = await(loadCachedParticipants(QJsonValue("event-b")));
        // Compares the full record, so the new name Grace must have arrived along with the new
        // event.
        QCOMPARE(b, moved);
    }

    void emptyReads()
    {
        QVERIFY(await(loadCachedParticipants(QJsonValue("never"))).isEmpty());
        // A theme comes back as an optional. Nothing stored means an empty optional, which differs
        // from a stored empty object.
        QVERIFY(!await(loadCachedTheme(QStringLiteral("app"))));
        const QJsonObject theme { { "primaryColor", "#123456" },
            { "logo", QJsonObject { { "url", "https://x/l.png" } } } };
        await(saveTheme(QStringLiteral("app"), theme));
        QCOMPARE(await(loadCachedTheme(QStringLiteral("app"))), std::optional(theme));
        QVERIFY(!await(loadCachedTheme(QStringLiteral("other"))));
    }

    void clearCacheEmptiesEverythingAndSavesStillWork()
    {
        const QList<QJsonObject> events { eventRecord("e1") };
        const QList<QJsonObject> participants { participant("p1") };
        await(saveEvents(QStringLiteral("app"), events));
        await(saveParticipants(QStringLiteral("app"), QJsonValue("e1"), participants));
        await(saveTheme(QStringLiteral("app"), QJsonObject { { "a", 1 } }));
        await(clearCache());
        QVERIFY(await(loadCachedEvents(QStringLiteral("app"))).isEmpty());
        QVERIFY(await(loadCachedParticipants(QJsonValue("e1"))).isEmpty());
        QVERIFY(!await(loadCachedTheme(QStringLiteral("app"))));
        // Clearing removes the rows but leaves the file in place, and the save below works without
        // another openCache().
        QVERIFY(QFile::exists(dbPath()));

        await(saveEvents(QStringLiteral("app"), events));
        QCOMPARE(await(loadCachedEvents(QStringLiteral("app"))), events);
    }

    // JSON numbers are bound as doubles, and the TEXT columns turn them into text with a decimal
    // part: 7 becomes "7.0" and 42 becomes "42.0". Saving and loading must bind alike, or rows
    // saved under a numeric id would not be found again.
    void numbersAreBoundAsDoubles()
    {
        const QList<QJsonObject> list { participant(7) };
        await(saveParticipants(QStringLiteral("app"), QJsonValue(42), list));
        RawDb raw(dbPath());
        const auto rows = raw.rows("SELECT id, eventId, typeof(eventId) FROM participants");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toString(), "7.0");
        QCOMPARE(rows[0][1].toString(), "42.0");
        QCOMPARE(rows[0][2].toString(), "text");

        // The data column still holds the number 7 as JSON, so the loaded participant equals the
        // saved one although its key column reads "7.0".
        QCOMPARE(await(loadCachedParticipants(QJsonValue(42))), list);
        QCOMPARE(await(loadCachedParticipants(QJsonValue(42.0))), list);
        // The string "42" is bound as it stands and does not match the stored "42.0", whereas the
        // string "42.0" in the next check does.
        QVERIFY(await(loadCachedParticipants(QJsonValue("42"))).isEmpty());
        QCOMPARE(await(loadCachedParticipants(QJsonValue("42.0"))), list);
    }

    void failedSaveLeavesThePreviousCopyWhole_data()
    {
        // ROLLBACK undoes a whole surrounding transaction, ABORT and FAIL only the failing statement.
        QTest::addColumn<QString>("resolution");
        // The word is put into RAISE() in the triggers, so the whole test runs once per way of
        // failing.
        QTest::newRow("abort") << "ABORT";
        QTest::newRow("fail") << "FAIL";
        QTest::newRow("rollback") << "ROLLBACK";
    }

    // A list whose write fails partway (as on a full disk) leaves the copy saved before as it was:
    // no row of the failed save is kept, none of the earlier ones is lost or changed.
    void failedSaveLeavesThePreviousCopyWhole()
    {
        QFETCH(QString, resolution);
        QList<QJsonObject> previous;
        // Of these 200 rows, p0 to p149 come before the refused p150 in the next save. They would
        // read "After" if that save left a part of its work behind.
        for (int i = 0; i < 200; ++i)
            previous.append(participant(QStringLiteral("p%1").arg(i), QStringLiteral("Before")));
        await(saveParticipants(QStringLiteral("app"), QJsonValue("e1"), previous));
        {
            // The trigger is stored in the database file, so it outlives this connection and also
            // stops the cache's own inserts. The block closes RawDb before the cache writes again.
            RawDb raw(dbPath());
            QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON participants WHEN NEW.id = 'p150' "
                                            "BEGIN SELECT RAISE(%1, 'refused by test'); END")
                                 .arg(resolution)));
        }
        QList<QJsonObject> next;
        // Rows p200 to p299 would be new. The failure at p150 must therefore neither change old
        // rows nor add these.
        for (int i = 0; i < 300; ++i)
            next.append(participant(QStringLiteral("p%1").arg(i), QStringLiteral("After")));
        // With ROLLBACK, SQLite has already ended the transaction when the error is returned. The
        // caller must still see the trigger's message, not one about cleaning up afterwards.
        QCOMPARE(errorOf(saveParticipants(QStringLiteral("app"), QJsonValue("e1"), next)), "refused by test");
        QList<QJsonObject> stored = await(loadCachedParticipants(QJsonValue("e1")));
        // Puts both lists in the same order before comparing, as the load order of participants is
        // not part of this test. The order is by text, so p10 comes before p2, which is fine when
        // both sides use it.
        const auto byId = [](const QJsonObject &a, const QJsonObject &b) {
            return a.value("id").toString() < b.value("id").toString();
        };
        std::sort(stored.begin(), stored.end(), byId);
        std::sort(previous.begin(), previous.end(), byId);
        QCOMPARE(stored, previous);

        // The same for events, and a later save goes through.
        const QList<QJsonObject> events { eventRecord("e1"), eventRecord("e2") };
        await(saveEvents(QStringLiteral("app"), events));
        {
            RawDb raw(dbPath());
            QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER refuseEvent BEFORE INSERT ON events WHEN NEW.id = 'bad' "
                                            "BEGIN SELECT RAISE(%1, 'refused by test'); END")
                                 .arg(resolution)));
        }
        // The bad event stands in the middle: e3 is accepted first and has to be undone, and e4
        // comes after the failure.
        const QList<QJsonObject> failing { eventRecord("e3"), eventRecord("bad"), eventRecord("e4") };
        QCOMPARE(errorOf(saveEvents(QStringLiteral("app"), failing)), "refused by test");
        QStringList stored2 = ids(await(loadCachedEvents(QStringLiteral("app"))));
        stored2.sort();
        QCOMPARE(stored2, QStringList({ "e1", "e2" }));
        const QList<QJsonObject> fine { eventRecord("e5") };
        await(saveEvents(QStringLiteral("app"), fine));
        // The trigger is still there but lets e5 pass. The count is e1, e2 and e5, which shows
        // that the failed save left no open transaction in the way.
        QCOMPARE(await(loadCachedEvents(QStringLiteral("app"))).size(), 3);
    }

    void clearFailureStopsAtTheFailingTable()
    {
        const QList<QJsonObject> events { eventRecord("e1") };
        await(saveEvents(QStringLiteral("app"), events));
        await(saveTheme(QStringLiteral("app"), QJsonObject { { "a", 1 } }));
        {
            RawDb raw(dbPath());
            // With one table gone, clearing must fail with an error that names it. Events and
            // theme are both still stored afterwards, so a failed clear has not emptied them.
            QVERIFY(raw.exec("DROP TABLE participants"));
        }
        QVERIFY(errorOf(clearCache()).contains("participants"));
        QCOMPARE(ids(await(loadCachedEvents(QStringLiteral("app")))), QStringList { "e1" });
        QVERIFY(await(loadCachedTheme(QStringLiteral("app"))));
    }

    void dataThatIsNotJsonFailsTheRead()
    {
        const QList<QJsonObject> list { participant("p1"), participant("p2") };
        await(saveParticipants(QStringLiteral("app"), QJsonValue("e1"), list));
        await(saveTheme(QStringLiteral("app"), QJsonObject { { "a", 1 } }));
        {
            RawDb raw(dbPath());
            // Spoils one of two rows. The read must throw instead of returning the intact p1
            // alone, since a shortened list would look like a complete one.
            QVERIFY(raw.exec("UPDATE participants SET data = 'not json' WHERE id = 'p2'"));
            // JSON that breaks off halfway, as opposed to text that was never JSON.
            QVERIFY(raw.exec("UPDATE platform_theme SET data = '{\"a\": '"));
        }
        try {
            await(loadCachedParticipants(QJsonValue("e1")));
            QFAIL("the read must fail as a whole");
        } catch (const Error &error) {
            QVERIFY2(error.message().contains("not valid JSON"), qPrintable(error.message()));
        }
        QVERIFY_THROWS_EXCEPTION(Error, await(loadCachedTheme(QStringLiteral("app"))));
    }

    void damagedFileIsMovedAsideForAFreshCache_data()
    {
        QTest::addColumn<bool>("wholeFile");
        QTest::newRow("corrupt pages") << false;
        QTest::newRow("not a database at all") << true;
    }

    // Found at open: the damaged file is kept beside as lumbra.db.damaged-<time> with one console
    // line, and a fresh, empty cache takes its place and works.
    void damagedFileIsMovedAsideForAFreshCache()
    {
        QFETCH(bool, wholeFile);
        // SQLite creates a missing file but not a missing folder, and a fresh home has no config
        // folder yet.
        QDir().mkpath(m_home->configDir());
        {
            RawDb raw(dbPath());
            QVERIFY(raw.exec("CREATE TABLE participants (id TEXT PRIMARY KEY, eventId TEXT NOT NULL, appId TEXT NOT "
                             "NULL, data TEXT NOT NULL, updatedAt TEXT NOT NULL)"));
            // The recursive query counts i from 1 to 2000 and inserts one participant for each
            // value. hex(randomblob(40)) adds 80 characters to each, which makes the table large
            // enough to have pages in its middle.
            QVERIFY(raw.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                             "INSERT INTO participants SELECT 'p' || i, 'e1', 'app', "
                             "'{\"id\":\"p' || i || '\",\"firstName\":\"' || hex(randomblob(40)) || '\"}', "
                             "'now' FROM n"));
        }
        QFile file(dbPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        // Makes sure that the offsets overwritten below lie inside the file. The last is 25 * 4096
        // = 102400, well under the required 163840 bytes.
        QVERIFY(size > 40 * 4096);
        if (wholeFile) {
            // Emptied first so that nothing of the old database remains behind the new text. The
            // file then lacks the header by which SQLite knows its own files.
            file.resize(0);
            file.write(QByteArray("this is certainly not an SQLite database file ").repeated(200));
        } else {
            // Pages in the middle of the table's tree, the header left alone.
            std::mt19937 random(11);
            // Offsets count from zero in steps of 4096 bytes, so 17 starts at byte 69632. Since
            // the header stays valid, the damage does not show until the content itself is
            // checked.
            for (const qint64 page : { 10, 17, 25 }) {
                QByteArray garbage(4096, Qt::Uninitialized);
                for (char &byte : garbage)
                    byte = char(random());
                file.seek(page * 4096);
                file.write(garbage);
            }
        }
        file.close();
        // Read after close(), when the changes have reached the file. These bytes are compared
        // with the file moved aside.
        const QByteArray damaged = [&] {
            QFile in(dbPath());
            in.open(QIODevice::ReadOnly);
            return in.readAll();
        }();

        QStringList warnings;
        {
            // Captures the console during the open alone. The texts are copied out before the
            // block ends because the log goes with it.
            ConsoleLog console;
            await(openCache());
            warnings = console.texts(QtWarningMsg);
        }
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith("The offline cache was damaged and has been moved aside to "),
            qPrintable(warnings.first()));
        const QStringList aside = QDir(m_home->configDir()).entryList({ "lumbra.db.damaged-*" }, QDir::Files);
        QCOMPARE(aside.size(), 1);
        // The time is in UTC without separators, as in 20260615T073105Z: eight digits, T, six
        // digits, Z.
        QVERIFY2(QRegularExpression(R"(^lumbra\.db\.damaged-\d{8}T\d{6}Z$)").match(aside.first()).hasMatch(),
            qPrintable(aside.first()));
        QVERIFY(warnings.first().contains(aside.first()));
        QFile kept(QDir(m_home->configDir()).filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The kept file must match byte for byte, so it is moved as it was, with no attempt at
        // repair.
        QCOMPARE(kept.readAll(), damaged);

        // The damaged file held participants of e1, so an empty result shows that the cache now
        // reads the new file.
        QVERIFY(await(loadCachedParticipants(QJsonValue("e1"))).isEmpty());
        const QList<QJsonObject> list { participant("p1") };
        await(saveParticipants(QStringLiteral("app"), QJsonValue("e1"), list));
        QCOMPARE(await(loadCachedParticipants(QJsonValue("e1"))), list);
    }

    // Names and e-mail addresses: the database and its -wal and -shm files are the owner's alone,
    // also when an earlier version left the database readable by everyone.
    void filesAreReadableByTheOwnerOnly_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new") << false;
        QTest::newRow("left 0644 before") << true;
    }

    void filesAreReadableByTheOwnerOnly()
    {
        QFETCH(bool, existing);
        // Under this umask a file created with the usual 0666 ends up as 0644. The 0600 expected
        // below must then come from the cache itself and not from a strict umask in the
        // environment.
        const mode_t previous = umask(022);
        // The umask belongs to the whole process, and a failing QVERIFY returns early. The guard
        // restores it on that path too.
        const auto restore = qScopeGuard([previous] { umask(previous); });
        if (existing) {
            QDir().mkpath(m_home->configDir());
            RawDb raw(dbPath());
            QVERIFY(raw.exec("CREATE TABLE events (id TEXT PRIMARY KEY, appId TEXT NOT NULL, data TEXT NOT NULL, "
                             "updatedAt TEXT NOT NULL)"));
            // Checks the starting point: the file really is readable by others before the cache
            // opens it.
            QCOMPARE(QFile::permissions(dbPath()) & QFile::ReadOther, QFile::ReadOther);
        }
        const QList<QJsonObject> list { participant("p1") };
        await(saveParticipants(QStringLiteral("app"), QJsonValue("e1"), list));
        // SQLite keeps the -wal and -shm files while a connection in WAL mode is open, so they are
        // checked right after the save, with the cache still in use.
        for (const char *suffix : { "", "-wal", "-shm" }) {
            const QString path = dbPath() + suffix;
            QVERIFY2(QFile::exists(path), qPrintable(path));
            struct stat info { };
            QCOMPARE(stat(QFile::encodeName(path).constData(), &info), 0);
            // The mask drops the file type from st_mode but keeps the setuid, setgid and sticky
            // bits, so those must be unset as well.
            QCOMPARE(info.st_mode & 07777, mode_t(0600));
        }
    }

    void readOnlyFileStaysReadable()
    {
        QDir().mkpath(m_home->configDir());
        {
            // All three tables are made in advance because opening cannot add a missing one to a
            // read-only file.
            RawDb raw(dbPath());
            QVERIFY(raw.exec("CREATE TABLE events (id TEXT PRIMARY KEY, appId TEXT NOT NULL, data TEXT NOT NULL, "
                             "updatedAt TEXT NOT NULL)"));
            QVERIFY(raw.exec("CREATE TABLE participants (id TEXT PRIMARY KEY, eventId TEXT NOT NULL, appId TEXT NOT "
                             "NULL, data TEXT NOT NULL, updatedAt TEXT NOT NULL)"));
            QVERIFY(raw.exec("CREATE TABLE platform_theme (appId TEXT PRIMARY KEY, data TEXT NOT NULL, updatedAt TEXT "
                             "NOT NULL)"));
            QVERIFY(raw.exec(R"(INSERT INTO events VALUES ('e1', 'app', '{"id":"e1"}', 'now'))"));
        }
        // Permissions do not hold the superuser back; the immutable attribute does.
        QVERIFY(QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const bool immutable = geteuid() == 0;
        // A result other than 0 covers both a chattr that is missing and a file system that
        // refuses. The test is then skipped, as root could write to the file regardless.
        if (immutable && QProcess::execute("chattr", { "+i", dbPath() }) != 0)
            QSKIP("the file system cannot make a file immutable");
        // Takes the attribute off again however the test ends. Not even root can delete an
        // immutable file, so the temporary home could not be removed otherwise.
        const auto release = qScopeGuard([&] {
            if (immutable)
                QProcess::execute("chattr", { "-i", dbPath() });
        });

        await(openCache());
        QCOMPARE(ids(await(loadCachedEvents(QStringLiteral("app")))), QStringList { "e1" });
        const QString message = errorOf(saveEvents(QStringLiteral("app"), { eventRecord("e2") }));
        // Opening and loading work, and the save alone reports SQLite's error about a readonly
        // database.
        QVERIFY2(message.contains("readonly"), qPrintable(message));
    }

    void unwritableDirectoryGivesAnError()
    {
        // A plain file stands where the config folder's parent should be. No folder can be created
        // beneath it, not even by root, whom mere permissions would not stop.
        QFile blocker(m_home->path() + "/blocked");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_home->setEnv("XDG_CONFIG_HOME", (m_home->path() + "/blocked").toUtf8());
        // Checks that opening fails, but not the wording, which may depend on the system.
        QVERIFY(errorOf(openCache()) != lumbra::test::completed);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include that follows is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCacheDatabase)
#include "tst_cachedatabase.moc"
