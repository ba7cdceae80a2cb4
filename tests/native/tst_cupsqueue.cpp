/*
 * Exercises the search that turns a printer name into a CUPS queue, and the argument list later
 * given to lp. Each resolver test builds its own StandIns, which replaces lpstat with scripted
 * output, then calls resolve_cups_queue and compares the queue or the error text. The main table
 * also reads back the recorded lpstat runs, because the order of questions matters: names are
 * listed once and compared first, and long statuses are asked for one queue at a time until a
 * description matches. The lp arguments are checked as plain data, without running a program.
 */
#include "native/cupsqueue.h"
#include "native/error.h"
#include "support/standins.h"

#include <QTest>

using lumbra::Error;
using lumbra::native::lpArguments;
using lumbra::native::resolve_cups_queue;
using lumbra::test::StandIns;

using LongStatuses = QMap<QString, QByteArray>;

namespace {

// The caller passes the description line with its own indentation and label, so a row can vary
// both. Other fields stand before and after it, so the resolver has to pick the right line out of
// a longer text.
QByteArray longStatus(const QByteArray &descriptionLine)
{
    return "printer q is idle.  enabled since Sat 19 Dec 2026 10:00:00\n\tForm mounted:\n" + descriptionLine
        + "\n\tAlerts: none\n\tLocation: Hall A\n";
}

} // namespace

class TestCupsQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resolves_data()
    {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<LongStatuses>("statuses");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("outcome"); // the queue, or the error text
        QTest::addColumn<QStringList>("probed"); // queues whose long status was asked for, in order

        // QMap sorts its keys, so Brother_QL comes before Zebra_ZD421 here, while the listing
        // below has them the other way round. The probing order the rows expect can therefore come
        // only from the listing.
        const LongStatuses zebraAndBrother { { "Zebra_ZD421", longStatus("\tDescription: Zebra ZD421") },
            { "Brother_QL", longStatus("\tDescription: Brother QL-820") } };
        const QByteArray both = "Zebra_ZD421\nBrother_QL\n";

        QTest::newRow("exact queue name, no long status") << both << zebraAndBrother << "Brother_QL"
                                                          << "Brother_QL" << QStringList();
        // Alpha is listed first and is described as "Beta", yet the queue Beta wins and nothing is
        // probed. Names of all listed queues have to be compared before the first description is
        // asked for.
        QTest::newRow("queue name beats an earlier description")
            << QByteArray("Alpha\nBeta\n") << LongStatuses { { "Alpha", longStatus("\tDescription: Beta") } } << "Beta"
            << "Beta" << QStringList();
        // The name equals neither queue name, so long statuses are read in listing order:
        // Zebra_ZD421 does not match, Brother_QL does.
        QTest::newRow("description") << both << zebraAndBrother << "Brother QL-820"
                                     << "Brother_QL" << QStringList { "Zebra_ZD421", "Brother_QL" };
        // Spaces, a carriage return and empty lines around a queue name must be dropped. The
        // single probe for the bare name shows that empty lines are not taken for queues.
        QTest::newRow("blanks around listing and description")
            << QByteArray("\n   Zebra_ZD421  \r\n\n")
            << LongStatuses { { "Zebra_ZD421", longStatus("  \tDescription:    Zebra ZD421 \t\r") } } << "Zebra ZD421"
            << "Zebra_ZD421" << QStringList { "Zebra_ZD421" };
        // A description that does not match must not end the search within the same status text:
        // "Front desk" is passed over and the next line decides.
        QTest::newRow("later description line still matches")
            << QByteArray("Zebra_ZD421\n")
            << LongStatuses { { "Zebra_ZD421", longStatus("\tDescription: Front desk\n\tDescription: Zebra ZD421") } }
            << "Zebra ZD421"
            << "Zebra_ZD421" << QStringList { "Zebra_ZD421" };
        // Both queues carry the wanted description, but the search stops at the first hit, so
        // First is not probed. The listing is not alphabetical, which would expose any sorting of
        // the names.
        QTest::newRow("first queue in listing order wins")
            << QByteArray("Second\nFirst\n")
            << LongStatuses { { "Second", longStatus("\tDescription: Label printer") },
                   { "First", longStatus("\tDescription: Label printer") } }
            << "Label printer"
            << "Second" << QStringList { "Second" };

        // The error quotes the name exactly as it was asked for, including a trailing blank.
        const QString noQueue = QStringLiteral("No CUPS queue found for printer \"%1\"");
        // Text from lpstat is trimmed, the requested name is not. "Brother_QL " thus differs from
        // the queue Brother_QL, and both queues are probed before the search gives up.
        QTest::newRow("trailing blank in the name")
            << both << zebraAndBrother << "Brother_QL " << noQueue.arg("Brother_QL ")
            << QStringList { "Zebra_ZD421", "Brother_QL" };
        QTest::newRow("trailing blank against a description")
            << both << zebraAndBrother << "Zebra ZD421 " << noQueue.arg("Zebra ZD421 ")
            << QStringList { "Zebra_ZD421", "Brother_QL" };
        QTest::newRow("queue name in other case")
            << both << zebraAndBrother << "brother_ql" << noQueue.arg("brother_ql")
            << QStringList { "Zebra_ZD421", "Brother_QL" };
        QTest::newRow("description in other case")
            << both << zebraAndBrother << "zebra zd421" << noQueue.arg("zebra zd421")
            << QStringList { "Zebra_ZD421", "Brother_QL" };
        // Only the English label "Description:" is recognised, so the same text behind a
        // translated label finds nothing.
        QTest::newRow("translated label")
            << QByteArray("Zebra_ZD421\n")
            << LongStatuses { { "Zebra_ZD421", longStatus("\tBeschreibung: Zebra ZD421") } } << "Zebra ZD421"
            << noQueue.arg("Zebra ZD421") << QStringList { "Zebra_ZD421" };
        // The label has to be the first thing after the indentation. Looking for "Description:"
        // anywhere in the line would wrongly accept this one.
        QTest::newRow("label not at the start of the line")
            << QByteArray("Zebra_ZD421\n")
            << LongStatuses { { "Zebra_ZD421", longStatus("\tPrinter Description: Zebra ZD421") } } << "Zebra ZD421"
            << noQueue.arg("Zebra ZD421") << QStringList { "Zebra_ZD421" };
        QTest::newRow("no queues") << QByteArray() << LongStatuses() << "Zebra ZD421" << noQueue.arg("Zebra ZD421")
                                   << QStringList();
        // Gone is listed but has no status text set. That must count as no match and let the
        // search go on to the next queue.
        QTest::newRow("queue without long status")
            << QByteArray("Gone\nZebra_ZD421\n")
            << LongStatuses { { "Zebra_ZD421", longStatus("\tDescription: Zebra ZD421") } } << "Zebra ZD421"
            << "Zebra_ZD421" << QStringList { "Gone", "Zebra_ZD421" };
    }
    // Takes a found queue and an error text into the same string, so one outcome column serves
    // rows that succeed and rows that fail. It then replays the recorded lpstat runs to check how
    // the answer was reached.
    void resolves()
    {
        QFETCH(QByteArray, listing);
        QFETCH(LongStatuses, statuses);
        QFETCH(QString, name);
        QFETCH(QString, outcome);
        QFETCH(QStringList, probed);

        StandIns standIns;
        standIns.setQueueListing(listing);
        for (auto it = statuses.cbegin(); it != statuses.cend(); ++it)
            standIns.setLongStatus(it.key(), it.value());

        QString result;
        try {
            result = resolve_cups_queue(name);
        } catch (const Error &error) {
            result = error.message();
        }
        QCOMPARE(result, outcome);

        // One argument list per run, in the order of the runs. The check for emptiness has to come
        // before first(), which must not be called on an empty list.
        const QList<QStringList> runs = standIns.invocations("lpstat");
        QVERIFY(!runs.isEmpty());
        QCOMPARE(runs.first(), QStringList { "-e" });
        QStringList longRuns;
        for (const QStringList &arguments : runs.mid(1)) {
            // mid() copes with a list that is too short, at() does not, so the size is checked
            // before the third argument is read as the queue name.
            QCOMPARE(arguments.mid(0, 2), (QStringList { "-l", "-p" }));
            QCOMPARE(arguments.size(), 3);
            longRuns.append(arguments.at(2));
        }
        QCOMPARE(longRuns, probed);
    }

    // With no server lpstat complains and fails, but prints no names: that is simply no queue.
    void unreachableServerMeansNoQueue()
    {
        StandIns standIns;
        standIns.failLpstat("lpstat: Bad file descriptor\n", 1);
        try {
            resolve_cups_queue("Zebra ZD421");
            QFAIL("resolved without any queue");
        } catch (const Error &error) {
            QCOMPARE(error.message(), QStringLiteral("No CUPS queue found for printer \"Zebra ZD421\""));
        }
    }

    // A failing exit status is not looked at: the names it printed still count.
    void failingListingStillResolves()
    {
        StandIns standIns;
        // The name asked for is the description, not the queue name, so success needs the long
        // status as well as the listing.
        standIns.addQueue("Zebra_ZD421", "Zebra ZD421");
        standIns.failLpstat("lpstat: some destinations are unavailable\n", 1);
        QCOMPARE(resolve_cups_queue("Zebra ZD421"), QStringLiteral("Zebra_ZD421"));
    }

    // The queue exists under exactly this name, but without lpstat there is no listing to find it
    // in, and the failure to start must not be reported as a missing queue.
    void missingLpstat()
    {
        StandIns standIns;
        standIns.addQueue("Zebra_ZD421");
        standIns.removeFromPath({ "lpstat" });
        try {
            resolve_cups_queue("Zebra_ZD421");
            QFAIL("resolved without lpstat");
        } catch (const Error &error) {
            // The fixed text is 22 characters long, blank included, so a larger size means that a
            // reason follows it.
            QVERIFY2(error.message().startsWith("Failed to run lpstat: ") && error.message().size() > 22,
                qPrintable(error.message()));
            QVERIFY2(error.message().contains("No such file or directory"), qPrintable(error.message()));
        }
    }

    void lpCommandLine_data()
    {
        QTest::addColumn<quint32>("widthMm");
        QTest::addColumn<quint32>("heightMm");
        QTest::addColumn<quint32>("copies");
        QTest::addColumn<QString>("copiesArgument");
        QTest::addColumn<QString>("media");
        // Zero copies becomes "1", so a caller that gives no count still gets one label.
        QTest::newRow("no copies means one") << 62u << 29u << 0u << "1"
                                             << "media=Custom.62x29mm";
        QTest::newRow("one copy") << 62u << 29u << 1u << "1"
                                  << "media=Custom.62x29mm";
        QTest::newRow("three copies") << 100u << 50u << 3u << "3"
                                      << "media=Custom.100x50mm";
        // 4294967295 is the largest quint32. On its way through a signed 32-bit integer it would
        // turn into -1, in the media size as well as in the copy count.
        QTest::newRow("largest values") << 4294967295u << 7u << 4294967295u << "4294967295"
                                        << "media=Custom.4294967295x7mm";
    }
    void lpCommandLine()
    {
        QFETCH(quint32, widthMm);
        QFETCH(quint32, heightMm);
        QFETCH(quint32, copies);
        QFETCH(QString, copiesArgument);
        QFETCH(QString, media);
        // Each element is one argument of lp. The queue name with its blank, semicolon and $(x)
        // stays a single element without quoting or escaping, each option is directly followed by
        // its value, and the file comes last.
        const QStringList expected { "-d", "Front desk; $(x)", "-n", copiesArgument, "-o", media, "-t", "Lumbra badge",
            "/tmp/lumbra-badge-x.pdf" };
        QCOMPARE(lpArguments("Front desk; $(x)", widthMm, heightMm, copies, "/tmp/lumbra-badge-x.pdf"), expected);
    }
};

// The class with Q_OBJECT lives in this source file, so the moc output has to be included here,
// after the class is complete.
QTEST_GUILESS_MAIN(TestCupsQueue)
#include "tst_cupsqueue.moc"
