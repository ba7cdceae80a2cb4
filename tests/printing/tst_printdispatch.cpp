#include "consolelog.h"

#include "native/error.h"
#include "printing/printdispatch.h"
#include "printing/qzclient.h"
#include "support/async.h"
#include "support/printfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using lumbra::Error;
using lumbra::badge::PrinterSettings;
using lumbra::printing::PrintAttempt;
using lumbra::printing::PrintDispatcher;
using lumbra::printing::PrintResult;
using lumbra::printing::QzClient;
using lumbra::printing::QzConfig;
using lumbra::test::await;
using lumbra::test::QzStandIn;
using lumbra::test::start;
using nlohmann::ordered_json;

namespace {

const QString pdf = QStringLiteral("JVBERi0xLjQKJcfsj6IK"); // "%PDF-1.4\n%..." is enough: nobody renders it here

// The default 62 by 100 label is portrait, which goes to QZ Tray without asking CUPS; tests that
// want CUPS involved set a smaller height.
PrinterSettings printers(const QStringList &names, const QString &strategy = QStringLiteral("round-robin"))
{
    PrinterSettings settings;
    settings.printerNames = names;
    settings.printerStrategy = strategy;
    settings.labelWidth = 62;
    settings.labelHeight = 100;
    return settings;
}

// The expected result for jobs that printed. Its method is "qz" even where CUPS took the job, as
// labelRoutes shows.
PrintResult qz(const QStringList &names)
{
    return PrintResult { QStringLiteral("qz"), names };
}

// The expected result when the viewer took over. Comparing results leaves the attempts out: one
// with three failed attempts still equals this value, so tests check attempts separately.
const PrintResult dialog { QStringLiteral("dialog"), {} };

} // namespace

// QObject stays the first base, as moc requires; the fixture behind it is private.
class TestPrintDispatch : public QObject, lumbra::test::PrintFixture {
    Q_OBJECT

    std::unique_ptr<QzClient> m_client;
    // Works on *m_client, so it is declared after it and destroyed first.
    std::unique_ptr<PrintDispatcher> m_dispatcher;

    // The port is a parameter so that a test can also aim a client at a port nobody listens on.
    QzConfig config(quint16 port) const
    {
        QzConfig config;
        config.hostNames = { QStringLiteral("localhost") };
        config.ports = { port };
        config.certificatePath = m_keys.certificatePath;
        config.signingKeyPath = m_keys.keyPath;
        config.retryDelay = 10ms;
        return config;
    }

    // The printer of every print frame that reached QZ Tray, in order.
    QStringList qzPrints() const
    {
        QStringList names;
        for (const QString &frame : m_qz->frameTexts()) {
            // Reads raw frames, so jobs that were refused or dropped count as well, unlike in
            // acceptedJobs(). Text that is not JSON parses to a discarded value instead of
            // throwing, and is passed over.
            const ordered_json message = ordered_json::parse(frame.toStdString(), nullptr, false);
            if (message.is_object() && message.value("call", std::string()) == "print")
                names.append(QString::fromStdString(message["params"]["printer"]["name"].get<std::string>()));
        }
        return names;
    }

    // Gives a null value when no job was accepted; calling at() on that throws, so callers first
    // make sure that a job went through.
    ordered_json lastPrintOptions() const
    {
        return m_qz->acceptedJobs().isEmpty() ? ordered_json() : m_qz->acceptedJobs().last().options;
    }

    // The opener runs detached and records itself a moment later.
    bool viewerOpened(int times) const
    {
        // Waits for at least the wanted number, then asks for exactly that number, so an extra
        // opening already recorded fails the check too.
        if (!QTest::qWaitFor([&] { return m_programs->invocations(QStringLiteral("xdg-open")).size() >= times; }, 5000))
            return false;
        return m_programs->invocations(QStringLiteral("xdg-open")).size() == times;
    }

    // Runs one dispatch to its end on the shared dispatcher, so the rotation carries over from one
    // call to the next within a test.
    PrintResult print(const PrinterSettings &settings) { return await(m_dispatcher->printBadgePdf(pdf, settings)); }

private Q_SLOTS:
    void initTestCase() { makeKeys(); }

    void init()
    {
        startStandIns();
        m_client = std::make_unique<QzClient>(config(m_qz->port()));
        m_dispatcher = std::make_unique<PrintDispatcher>(*m_client);
    }

    void cleanup()
    {
        m_dispatcher.reset();
        m_client.reset();
        stopStandIns();
    }

    // An empty list and settings read from empty JSON must behave alike: straight to the viewer,
    // without a connection to QZ Tray.
    void noPrintersOpensViewerWithoutQz()
    {
        for (PrinterSettings settings : { printers({}), PrinterSettings::fromJson(QJsonObject()) }) {
            QCOMPARE(print(settings), dialog);
        }
        QCOMPARE(m_qz->connectionCount(), 0);
        QVERIFY(viewerOpened(2));
        const QList<QStringList> opened = m_programs->invocations(QStringLiteral("xdg-open"));
        QVERIFY(opened.first().first().contains(QLatin1String("lumbra-badge-")));
        // The JSON form leaves printerNames out for the viewer and carries it for a printer.
        QCOMPARE(dialog.toJson(), QJsonObject({ { "method", "dialog" } }));
        QCOMPARE(qz({ "A" }).toJson(), QJsonObject({ { "method", "qz" }, { "printerNames", QJsonArray { "A" } } }));
    }

    // The index starts at -1, so the first print takes position 0. After C at position 2 the walk
    // wraps round to A.
    void roundRobinWalksTheList()
    {
        const PrinterSettings settings = printers({ "A", "B", "C" });
        QCOMPARE(m_dispatcher->lastPrinterIndex(), -1);
        QCOMPARE(print(settings), qz({ "A" }));
        QCOMPARE(m_dispatcher->lastPrinterIndex(), 0);
        QCOMPARE(print(settings), qz({ "B" }));
        QCOMPARE(print(settings), qz({ "C" }));
        QCOMPARE(m_dispatcher->lastPrinterIndex(), 2);
        QCOMPARE(print(settings), qz({ "A" }));
        QCOMPARE(qzPrints(), QStringList({ "A", "B", "C", "A" }));
        // A print that succeeds must not open the viewer as well.
        QVERIFY(m_programs->invocations(QStringLiteral("xdg-open")).isEmpty());
        QVERIFY(m_dispatcher->busyPrinters().isEmpty());
    }

    // The remembered index is that of the printer that took the job, not of the one tried first: A
    // fails, B prints and 1 is kept, so the next print starts at C.
    void failedPrinterIsSkipped()
    {
        m_qz->failPrinter(QStringLiteral("A"), QStringLiteral("Printer A is offline"));
        const PrinterSettings settings = printers({ "A", "B", "C" });
        ConsoleLog log;
        QCOMPARE(print(settings), qz({ "B" }));
        QCOMPARE(m_dispatcher->lastPrinterIndex(), 1);
        QCOMPARE(log.texts(QtWarningMsg),
            QStringList { R"(QZ Tray print to "A" failed, trying next printer: Printer A is offline)" });
        QCOMPARE(print(settings), qz({ "C" }));
        QCOMPARE(qzPrints(), QStringList({ "A", "B", "C" }));
        QVERIFY(m_dispatcher->busyPrinters().isEmpty());
    }

    // With a single printer the warning still speaks of a next one; the critical line then marks
    // the switch to the viewer.
    void everyPrinterFailingOpensViewer()
    {
        m_qz->failPrinter(QStringLiteral("Only"), QStringLiteral("Out of labels"));
        ConsoleLog log;
        QCOMPARE(print(printers({ "Only" })), dialog);
        QCOMPARE(log.texts(QtWarningMsg),
            QStringList { R"(QZ Tray print to "Only" failed, trying next printer: Out of labels)" });
        QCOMPARE(log.texts(QtCriticalMsg),
            QStringList { "QZ Tray print failed on all configured printers, falling back to dialog" });
        QVERIFY(viewerOpened(1));
        // A dispatch in which no printer succeeded does not move the rotation.
        QCOMPARE(m_dispatcher->lastPrinterIndex(), -1);
        QVERIFY(m_dispatcher->busyPrinters().isEmpty());
    }

    void busyPrintersAreTriedLast()
    {
        // Holds each job long enough for the next one to be started while B is still busy.
        m_qz->setPrintDelay(300ms);
        const PrinterSettings settings = printers({ "A", "B", "C" });
        QCOMPARE(print(settings), qz({ "A" }));
        // While B holds a job, the rotation after A puts B last, and the next job goes to C.
        auto onB = start(m_dispatcher->printBadgePdf(pdf, settings));
        // The dispatch runs as a coroutine, so B is not marked at once; the order is only worth
        // checking after the mark is set.
        QVERIFY(QTest::qWaitFor([&] { return m_dispatcher->busyPrinters().contains(QStringLiteral("B")); }));
        // The last index is 0, so the plain rotation is B, C, A; moving the busy B to the end
        // gives C, A, B.
        QCOMPARE(m_dispatcher->rotationOrder(settings.printerNames), QStringList({ "C", "A", "B" }));
        auto onC = start(m_dispatcher->printBadgePdf(pdf, settings));
        QCOMPARE(await(std::move(onB)), qz({ "B" }));
        QCOMPARE(await(std::move(onC)), qz({ "C" }));
        QVERIFY(m_dispatcher->busyPrinters().isEmpty());
    }

    // The busy marks are a set of names, not a count of jobs, so two jobs on one printer share a
    // single mark.
    void busyMarkIsPerNameNotPerJob()
    {
        m_qz->setPrintDelay(200ms);
        const PrinterSettings settings = printers({ "A" });
        // Connecting beforehand keeps the handshake out of the timing, so the first job's 200 ms
        // start at about the moment it is dispatched.
        QVERIFY(await(m_client->ensureConnection()));
        auto first = start(m_dispatcher->printBadgePdf(pdf, settings));
        // The second job starts about halfway through the first and so ends after it. A is busy by
        // then but is still used, being the only printer.
        QTest::qWait(100);
        auto second = start(m_dispatcher->printBadgePdf(pdf, settings));
        QCOMPARE(await(std::move(first)), qz({ "A" }));
        // The first job's end cleared the mark although the second still runs on A.
        QVERIFY(!m_dispatcher->busyPrinters().contains(QStringLiteral("A")));
        QCOMPARE(await(std::move(second)), qz({ "A" }));
    }

    // The remembered index may lie outside a list that has since become shorter. After four prints
    // it is 3; with two printers the next print must go to A and store 0.
    void shrunkenListStartsInside()
    {
        const PrinterSettings four = printers({ "A", "B", "C", "D" });
        for (int i = 0; i < 4; ++i)
            print(four);
        QCOMPARE(m_dispatcher->lastPrinterIndex(), 3);
        QCOMPARE(print(printers({ "A", "B" })), qz({ "A" }));
        QCOMPARE(m_dispatcher->lastPrinterIndex(), 0);
    }

    // Positions are remembered by name, so a name that occurs twice counts as its first place in
    // the list.
    void nameListedTwice()
    {
        m_qz->failPrinter(QStringLiteral("B"), QStringLiteral("jammed"));
        const PrinterSettings settings = printers({ "A", "B", "A" });
        QCOMPARE(print(settings), qz({ "A" }));
        // Starts at B, fails, then takes the second A; the remembered position is A's first.
        QCOMPARE(print(settings), qz({ "A" }));
        QCOMPARE(m_dispatcher->lastPrinterIndex(), 0);
        QCOMPARE(qzPrints(), QStringList({ "A", "B", "A" }));

        m_qz->failPrinter(QStringLiteral("A"), QStringLiteral("jammed"));
        // Drops the earlier frames so that the check below sees this dispatch alone.
        m_qz->clearFrames();
        const PrintResult result = print(settings);
        QCOMPARE(result, dialog);
        // The remembered position 0 makes the walk start at 1, giving B, then the second A, then
        // the first. A repeated name is tried again even though it has just failed.
        QCOMPARE(qzPrints(), QStringList({ "B", "A", "A" }));
        QVERIFY(viewerOpened(1));
        // Every printer tried is accounted for, in the order tried, with its failure.
        using Outcome = PrintAttempt::Outcome;
        const QList<PrintAttempt> tried {
            { "B", "qz", Outcome::Failed, "jammed" },
            { "A", "qz", Outcome::Failed, "jammed" },
            { "A", "qz", Outcome::Failed, "jammed" },
        };
        QCOMPARE(result.attempts, tried);
    }

    void duplicateDrivesPrintersInParallel()
    {
        // The delay keeps the answers back, so that the state with three jobs under way can be
        // observed.
        m_qz->setPrintDelay(300ms);
        m_qz->failPrinter(QStringLiteral("A"), QStringLiteral("cover open"));
        ConsoleLog log;
        auto job = start(m_dispatcher->printBadgePdf(pdf, printers({ "A", "B", "C" }, QStringLiteral("duplicate"))));
        // Counts frames and not accepted jobs, because the frames show what was sent before any
        // answer came.
        QVERIFY(QTest::qWaitFor([&] { return qzPrints().size() == 3; }));
        // All three are at the printers before any has answered.
        QVERIFY(m_qz->acceptedJobs().isEmpty());
        QCOMPARE(m_dispatcher->busyPrinters(), QSet<QString>({ "A", "B", "C" }));
        const PrintResult result = await(std::move(job));
        // The result names the printers that succeeded and leaves out A; the attempts below still
        // list A with its error.
        QCOMPARE(result, qz({ "B", "C" }));
        using Outcome = PrintAttempt::Outcome;
        const QList<PrintAttempt> tried {
            { "A", "qz", Outcome::Failed, "cover open" },
            { "B", "qz", Outcome::Sent, {} },
            { "C", "qz", Outcome::Sent, {} },
        };
        QCOMPARE(result.attempts, tried);
        QCOMPARE(log.texts(QtWarningMsg), QStringList { R"(QZ Tray print to "A" failed: cover open)" });
        QVERIFY(log.texts(QtCriticalMsg).isEmpty());
        QVERIFY(m_programs->invocations(QStringLiteral("xdg-open")).isEmpty());
        // Duplicate printing uses the whole list, so it leaves the round-robin position untouched.
        QCOMPARE(m_dispatcher->lastPrinterIndex(), -1);
        QVERIFY(m_dispatcher->busyPrinters().isEmpty());
    }

    // Warnings follow the order of the list, and one critical line comes before the viewer opens.
    // The wording differs from round-robin, as there is no next printer to try.
    void duplicateFailingEverywhereOpensViewer()
    {
        m_qz->failPrinter(QStringLiteral("A"), QStringLiteral("cover open"));
        m_qz->failPrinter(QStringLiteral("B"), QStringLiteral("no paper"));
        ConsoleLog log;
        QCOMPARE(print(printers({ "A", "B" }, QStringLiteral("duplicate"))), dialog);
        QCOMPARE(log.texts(QtWarningMsg),
            QStringList({ R"(QZ Tray print to "A" failed: cover open)", R"(QZ Tray print to "B" failed: no paper)" }));
        QCOMPARE(log.texts(QtCriticalMsg),
            QStringList { "QZ Tray duplicate print failed on every printer, falling back to dialog" });
        QVERIFY(viewerOpened(1));
    }

    // In these rows CUPS gets a label that is wider than high, has a fixed height and is not
    // rotated. The others go to QZ Tray: portrait, square, tape, rotated or without a width.
    void labelRoutes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height"); // 0: continuous tape
        QTest::addColumn<bool>("rotate");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("lpFails");
        QTest::addColumn<QStringList>("lpArguments"); // without the file; empty: lp not run
        QTest::addColumn<QString>("qzSize"); // empty: QZ Tray not used
        QTest::addColumn<int>("qzCopies");

        // The arguments name the queue, QL820, although the settings hold its description.
        const QStringList lp62x29 { "-d", "QL820", "-n", "1", "-o", "media=Custom.62x29mm", "-t", "Lumbra badge" };
        QTest::newRow("62x29 through CUPS") << 62 << 29 << false << 1 << false << lp62x29 << "" << 0;
        QTest::newRow("62x29, CUPS fails, same printer through QZ")
            << 62 << 29 << false << 1 << true << lp62x29 << R"({"width":62,"height":29})" << 1;
        // Rotation swaps the sides for QZ Tray: 62 by 29 is sent as width 29 and height 62.
        QTest::newRow("62x29 rotated: QZ only, turned")
            << 62 << 29 << true << 1 << false << QStringList() << R"({"width":29,"height":62})" << 1;
        QTest::newRow("102x51 copies 3 through CUPS")
            << 102 << 51 << false << 3 << false
            << QStringList { "-d", "QL820", "-n", "3", "-o", "media=Custom.102x51mm", "-t", "Lumbra badge" } << "" << 0;
        QTest::newRow("62x100 portrait: QZ only")
            << 62 << 100 << false << 1 << false << QStringList() << R"({"width":62,"height":100})" << 1;
        // Tape has no height to swap with, so rotating it changes nothing in the size sent.
        QTest::newRow("62 tape rotated: width alone")
            << 62 << 0 << true << 1 << false << QStringList() << R"({"width":62})" << 1;
        QTest::newRow("square label: QZ only")
            << 50 << 50 << false << 1 << false << QStringList() << R"({"width":50,"height":50})" << 1;
        // A copy count of 0 is raised to 1 on both routes, as this row and the next one show.
        QTest::newRow("copies 0 on CUPS is one") << 62 << 29 << false << 0 << false << lp62x29 << "" << 0;
        QTest::newRow("copies 0 on QZ is one")
            << 62 << 100 << false << 0 << false << QStringList() << R"({"width":62,"height":100})" << 1;
        QTest::newRow("no width: QZ default size") << 0 << 29 << false << 1 << false << QStringList() << "null" << 1;
    }
    void labelRoutes()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, rotate);
        QFETCH(int, copies);
        QFETCH(bool, lpFails);
        QFETCH(QStringList, lpArguments);
        QFETCH(QString, qzSize);
        QFETCH(int, qzCopies);

        // The configured name is the queue's description; blanks, quotes and shell characters included.
        const QString name = QStringLiteral("Brother \"QL\" 820; $(touch /tmp/pwned) `id`");
        // A second queue, added first, makes sure that the printer is found by its description and
        // not by being first.
        m_programs->addQueue(QStringLiteral("Other"), QStringLiteral("Another printer"));
        m_programs->addQueue(QStringLiteral("QL820"), name);
        if (lpFails)
            m_programs->failLp("lp: Unsupported document-format");
        PrinterSettings settings = printers({ name });
        settings.labelWidth = width;
        // The table's 0 becomes an absent height, which is how the settings express tape.
        settings.labelHeight = height ? std::optional<int>(height) : std::nullopt;
        settings.rotate = rotate;
        settings.copies = copies;

        ConsoleLog log;
        // The result is the same on either route: method "qz" with the configured name. Which
        // route was taken shows only in the recorded calls below.
        QCOMPARE(print(settings), qz({ name }));
        const QList<QStringList> lpRuns = m_programs->invocations(QStringLiteral("lp"));
        if (lpArguments.isEmpty()) {
            QVERIFY(lpRuns.isEmpty());
        } else {
            QCOMPARE(lpRuns.size(), 1);
            // The first eight arguments are fixed; the ninth is the file to print, whose name is
            // not compared, so only its presence is checked through the size.
            QCOMPARE(lpRuns.first().mid(0, 8), lpArguments);
            QCOMPARE(lpRuns.first().size(), 9);
        }
        if (qzSize.isEmpty()) {
            QVERIFY(qzPrints().isEmpty());
        } else {
            QCOMPARE(qzPrints(), QStringList { name });
            // Comparing the dumped text also fixes the order of the keys, which ordered_json keeps
            // as inserted. A missing size reads as "null".
            QCOMPARE(QString::fromStdString(lastPrintOptions().at("size").dump()), qzSize);
            QCOMPARE(lastPrintOptions().at("copies").get<int>(), qzCopies);
        }
        const QStringList warnings = log.texts(QtWarningMsg);
        // A CUPS failure costs one warning and the same printer is then used through QZ Tray; the
        // other rows must log no warning.
        if (lpFails) {
            QCOMPARE(warnings,
                QStringList { QStringLiteral("CUPS print to \"%1\" failed, falling back to QZ Tray: lp failed: "
                                             "lp: Unsupported document-format")
                                  .arg(name) });
        } else {
            QCOMPARE(warnings, QStringList());
        }
        // The file would exist if the printer name had passed through a shell on its way to lp or
        // lpstat.
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/pwned")));
    }

    // The label is landscape and a matching queue exists, so CUPS could have taken the job. The
    // connection to QZ Tray is tried first, though, and without it neither lp nor lpstat is run.
    void qzUnreachableOpensViewerWithoutCups()
    {
        m_programs->addQueue(QStringLiteral("QL820"), QStringLiteral("Brother QL-820NWB"));
        const quint16 closedPort = m_qz->port();
        m_qz.reset();
        QzClient client(config(closedPort));
        PrintDispatcher dispatcher(client);
        PrinterSettings settings = printers({ "Brother QL-820NWB" });
        settings.labelHeight = 29;
        ConsoleLog log;
        QCOMPARE(await(dispatcher.printBadgePdf(pdf, settings)), dialog);
        QCOMPARE(log.texts(QtWarningMsg),
            QStringList { "QZ Tray not available: Unable to establish connection with QZ Tray" });
        QVERIFY(m_programs->invocations(QStringLiteral("lp")).isEmpty());
        QVERIFY(m_programs->invocations(QStringLiteral("lpstat")).isEmpty());
        QVERIFY(viewerOpened(1));
    }

    void signingFailureEndsInViewer()
    {
        QzConfig broken = config(m_qz->port());
        // A certificate holds no private key, so the connection can be made but signing the print
        // request fails.
        broken.signingKeyPath = m_keys.certificatePath;
        QzClient client(broken);
        PrintDispatcher dispatcher(client);
        ConsoleLog log;
        QCOMPARE(await(dispatcher.printBadgePdf(pdf, printers({ "A" }))), dialog);
        QCOMPARE(log.texts(QtWarningMsg),
            QStringList { R"(QZ Tray print to "A" failed, trying next printer: Failed to sign request)" });
        // Signing comes before sending, so no print frame may have gone out.
        QVERIFY(qzPrints().isEmpty());
        QVERIFY(viewerOpened(1));
    }

    // QZ Tray closed the connection on A's job: B is tried on a new connection, and A's job, which
    // went out unanswered, may have printed too.
    void droppedConnectionIsReopenedForNextPrinter_data()
    {
        QTest::addColumn<QzStandIn::PrintDrop>("drop");
        QTest::addColumn<QStringList>("printed");
        QTest::newRow("A dropped before taking the job") << QzStandIn::PrintDrop::BeforeTaking << QStringList { "B" };
        QTest::newRow("A printed, then dropped") << QzStandIn::PrintDrop::AfterTaking << QStringList { "A", "B" };
    }
    void droppedConnectionIsReopenedForNextPrinter()
    {
        QFETCH(QzStandIn::PrintDrop, drop);
        QFETCH(QStringList, printed);
        m_qz->setDropOnPrint(drop);
        ConsoleLog log;
        const PrintResult result = print(printers({ "A", "B" }));
        QCOMPARE(result, qz({ "B" }));
        // A's frame went out without an answer, so its outcome is Unknown and not Failed: the
        // badge may exist.
        const QList<PrintAttempt> tried {
            { "A", "qz", PrintAttempt::Outcome::Unknown, "Connection closed before response received" },
            { "B", "qz", PrintAttempt::Outcome::Sent, {} },
        };
        QCOMPARE(result.attempts, tried);
        QCOMPARE(log.texts(QtWarningMsg),
            QStringList {
                R"(QZ Tray print to "A" failed, trying next printer: Connection closed before response received)" });
        // One connection for A and a second one for B.
        QCOMPARE(m_qz->connectionCount(), 2);
        QStringList accepted;
        for (const QzStandIn::Job &job : m_qz->acceptedJobs())
            accepted.append(job.printer);
        QCOMPARE(accepted, printed);
        QCOMPARE(m_dispatcher->lastPrinterIndex(), 1);
        QVERIFY(m_programs->invocations(QStringLiteral("xdg-open")).isEmpty());
    }

    // Once a reconnect has failed, the dispatch's other printers do not each wait for QZ Tray again.
    void failedReconnectIsNotRepeated()
    {
        m_qz->setDropOnPrint(QzStandIn::PrintDrop::BeforeTaking);
        // Stops listening as soon as A's job arrives, so that the reconnect for B finds nothing to
        // connect to.
        connect(m_qz.get(), &QzStandIn::printReceived, m_qz.get(), [this] { m_qz->stopListening(); });
        ConsoleLog log;
        const PrintResult result = print(printers({ "A", "B", "C" }));
        QCOMPARE(result, dialog);
        // Only A's job was sent, hence Unknown; B and C never got a frame, so Failed is certain
        // for them.
        const QList<PrintAttempt> tried {
            { "A", "qz", PrintAttempt::Outcome::Unknown, "Connection closed before response received" },
            { "B", "qz", PrintAttempt::Outcome::Failed, "QZ Tray is not connected" },
            { "C", "qz", PrintAttempt::Outcome::Failed, "QZ Tray is not connected" },
        };
        QCOMPARE(result.attempts, tried);
        // B and C both lacked a connection, yet a single line shows that the reconnect was tried
        // just once.
        QCOMPARE(log.texts(QtWarningMsg)
                     .count(QStringLiteral("QZ Tray not available: Unable to establish connection with QZ Tray")),
            1);
        QCOMPARE(log.texts(QtCriticalMsg),
            QStringList { "QZ Tray print failed on all configured printers, falling back to dialog" });
        QVERIFY(viewerOpened(1));
    }

    // A QZ Tray that never answers the handshake: every dispatch waiting on the attempt ends in the
    // viewer within the bound, no printer tried; a later print does not wait on that attempt but
    // makes its own, and once QZ Tray answers the next print connects anew.
    void silentHandshakeEndsInViewer()
    {
        m_qz->setMuteAt(QzStandIn::Stage::Version);
        QzConfig bounded = config(m_qz->port());
        // Shortens the wait so that the test ends in reasonable time.
        bounded.handshakeTimeout = 1000ms;
        QzClient client(bounded);
        PrintDispatcher dispatcher(client);
        ConsoleLog log;
        // Both dispatches are started before either is awaited, so they wait on one and the same
        // connection attempt.
        auto first = start(dispatcher.printBadgePdf(pdf, printers({ "A" })));
        auto second = start(dispatcher.printBadgePdf(pdf, printers({ "A", "B" }, QStringLiteral("duplicate"))));
        const PrintResult firstResult = await(std::move(first));
        QCOMPARE(firstResult, dialog);
        QVERIFY(firstResult.attempts.isEmpty());
        QCOMPARE(await(std::move(second)), dialog);
        // One line for two dispatches, because they shared the attempt that failed.
        QCOMPARE(log.texts(QtWarningMsg), QStringList { "QZ Tray not available: QZ Tray did not answer" });
        QVERIFY(viewerOpened(2));
        // The silent socket must be closed as well, or it would stay open beside the later
        // connections.
        QVERIFY(QTest::qWaitFor([&] { return m_qz->openConnections() == 0; }));

        QElapsedTimer clock;
        clock.start();
        const PrintResult later = await(dispatcher.printBadgePdf(pdf, printers({ "A" })));
        QCOMPARE(later, dialog);
        // A loose upper limit: one handshake bound of 1 s plus time for a slow machine.
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        // The two earlier dispatches made one connection between them, and the later print made
        // the second.
        QCOMPARE(m_qz->connectionCount(), 2);
        QVERIFY(viewerOpened(3));

        m_qz->setMuteAt(QzStandIn::Stage::None);
        QCOMPARE(await(dispatcher.printBadgePdf(pdf, printers({ "A" }))), qz({ "A" }));
        QCOMPARE(m_qz->connectionCount(), 3);
    }

    // A QZ Tray that takes prints and never answers them: past the bound each job counts as maybe
    // printed, the dispatch goes on as for any failure, and the silent socket is closed.
    void silentPrintMovesOn_data()
    {
        QTest::addColumn<QString>("strategy");
        QTest::addColumn<int>("connections"); // once the dispatch is over
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("round-robin: B on a new connection")
            << "round-robin" << 2
            << QStringList { R"(QZ Tray print to "A" failed, trying next printer: QZ Tray did not answer)",
                   R"(QZ Tray print to "B" failed, trying next printer: QZ Tray did not answer)" };
        QTest::newRow("duplicate: both on the one connection")
            << "duplicate" << 1
            << QStringList { R"(QZ Tray print to "A" failed: QZ Tray did not answer)",
                   R"(QZ Tray print to "B" failed: QZ Tray did not answer)" };
    }
    void silentPrintMovesOn()
    {
        QFETCH(QString, strategy);
        QFETCH(int, connections);
        QFETCH(QStringList, warnings);
        m_qz->setMuteAt(QzStandIn::Stage::Print);
        QzConfig bounded = config(m_qz->port());
        // Bounds the wait for each answer to 1 s; the handshake is answered normally here.
        bounded.callTimeout = 1000ms;
        QzClient client(bounded);
        PrintDispatcher dispatcher(client);
        ConsoleLog log;
        const PrintResult result = await(dispatcher.printBadgePdf(pdf, printers({ "A", "B" }, strategy)));
        QCOMPARE(result, dialog);
        const QList<PrintAttempt> tried {
            { "A", "qz", PrintAttempt::Outcome::Unknown, "QZ Tray did not answer" },
            { "B", "qz", PrintAttempt::Outcome::Unknown, "QZ Tray did not answer" },
        };
        QCOMPARE(result.attempts, tried);
        QCOMPARE(log.texts(QtWarningMsg), warnings);
        QCOMPARE(m_qz->connectionCount(), connections);
        QVERIFY(viewerOpened(1));
        QVERIFY(QTest::qWaitFor([&] { return m_qz->openConnections() == 0; }));
        // A job that timed out must also give up its busy mark, or its printer would stay at the
        // end of later rotations.
        QVERIFY(dispatcher.busyPrinters().isEmpty());

        m_qz->setMuteAt(QzStandIn::Stage::None);
        // No printer succeeded before, so round-robin still starts at A; duplicate reaches both.
        QCOMPARE(await(dispatcher.printBadgePdf(pdf, printers({ "A", "B" }, strategy))),
            qz(strategy == QLatin1String("duplicate") ? QStringList { "A", "B" } : QStringList { "A" }));
        // The silent socket was closed, so the next print opens one more: 2 becomes 3 for
        // round-robin, and 1 becomes 2 for duplicate.
        QCOMPARE(m_qz->connectionCount(), connections + 1);
    }

    // The viewer failing as well ends the dispatch as failed, with the viewer's error and every
    // printer tried before it.
    void viewerFailureEndsFailed_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("strategy");
        QTest::newRow("no printer") << QStringList {} << QStringLiteral("round-robin");
        QTest::newRow("round-robin, every printer refusing")
            << QStringList { "A", "B" } << QStringLiteral("round-robin");
        QTest::newRow("duplicate, every printer refusing") << QStringList { "A", "B" } << QStringLiteral("duplicate");
    }
    // Removing xdg-open makes the last resort fail too. The result then reports failed(), names no
    // printer and keeps the attempts made before the viewer.
    void viewerFailureEndsFailed()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, strategy);
        m_qz->failPrinter(QStringLiteral("A"), QStringLiteral("Out of labels"));
        m_qz->failPrinter(QStringLiteral("B"), QStringLiteral("Cover open"));
        m_programs->removeFromPath({ QStringLiteral("xdg-open") });
        const PrintResult result = print(printers(names, strategy));
        QVERIFY(result.failed());
        QVERIFY2(result.error.startsWith(QLatin1String("Failed to open PDF viewer: ")), qPrintable(result.error));
        QVERIFY(result.printerNames.isEmpty());
        QList<PrintAttempt> tried;
        // With no printer configured the expected list stays empty; the other two rows expect A
        // and B in list order.
        if (!names.isEmpty())
            tried = { { "A", "qz", PrintAttempt::Outcome::Failed, "Out of labels" },
                { "B", "qz", PrintAttempt::Outcome::Failed, "Cover open" } };
        QCOMPARE(result.attempts, tried);
        // A failed dispatch leaves neither a new position nor a busy mark behind.
        QCOMPARE(m_dispatcher->lastPrinterIndex(), -1);
        QVERIFY(m_dispatcher->busyPrinters().isEmpty());
    }

    void base64WithLineBreak()
    {
        // The line break makes the decoding fail, which both the viewer and CUPS depend on, as
        // they need the PDF as bytes.
        const QString broken = QStringLiteral("JVBERi0x\nLjQK");
        const PrintResult viewer = await(m_dispatcher->printBadgePdf(broken, printers({})));
        QVERIFY(viewer.failed());
        QVERIFY2(viewer.error.startsWith(QLatin1String("Base64 decode failed: ")), qPrintable(viewer.error));
        // On a landscape label CUPS refuses it and QZ Tray gets the text as it is.
        m_programs->addQueue(QStringLiteral("QL820"));
        PrinterSettings settings = printers({ "QL820" });
        // 62 by 29 is landscape, so the job is offered to CUPS first.
        settings.labelHeight = 29;
        ConsoleLog log;
        QCOMPARE(await(m_dispatcher->printBadgePdf(broken, settings)), qz({ "QL820" }));
        QCOMPARE(log.texts(QtWarningMsg).size(), 1);
        QVERIFY(log.texts(QtWarningMsg)
                    .first()
                    .startsWith(QLatin1String(
                        R"(CUPS print to "QL820" failed, falling back to QZ Tray: Base64 decode failed: )")));
        // QZ Tray is sent the base64 text itself, so the line break arrives unchanged.
        QCOMPARE(m_qz->acceptedJobs().last().data, broken);
        // Decoding fails before lp would be started, so no call to it is recorded.
        QVERIFY(m_programs->invocations(QStringLiteral("lp")).isEmpty());
    }
};

// Chooses the application class by the Qt modules linked in, where the journal test asks for one
// without a GUI.
QTEST_MAIN(TestPrintDispatch)
#include "tst_printdispatch.moc"
