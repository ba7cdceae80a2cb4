#include "consolelog.h"

#include "printing/printdispatch.h"
#include "printing/qzclient.h"
#include "support/async.h"
#include "support/qzstandin.h"
#include "support/standins.h"
#include "support/temphome.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;
using lumbra::printing::PrintAttempt;
using lumbra::printing::PrintDispatcher;
using lumbra::printing::PrintResult;
using lumbra::printing::QzClient;
using lumbra::printing::QzConfig;

// Many overlapping dispatches over three printers, one of which fails every job.
class TestPrintLoad : public QObject {
    Q_OBJECT

    static constexpr int badges = 200;

    QTemporaryDir m_keysDir;
    lumbra::test::QzTestKeys m_keys;

    struct Outcome {
        QList<PrintResult> results;
        QHash<int, QStringList> acceptedOn; // badge -> printers whose QZ Tray took it
        QHash<int, int> openedInViewer; // badge -> times
        QSet<QString> busyAfterwards;
    };

    // What QZ Tray does after half of the prints arrived: nothing, quit, or restart (its
    // connections close, and it takes new ones).
    enum class Halfway { Stays, Quits, Restarts };

    // Runs all dispatches at once.
    Outcome runLoad(Halfway halfway)
    {
        lumbra::test::TempHome home;
        lumbra::test::StandIns programs;
        lumbra::test::QzStandIn qz;
        Outcome outcome;
        if (!qz.listen())
            return outcome;
        qz.failPrinter(QStringLiteral("B"), QStringLiteral("B is out of labels"));
        qz.setPrintDelay(5ms);
        int printsSeen = 0;
        if (halfway != Halfway::Stays) {
            connect(&qz, &lumbra::test::QzStandIn::printReceived, this, [&] {
                if (++printsSeen != badges / 2)
                    return;
                QTimer::singleShot(0, &qz, [&] {
                    if (halfway == Halfway::Quits)
                        qz.stopListening();
                    qz.dropConnections();
                });
            });
        }

        QzConfig config;
        config.hostNames = { QStringLiteral("localhost") };
        config.ports = { qz.port() };
        config.certificatePath = m_keys.certificatePath;
        config.signingKeyPath = m_keys.keyPath;
        config.retryDelay = 10ms;
        QzClient client(config);
        PrintDispatcher dispatcher(client);

        lumbra::badge::PrinterSettings settings;
        settings.printerNames = { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") };
        settings.labelWidth = 62;

        ConsoleLog log; // hundreds of expected warnings
        QHash<QString, int> badgeOf; // Base64 text -> badge number
        std::vector<lumbra::test::Started<PrintResult>> jobs;
        for (int i = 0; i < badges; ++i) {
            const QString pdf = QString::fromLatin1(QByteArray("%PDF-badge-" + QByteArray::number(i)).toBase64());
            badgeOf.insert(pdf, i);
            jobs.push_back(lumbra::test::start(dispatcher.printBadgePdf(pdf, settings)));
        }
        for (auto &job : jobs)
            outcome.results.append(lumbra::test::await(std::move(job)));
        for (const auto &job : qz.acceptedJobs())
            outcome.acceptedOn[badgeOf.value(job.data, -1)].append(job.printer);

        qsizetype dialogs = 0;
        for (const PrintResult &result : std::as_const(outcome.results))
            dialogs += result.method == QLatin1String("dialog") ? 1 : 0;
        // The opener runs detached and records itself a moment later.
        // A shortfall shows in the per-badge counts below.
        if (!QTest::qWaitFor([&] { return programs.invocations(QStringLiteral("xdg-open")).size() >= dialogs; }, 10000))
            qWarning("not every viewer opening was recorded within 10 s");
        for (const QStringList &arguments : programs.invocations(QStringLiteral("xdg-open"))) {
            QFile file(arguments.value(0));
            const int badge = file.open(QIODevice::ReadOnly)
                ? badgeOf.value(QString::fromLatin1(file.readAll().toBase64()), -1)
                : -1;
            ++outcome.openedInViewer[badge];
        }
        outcome.busyAfterwards = dispatcher.busyPrinters();
        return outcome;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_keysDir.isValid());
        m_keys = lumbra::test::makeQzTestKeys(m_keysDir.path());
        QVERIFY(!m_keys.keyPath.isEmpty());
    }

    void everyBadgeOnExactlyOnePrinter()
    {
        const Outcome outcome = runLoad(Halfway::Stays);
        QCOMPARE(outcome.results.size(), badges);
        QVERIFY(outcome.openedInViewer.isEmpty());
        QHash<QString, int> perPrinter;
        for (int i = 0; i < badges; ++i) {
            const PrintResult &result = outcome.results.at(i);
            QCOMPARE(result.method, QStringLiteral("qz"));
            QCOMPARE(result.printerNames.size(), 1);
            QCOMPARE(outcome.acceptedOn.value(i), result.printerNames);
            ++perPrinter[result.printerNames.first()];
        }
        QCOMPARE(perPrinter.value(QStringLiteral("B")), 0);
        QCOMPARE(perPrinter.value(QStringLiteral("A")) + perPrinter.value(QStringLiteral("C")), badges);
        QVERIFY(outcome.busyAfterwards.isEmpty());
    }

    // When the connection is lost, answers still on the wire are lost with it: such a badge goes to the
    // viewer and may also have printed. None may be lost, and none printed twice by QZ Tray.
    void qzTrayQuittingLosesNoBadge()
    {
        const Outcome outcome = runLoad(Halfway::Quits);
        QCOMPARE(outcome.results.size(), badges);
        int printed = 0;
        int viewed = 0;
        for (int i = 0; i < badges; ++i) {
            const PrintResult &result = outcome.results.at(i);
            QVERIFY(outcome.acceptedOn.value(i).size() <= 1);
            if (result.method == QLatin1String("qz")) {
                QCOMPARE(outcome.acceptedOn.value(i), result.printerNames);
                QCOMPARE(outcome.openedInViewer.value(i), 0);
                ++printed;
            } else {
                QCOMPARE(result.method, QStringLiteral("dialog"));
                QCOMPARE(outcome.openedInViewer.value(i), 1);
                ++viewed;
            }
        }
        QCOMPARE(printed + viewed, badges);
        QVERIFY2(printed > 0 && viewed > 0, "the drop should split the badges between printers and viewer");
        QVERIFY(!outcome.openedInViewer.contains(-1));
        QVERIFY(outcome.busyAfterwards.isEmpty());
    }

    // A restarted QZ Tray takes, on a new connection, the jobs that the lost connection left
    // unanswered, each on the next printer: every badge prints. One whose answer was lost on the
    // wire may have printed twice, never more than once per unanswered attempt.
    void qzTrayRestartingPrintsEveryBadge()
    {
        const Outcome outcome = runLoad(Halfway::Restarts);
        QCOMPARE(outcome.results.size(), badges);
        QVERIFY(outcome.openedInViewer.isEmpty());
        int retried = 0;
        for (int i = 0; i < badges; ++i) {
            const PrintResult &result = outcome.results.at(i);
            QCOMPARE(result.method, QStringLiteral("qz"));
            QStringList unanswered;
            for (const PrintAttempt &attempt : result.attempts)
                if (attempt.outcome == PrintAttempt::Outcome::Unknown)
                    unanswered.append(attempt.printerName);
            retried += unanswered.isEmpty() ? 0 : 1;
            QStringList accepted = outcome.acceptedOn.value(i);
            QVERIFY(!accepted.isEmpty());
            QCOMPARE(accepted.takeLast(), result.printerNames.first());
            for (const QString &printer : std::as_const(accepted))
                QVERIFY2(unanswered.removeOne(printer), qPrintable(printer));
        }
        QVERIFY2(retried > 0, "the restart should catch some jobs unanswered");
        QVERIFY(outcome.busyAfterwards.isEmpty());
    }
};

QTEST_MAIN(TestPrintLoad)
#include "tst_printload.moc"
