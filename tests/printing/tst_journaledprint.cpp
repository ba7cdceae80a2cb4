#include "consolelog.h"

#include "native/error.h"
#include "printing/journaledprint.h"
#include "printing/qzclient.h"
#include "support/async.h"
#include "support/printfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using namespace lumbra;
using lumbra::storage::JournalPrinterTry;
using lumbra::storage::JournalRecord;
using lumbra::storage::PrintJournal;
using lumbra::storage::PrintOutcome;
using lumbra::storage::PrintSource;
using lumbra::test::await;
using nlohmann::ordered_json;

namespace {

const QString pdf = QStringLiteral("JVBERi0xLjQKJcfsj6IK");

// Leaves id, times, outcome and tries alone, since printJournaled has to fill them in. The name
// also goes into ticketId and participantId, so drafts with different names differ there too.
JournalRecord draft(const QString &name, PrintSource source = PrintSource::List)
{
    JournalRecord record;
    record.appId = QStringLiteral("demo-app");
    record.eventId = QStringLiteral("1001");
    record.ticketId = QStringLiteral("t-") + name;
    record.participantId = QStringLiteral("p-") + name;
    record.name = name;
    record.source = source;
    return record;
}

// The two copies let a test see that the number was carried from the settings into the record.
badge::PrinterSettings printers(const QStringList &names)
{
    badge::PrinterSettings settings;
    settings.printerNames = names;
    settings.labelWidth = 62;
    settings.labelHeight = 100;
    settings.copies = 2;
    return settings;
}

// The lambda captures nothing, so the coroutine it starts does not depend on the closure object
// being alive when it resumes.
printing::PdfMaker madePdf()
{
    return []() -> QCoro::Task<QString> { co_return pdf; };
}

// The names of the records in the journal file, read past the program's own connection.
QStringList namesInFile(const QString &path, const QString &outcome)
{
    QStringList names;
    {
        // The connection and its query live in this inner block because Qt wants no handle left on
        // a connection when removeDatabase() is called; with db still in scope the removal would
        // warn.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        // A failed open leaves the list empty, which the caller sees as a missing name.
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT name FROM prints WHERE outcome = ?"));
            query.addBindValue(outcome);
            query.exec();
            while (query.next())
                names.append(query.value(0).toString());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return names;
}

} // namespace

class TestJournaledPrint : public QObject, lumbra::test::PrintFixture {
    Q_OBJECT

    std::unique_ptr<printing::QzClient> m_client;
    // Built on *m_client, so it is declared after the client and destroyed before it.
    std::unique_ptr<printing::PrintDispatcher> m_dispatcher;
    std::unique_ptr<PrintJournal> m_journal;

    printing::QzConfig config() const
    {
        printing::QzConfig config;
        config.hostNames = { QStringLiteral("localhost") };
        config.ports = { m_qz->port() };
        config.certificatePath = m_keys.certificatePath;
        config.signingKeyPath = m_keys.keyPath;
        config.retryDelay = 10ms;
        return config;
    }

    QString journalPath() const { return m_home->configDir() + QStringLiteral("/journal.db"); }

    // Blocks until the coroutine is done. The parameters belong to this function, so they outlive
    // the wait even where the coroutine refers to them.
    JournalRecord print(
        JournalRecord record, const badge::PrinterSettings &settings, printing::PdfMaker make = madePdf())
    {
        return await(printing::printJournaled(record, make, settings, *m_journal, *m_dispatcher));
    }

private Q_SLOTS:
    void initTestCase() { makeKeys(); }

    void init()
    {
        startStandIns();
        m_qz->setPrinters(ordered_json::array({ "A", "B" }));
        m_client = std::make_unique<printing::QzClient>(config());
        m_dispatcher = std::make_unique<printing::PrintDispatcher>(*m_client);
        m_journal = std::make_unique<PrintJournal>(journalPath());
    }

    void cleanup()
    {
        m_journal.reset();
        m_dispatcher.reset();
        m_client.reset();
        stopStandIns();
    }

    // Every printer tried is recorded, and the one that took the job; the pending record is on disk
    // before the printer sees the badge.
    void sentRecordsEveryPrinterTried()
    {
        m_qz->failPrinter(QStringLiteral("A"), QStringLiteral("Out of labels"));
        QStringList pendingAtFrame;
        // Reads the file while the job is still under way. Each signal overwrites the list, so the
        // value compared later is that of the last one.
        connect(m_qz.get(), &test::QzStandIn::printReceived, this,
            [&] { pendingAtFrame = namesInFile(journalPath(), QStringLiteral("pending")); });
        const JournalRecord done = print(draft(QStringLiteral("Ada Lovelace")), printers({ "A", "B" }));
        QCOMPARE(pendingAtFrame, QStringList { QStringLiteral("Ada Lovelace") });

        QCOMPARE(done.outcome, PrintOutcome::Sent);
        QCOMPARE(done.printedOn, QStringList { QStringLiteral("B") });
        // A refuses, so B's success comes second; the tries keep the order in which they were
        // made.
        QCOMPARE(done.tries,
            (QList<JournalPrinterTry> { { "A", "qz", "failed", "Out of labels" }, { "B", "qz", "sent", {} } }));
        QCOMPARE(done.copies, 2);
        QVERIFY(done.endedMs >= done.timeMs && done.timeMs > 0);
        QVERIFY(!done.id.isEmpty());
        // The journal must give back a record equal to the returned one, and no second record for
        // the event.
        QCOMPARE(await(m_journal->eventRecords("demo-app", "1001")), QList<JournalRecord> { done });
    }

    // The error column is a prefix, because the opener's failure text goes on after the colon.
    void outcomes_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("renderFails");
        QTest::addColumn<bool>("viewerMissing");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("error");
        QTest::newRow("every printer refusing: the viewer")
            << QStringList { "A", "B" } << false << false << int(PrintOutcome::Viewer) << QString();
        QTest::newRow("no printer: the viewer")
            << QStringList {} << false << false << int(PrintOutcome::Viewer) << QString();
        QTest::newRow("the render failing")
            << QStringList { "A" } << true << false << int(PrintOutcome::Failed) << QStringLiteral("No fonts");
        QTest::newRow("the viewer failing") << QStringList {} << false << true << int(PrintOutcome::Failed)
                                            << QStringLiteral("Failed to open PDF viewer: ");
        // The printers tried before the viewer stay in the record.
        QTest::newRow("every printer refusing, then the viewer failing") << QStringList { "A",
            "B" } << false << true << int(PrintOutcome::Failed) << QStringLiteral("Failed to open PDF viewer: ");
    }

    void outcomes()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, renderFails);
        QFETCH(bool, viewerMissing);
        QFETCH(int, outcome);
        QFETCH(QString, error);
        // Both printers refuse in each row, so the end depends on the list of names and on what
        // else is broken.
        m_qz->failPrinter(QStringLiteral("A"), QStringLiteral("Out of labels"));
        m_qz->failPrinter(QStringLiteral("B"), QStringLiteral("Cover open"));
        if (viewerMissing)
            m_programs->removeFromPath({ QStringLiteral("xdg-open") });
        printing::PdfMaker make = madePdf();
        // The exception leaves through the awaited task and must end up in the record instead of
        // reaching the test.
        if (renderFails)
            make = []() -> QCoro::Task<QString> { throw Error(QStringLiteral("No fonts")); };
        ConsoleLog console;
        const JournalRecord done = print(draft(QStringLiteral("Grace Hopper")), printers(names), make);
        QCOMPARE(int(done.outcome), outcome);
        QVERIFY2(done.error.startsWith(error), qPrintable(done.error));
        QVERIFY(done.printedOn.isEmpty());
        // Rendering comes before the first printer, so its failure leaves no tries; otherwise
        // there is one for each name.
        QCOMPARE(done.tries.size(), renderFails ? 0 : names.size());
        for (qsizetype i = 0; i < done.tries.size(); ++i)
            QCOMPARE(done.tries.at(i),
                (JournalPrinterTry { names.at(i), "qz", "failed", i == 0 ? "Out of labels" : "Cover open" }));
        QCOMPARE(console.texts(QtWarningMsg).filter(QStringLiteral("Print failed:")).size(),
            done.outcome == PrintOutcome::Failed ? 1 : 0);
        // The raw frames are searched too, because a refused job would not be among the accepted
        // ones.
        if (renderFails)
            QVERIFY(m_qz->acceptedJobs().isEmpty() && m_qz->frameTexts().filter("\"print\"").isEmpty());
        QCOMPARE(await(m_journal->eventRecords("demo-app", "1001")), QList<JournalRecord> { done });
    }

    // A journal that cannot be written never stops the badge.
    void damagedJournalStillPrints()
    {
        // Lets go of the journal file before it is overwritten below.
        m_journal.reset();
        QVERIFY(QDir().mkpath(m_home->configDir()));
        QFile damaged(journalPath());
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // Bytes of 0x7f lack the header SQLite looks for, so the file cannot be opened as a
        // database.
        damaged.write(QByteArray(4096, '\x7f'));
        damaged.close();
        m_journal = std::make_unique<PrintJournal>(journalPath());
        ConsoleLog console;
        for (const QString &name : { QStringLiteral("Ada"), QStringLiteral("Grace") })
            QCOMPARE(print(draft(name), printers({ "B" })).outcome, PrintOutcome::Sent);
        QCOMPARE(m_qz->acceptedJobs().size(), 2);
        QVERIFY(!m_journal->isAvailable());
        // Two badges were printed, yet the warning may appear just once.
        QCOMPARE(console.texts(QtWarningMsg).filter(QStringLiteral("print journal is unavailable")).size(), 1);
    }

    // A program printing a burst, killed again and again right after a badge reached the printer:
    // every badge that reached it is in the journal, and the journal stays readable.
    void survivesKillsDuringABurst()
    {
        m_journal.reset();
        QSet<int> framed;
        QProcess *running = nullptr;
        int killAfter = 0;
        connect(m_qz.get(), &test::QzStandIn::frameReceived, this, [&](const QString &frame) {
            // With exceptions off, a frame that is not JSON gives a discarded value, which the
            // object check below turns away.
            const ordered_json message = ordered_json::parse(frame.toStdString(), nullptr, false);
            if (!message.is_object() || message.value("call", std::string()) != "print")
                return;
            const QString data = QString::fromStdString(message["params"]["data"][0]["data"].get<std::string>());
            // The number is what follows the first space of the decoded payload: "x 105" gives
            // 105. Journal names are cut the same way below, so the two sets can be compared.
            framed.insert(QString::fromLatin1(QByteArray::fromBase64(data.toLatin1())).section(' ', 1).toInt());
            // The count passes zero once per round, so later frames do not kill again; with no
            // process running it is not touched.
            if (running && --killAfter == 0)
                running->kill();
        });
        constexpr int ROUNDS = 6;
        constexpr int BURST = 30;
        for (int round = 0; round < ROUNDS; ++round) {
            QProcess burst;
            burst.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The upper bound is exclusive, so the kill falls on badge 1 to 24 of a burst of 30,
            // before the program can finish.
            killAfter = int(QRandomGenerator::global()->bounded(1, BURST - 5));
            running = &burst;
            // Round times 100 against a burst of 30 leaves room for numbers that do not collide
            // between rounds.
            burst.start(QStringLiteral(JOURNAL_BURST),
                { QString::number(m_qz->port()), m_keys.certificatePath, m_keys.keyPath, journalPath(),
                    QString::number(round * 100), QString::number(BURST) });
            QVERIFY(burst.waitForStarted());
            QVERIFY(QTest::qWaitFor([&] { return burst.state() == QProcess::NotRunning; }, 20000));
            // The process is local to the loop body, so the pointer is cleared before it dangles.
            running = nullptr;
            // A normal exit would mean the burst had ended before the kill.
            QCOMPARE(burst.exitStatus(), QProcess::CrashExit);
        }
        QVERIFY(framed.size() >= ROUNDS);

        PrintJournal journal(journalPath());
        QSet<int> journaled;
        for (const JournalRecord &record : await(journal.eventRecords("burst", "1"))) {
            journaled.insert(record.name.section(' ', 1).toInt());
            // Both ends are possible: the kill may come after the answer was recorded or before
            // it.
            QVERIFY(record.outcome == PrintOutcome::Sent || record.outcome == PrintOutcome::Unknown);
        }
        QVERIFY(journal.isAvailable());
        // Checked one way only. A badge journaled but never framed is fine, because the record is
        // written before the printer sees the badge.
        const QSet<int> missing = framed - journaled;
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 printed but not journaled").arg(missing.size())));
    }
};

QTEST_GUILESS_MAIN(TestJournaledPrint)
#include "tst_journaledprint.moc"
