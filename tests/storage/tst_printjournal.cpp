/*
 * Tests PrintJournal, which keeps a record of each print and a scan memory per platform and event
 * in an SQLite file of its own. A record is written once as pending and again under the same id
 * when it is done, and reads return the newest first. Tests that need a restart destroy one
 * PrintJournal and open another on the same path. The last ones check that an unusable file costs
 * one warning and no exception, and that remove() makes the journal usable again.
 */
#include "storage/printjournal.h"
#include "support/async.h"
#include "support/temphome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>
#include <vector>

using lumbra::storage::JournalPrinterTry;
using lumbra::storage::JournalRecord;
using lumbra::storage::PrintJournal;
using lumbra::storage::PrintOutcome;
using lumbra::storage::PrintSource;
using lumbra::test::await;

namespace {

// Fills in a scan record for the platform "demo-app". The id comes from newJournalRecord(), and
// tests that write several records rely on getting a different one per call. The outcome is left
// at its starting value, which is pending.
JournalRecord record(const QString &name, qint64 timeMs, const QString &eventId = QStringLiteral("1001"))
{
    JournalRecord made = lumbra::storage::newJournalRecord();
    made.timeMs = timeMs;
    made.appId = QStringLiteral("demo-app");
    made.eventId = eventId;
    made.ticketId = QStringLiteral("t-") + name;
    made.participantId = QStringLiteral("p-") + name;
    made.name = name;
    made.source = PrintSource::Scan;
    return made;
}

// Collects the console warnings while it lives.
class Warnings {
public:
    Warnings() : m_previous(qInstallMessageHandler(&Warnings::handle)) { current() = this; }
    ~Warnings()
    {
        // The old handler goes back in before the pointer is cleared. handle() still checks the
        // pointer, since it is also null for a moment during construction.
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QStringList texts;

private:
    // Returns a reference to the pointer, so the constructor and destructor can assign through it.
    static Warnings *&current()
    {
        static Warnings *log = nullptr;
        return log;
    }
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (current() && type >= QtWarningMsg)
            current()->texts.append(text);
    }
    QtMessageHandler m_previous;
};

} // namespace

class TestPrintJournal : public QObject {
    Q_OBJECT

    std::unique_ptr<lumbra::test::TempHome> m_home;

    // Must agree with PrintJournal::defaultPath(), which the first test checks.
    QString journalPath() const { return m_home->configDir() + QStringLiteral("/journal.db"); }

private Q_SLOTS:
    void init() { m_home = std::make_unique<lumbra::test::TempHome>(); }
    void cleanup() { m_home.reset(); }

    void liesBesideTheCache() { QCOMPARE(PrintJournal::defaultPath(), journalPath()); }

    // The journal holds names: its files are the owner's alone, as the cache's are.
    void readableByItsOwnerOnly()
    {
        PrintJournal journal(journalPath());
        await(journal.write(record(QStringLiteral("Ada"), 1000)));
        // Checked while the journal is open, because SQLite normally deletes the -wal file when
        // the last connection closes.
        for (const QString &suffix : { QString(), QStringLiteral("-wal") }) {
            const QFileInfo file(journalPath() + suffix);
            QVERIFY2(file.exists(), qPrintable(file.filePath()));
            // No bit for group or others may be set. The owner's own bits are not compared here.
            QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                QFile::Permissions());
        }
    }

    // A pending record and its completion are one record; events and platforms are kept apart;
    // the newest comes first.
    void writesAndReadsBack()
    {
        PrintJournal journal(journalPath());
        QSignalSpy recorded(&journal, &PrintJournal::recorded);
        JournalRecord first = record(QStringLiteral("Ada"), 1000);
        // A custom badge has no ticket. Resetting the optional lets the comparison below show that
        // a missing ticket id also reads back as missing.
        first.ticketId.reset();
        first.source = PrintSource::Custom;
        // One part is left empty and another contains a comma and quotes, to show that the stored
        // form keeps both.
        first.custom = { QStringLiteral("Ada"), QStringLiteral("Lovelace"), {}, QStringLiteral("Analytical, \"Ltd\"") };
        await(journal.write(first));
        first.outcome = PrintOutcome::Sent;
        first.tries = { { "Door 1", "qz", "failed", "Printer jammed" }, { "Door 2", "cups", "sent", {} } };
        first.printedOn = { QStringLiteral("Door 2") };
        first.endedMs = 1500;
        // Has the same id as the first write, so it replaces the pending row instead of adding
        // one.
        await(journal.write(first));
        JournalRecord second = record(QStringLiteral("Grace"), 2000);
        second.outcome = PrintOutcome::Failed;
        second.error = QStringLiteral("Could not open the viewer");
        await(journal.write(second));
        await(journal.write(record(QStringLiteral("Other event"), 3000, QStringLiteral("1002"))));
        JournalRecord otherPlatform = record(QStringLiteral("Other platform"), 4000);
        otherPlatform.appId = QStringLiteral("elsewhere");
        await(journal.write(otherPlatform));

        // Five writes give five signals, although the first two concern one record. Index 1 is
        // thus the completed version of Ada's record.
        QCOMPARE(recorded.size(), 5);
        QCOMPARE(recorded.at(1).at(0).value<JournalRecord>(), first);
        const QList<JournalRecord> records = await(journal.eventRecords("demo-app", "1001"));
        // The completed Ada and Grace remain. The other two records differ in event or platform
        // and must not show up.
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0), second);
        QCOMPARE(records.at(1), first);
        QVERIFY(journal.isAvailable());
    }

    // Scan-to-print's memory: one per platform and event, the last write standing, and kept when
    // the journal is opened again.
    void scanMemory()
    {
        {
            PrintJournal journal(journalPath());
            QCOMPARE(await(journal.scanMemory("demo-app", "1001")), std::nullopt);
            await(journal.writeScanMemory({ "demo-app", "1001", true, "2026-06-15T10:00:07.000Z", 5000 }));
            // Same platform and event as before, so this replaces the memory. The block then
            // closes the journal, and the checks below read from the file.
            await(journal.writeScanMemory({ "demo-app", "1001", true, "2026-06-15T10:00:09.000Z", 9000 }));
            await(journal.writeScanMemory({ "demo-app", "1002", false, QString(), 0 }));
        }
        PrintJournal journal(journalPath());
        const lumbra::storage::ScanMemory expected { "demo-app", "1001", true, "2026-06-15T10:00:09.000Z", 9000 };
        QCOMPARE(await(journal.scanMemory("demo-app", "1001")), expected);
        // Switched off is a stored state of its own and differs from having no memory, which gives
        // nullopt.
        QCOMPARE(await(journal.scanMemory("demo-app", "1002"))->switchedOn, false);
        QCOMPARE(await(journal.scanMemory("elsewhere", "1001")), std::nullopt);
    }

    // Writes started one after the other without waiting land in that order: a completion never
    // overtakes its pending record.
    void writesKeepTheirOrder()
    {
        PrintJournal journal(journalPath());
        // Holds the 400 unfinished tasks, as awaiting them one at a time would hide a wrong order.
        std::vector<QCoro::Task<>> writes;
        QList<JournalRecord> expected;
        for (int i = 0; i < 200; ++i) {
            JournalRecord made = record(QString::number(i), 10000 + i);
            writes.push_back(journal.write(made));
            made.outcome = i % 2 ? PrintOutcome::Sent : PrintOutcome::Viewer;
            made.endedMs = 20000 + i;
            // Started while the pending write of the same id may still be under way. If it landed
            // first, the pending version would overwrite the outcome and the comparison at the end
            // would fail.
            writes.push_back(journal.write(made));
            // Times rise with i and reads are newest first, so the expected list is built back to
            // front.
            expected.prepend(made);
        }
        for (QCoro::Task<> &write : writes)
            await(std::move(write));
        QCOMPARE(await(journal.eventRecords("demo-app", "1001")), expected);
    }

    // A journal written before custom badges were kept: its records read back, and new ones keep
    // their custom badge.
    void journalWithoutCustomColumnIsRead()
    {
        QVERIFY(QDir().mkpath(m_home->configDir()));
        {
            // The block ends the database handle and the query before removeDatabase(), which must
            // not be called while they exist.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
            db.setDatabaseName(journalPath());
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral(
                "CREATE TABLE prints (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
                "time INTEGER NOT NULL, appId TEXT, eventId TEXT, ticketId TEXT, participantId TEXT, name TEXT, "
                "source TEXT NOT NULL, copies INTEGER NOT NULL, outcome TEXT NOT NULL, tries TEXT, printedOn TEXT, "
                "error TEXT, endedAt INTEGER NOT NULL)")));
            // The source is "custom" but there is no column for the badge's parts. The record must
            // read back with its name and an empty custom field.
            QVERIFY(query.exec(QStringLiteral(
                "INSERT INTO prints (id, time, appId, eventId, participantId, name, source, copies, outcome, "
                "printedOn, endedAt) VALUES ('old', 1000, 'demo-app', '1001', 'manual-1', 'Ada Lovelace', 'custom', "
                "1, 'sent', 'Door 1', 1200)")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("old"));

        PrintJournal journal(journalPath());
        JournalRecord fresh = record(QStringLiteral("Grace"), 2000);
        fresh.ticketId.reset();
        fresh.source = PrintSource::Reprint;
        fresh.custom = { QStringLiteral("Grace"), QStringLiteral("Hopper"), QStringLiteral("Rear admiral"), {} };
        await(journal.write(fresh));
        const QList<JournalRecord> records = await(journal.eventRecords("demo-app", "1001"));
        QCOMPARE(records.size(), 2);
        // The new record keeps its custom badge, so the journal must have added the missing column
        // to the old table.
        QCOMPARE(records.at(0), fresh);
        QCOMPARE(records.at(1).name, QStringLiteral("Ada Lovelace"));
        QCOMPARE(records.at(1).printedOn, QStringList { QStringLiteral("Door 1") });
        QVERIFY(!records.at(1).custom);
        QVERIFY(journal.isAvailable());
    }

    // What the last run left pending may or may not have printed: it reads as unknown.
    void pendingFromTheLastRunIsUnknown()
    {
        const JournalRecord left = record(QStringLiteral("Ada"), 1000);
        {
            PrintJournal journal(journalPath());
            // Left pending when this journal is destroyed, which stands for a program that ended
            // in the middle of a print.
            await(journal.write(left));
        }
        PrintJournal journal(journalPath());
        const QList<JournalRecord> records = await(journal.eventRecords("demo-app", "1001"));
        QCOMPARE(records.size(), 1);
        // The change to unknown happens on reopening, as nothing has been written in between.
        QCOMPARE(records.first().outcome, PrintOutcome::Unknown);
        QCOMPARE(records.first().name, left.name);
    }

    void unusableJournal_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("damaged file") << "damaged";
        QTest::newRow("a folder in its place") << "folder";
        QTest::newRow("unwritable folder") << "unwritable";
    }

    // One warning, then unavailable: later writes and reads are dropped quietly and never throw.
    void unusableJournal()
    {
        QFETCH(QString, kind);
        QString path = journalPath();
        if (kind == QLatin1String("damaged")) {
            QVERIFY(QDir().mkpath(m_home->configDir()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Text without SQLite's header, so the file is not recognised as a database. It is
            // closed, and so written out, at the end of this branch.
            file.write(QByteArray(8192, 'x'));
        } else if (kind == QLatin1String("folder")) {
            // Creates a folder at the very path of the database file.
            QVERIFY(QDir().mkpath(path));
        } else {
            // Not even root may create files here.
            path = QStringLiteral("/proc/lumbra-journal/journal.db");
        }
        PrintJournal journal(path);
        QSignalSpy unavailable(&journal, &PrintJournal::becameUnavailable);
        QSignalSpy recorded(&journal, &PrintJournal::recorded);
        Warnings warnings;
        // Three failing writes show that the trouble is reported once and not per write.
        for (int i = 0; i < 3; ++i)
            await(journal.write(record(QString::number(i), 1000 + i)));
        QVERIFY(await(journal.eventRecords("demo-app", "1001")).isEmpty());
        QVERIFY(!journal.isAvailable());
        QCOMPARE(unavailable.size(), 1);
        // The signal comes for dropped writes too, so listeners still learn of prints that are not
        // stored.
        QCOMPARE(recorded.size(), 3);
        QCOMPARE(warnings.texts.size(), 1);
        QVERIFY2(warnings.texts.first().startsWith("The print journal is unavailable; badges print without it:"),
            qPrintable(warnings.texts.first()));
    }

    // Deleting takes the file and its log; the next write starts afresh, also after damage.
    void removeStartsAfresh()
    {
        QVERIFY(QDir().mkpath(m_home->configDir()));
        QFile damaged(journalPath());
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(8192, 'x'));
        // Closing writes the bytes out before the journal opens the file.
        damaged.close();
        PrintJournal journal(journalPath());
        {
            // Swallows the warning that the damaged file is bound to cause.
            Warnings quiet;
            await(journal.write(record(QStringLiteral("lost"), 1000)));
        }
        QVERIFY(!journal.isAvailable());
        await(journal.remove());
        QVERIFY(!QFile::exists(journalPath()));
        // remove() also lifts the unavailable state. Without that, the write below would be
        // dropped like the one before.
        QVERIFY(journal.isAvailable());

        const JournalRecord kept = record(QStringLiteral("Ada"), 2000);
        await(journal.write(kept));
        QVERIFY(QFile::exists(journalPath() + QStringLiteral("-wal")));
        // The record named "lost" is gone for good; dropped writes are not kept for later.
        QCOMPARE(await(journal.eventRecords("demo-app", "1001")), QList<JournalRecord> { kept });
        await(journal.remove());
        for (const char *suffix : { "", "-wal", "-shm" })
            QVERIFY(!QFile::exists(journalPath() + QLatin1String(suffix)));
        // Reading right after remove() gives an empty list instead of an error about the deleted
        // file.
        QVERIFY(await(journal.eventRecords("demo-app", "1001")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPrintJournal)
#include "tst_printjournal.moc"
