#include "native/error.h"
#include "native/externalprogram.h"
#include "native/nativeservices.h"
#include "support/async.h"
#include "support/standins.h"
#include "support/temphome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <chrono>
#include <vector>

using lumbra::Error;
using lumbra::native::open_pdf_for_print;
using lumbra::native::print_pdf_cups;
using lumbra::test::await;
using lumbra::test::errorOf;
using lumbra::test::StandIns;
using lumbra::test::start;
using lumbra::test::TempHome;

namespace {

// Binary bytes, a NUL among them, as in a real PDF.
const char pdfData[] = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj <<>> endobj\n\0\xff trailer\n%%EOF\n";
// The size is given because the data holds a NUL, at which a constructor taking just the pointer
// would stop. One is subtracted for the terminator that the compiler adds to the literal.
const QByteArray pdf(pdfData, sizeof pdfData - 1);

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Hidden and System widen the listing, so that leftovers which a plain listing skips, such as
// broken links, are still noticed.
QStringList badgeFiles(const QString &dir)
{
    return QDir(dir).entryList({ "lumbra-badge-*" }, QDir::Files | QDir::Hidden | QDir::System);
}

// The directory must come without a trailing slash, as one is added for the prefix and skipped
// again before the name is matched.
bool isBadgePath(const QString &path, const QString &dir)
{
    // The name carries a random UUID of version 4: the third group starts with 4 and the fourth
    // with 8, 9, a or b. A fixed or counted name would not match.
    static const QRegularExpression name(
        "^lumbra-badge-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.pdf$");
    return path.startsWith(dir + QLatin1Char('/')) && name.match(path.mid(dir.size() + 1)).hasMatch();
}

// Runs a call to its end and notes that it ended and how.
QCoro::Task<> track(QCoro::Task<> call, int *ended, QStringList *errors)
{
    // The task is a parameter by value, so the coroutine frame owns it while it is suspended. The
    // two pointers are not owned; their targets must live until the coroutine has ended.
    try {
        co_await std::move(call);
    } catch (const Error &error) {
        errors->append(error.message());
    }
    // Reached after success and after an Error alike, so the counter tells how many calls are over
    // and the error list tells how many of them failed.
    ++*ended;
}

// Sets how long lp and lpstat may run, for the life of the object.
struct ProgramTimeout {
    // The old limit is read in the initialiser, before the body replaces it. The setting is global
    // to the process, so without the restore in the destructor a short limit would leak into the
    // tests that follow.
    explicit ProgramTimeout(std::chrono::milliseconds timeout) : previous(lumbra::native::programTimeout())
    {
        lumbra::native::setProgramTimeout(timeout);
    }
    ~ProgramTimeout() { lumbra::native::setProgramTimeout(previous); }
    std::chrono::milliseconds previous;
};

} // namespace

class TestPrintPdfCups : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void submitsTheBadge_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<quint32>("widthMm");
        QTest::addColumn<quint32>("heightMm");
        QTest::addColumn<quint32>("copies");
        QTest::addColumn<QStringList>("options"); // arguments 1 to 8
        // Zero copies still prints one badge: 0 becomes "-n 1". The printer is given by its
        // description here, and lp must receive the queue name, Zebra_ZD421, instead.
        QTest::newRow("by description, no copies")
            << "Zebra ZD421" << 62u << 29u << 0u
            << QStringList { "-d", "Zebra_ZD421", "-n", "1", "-o", "media=Custom.62x29mm", "-t", "Lumbra badge" };
        // A printer given by its queue name is passed on unchanged, and three copies stay three.
        QTest::newRow("by queue name, three copies")
            << "Brother_QL" << 102u << 51u << 3u
            << QStringList { "-d", "Brother_QL", "-n", "3", "-o", "media=Custom.102x51mm", "-t", "Lumbra badge" };
    }
    void submitsTheBadge()
    {
        QFETCH(QString, printer);
        QFETCH(quint32, widthMm);
        QFETCH(quint32, heightMm);
        QFETCH(quint32, copies);
        QFETCH(QStringList, options);

        TempHome home;
        StandIns standIns;
        standIns.addQueue("Zebra_ZD421", "Zebra ZD421");
        standIns.addQueue("Brother_QL", "Brother QL-820NWB");
        await(print_pdf_cups(printer, base64(pdf), widthMm, heightMm, copies));

        const QList<QStringList> runs = standIns.invocations("lp");
        QCOMPARE(runs.size(), 1);
        const QStringList &arguments = runs.first();
        // Eight option arguments and then the file, which is compared separately because its name
        // differs from run to run.
        QCOMPARE(arguments.size(), 9);
        QCOMPARE(arguments.mid(0, 8), options);
        const QString file = arguments.at(8);
        QVERIFY2(isBadgePath(file, home.tmpDir()), qPrintable(file));
        // What lp found at that path while it ran: exactly the decoded bytes.
        QCOMPARE(standIns.submittedFile(file).value_or("<not there>"), pdf);
        QVERIFY(!QFile::exists(file));
        QCOMPARE(badgeFiles(home.tmpDir()), QStringList());
    }

    void lpFailure_data()
    {
        QTest::addColumn<QByteArray>("stderrText");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // White space is cut at both ends of the text, while the prefix is kept as it is.
        QTest::newRow("trimmed stderr") << QByteArray("\n  lp: The printer or class does not exist.  \n") << 1
                                        << "lp failed: lp: The printer or class does not exist.";
        // With nothing on stderr the prefix stands alone, including its trailing space.
        QTest::newRow("empty stderr") << QByteArray() << 2 << "lp failed: ";
        // The byte fc is Latin-1 and invalid in UTF-8, so it becomes U+FFFD, the bytes ef bf bd;
        // the valid pair c3 bc stays. The letters b and e are written as escapes, and the expected
        // literal is split after bd, because a hex escape swallows all hex digits that follow it.
        QTest::newRow("invalid UTF-8 replaced")
            << QByteArray("lp: Druckerwarteschlange \xfc\x62\x65rf\xc3\xbcllt\n") << 1
            << QString::fromUtf8("lp failed: lp: Druckerwarteschlange "
                                 "\xef\xbf\xbd"
                                 "berf\xc3\xbcllt");
        // Shells report a child killed by signal 9 as 128 + 9 = 137. For the caller this is an
        // ordinary exit with a non-zero status, unlike the next row, where lp itself dies by a
        // signal.
        QTest::newRow("status of a killed shell") << QByteArray("Killed") << 137 << "lp failed: Killed";
        QTest::newRow("ended by a signal") << QByteArray("lp: cancelled\n") << 0 << "lp failed: lp: cancelled";
    }
    void lpFailure()
    {
        QFETCH(QByteArray, stderrText);
        QFETCH(int, status); // 0: ended by a signal
        QFETCH(QString, error);

        TempHome home;
        StandIns standIns;
        standIns.addQueue("Zebra_ZD421");
        // Zero is free to mark the signal case, as an exit status of 0 would not be a failure.
        if (status == 0)
            standIns.killLp(stderrText);
        else
            standIns.failLp(stderrText, status);
        QCOMPARE(errorOf(print_pdf_cups("Zebra_ZD421", base64(pdf), 62, 29, 1)), error);
        const QList<QStringList> runs = standIns.invocations("lp");
        // One run only: a failed print is not tried again, which could produce a second badge.
        QCOMPARE(runs.size(), 1);
        // The file was complete while lp ran and is removed only afterwards, even though lp
        // failed.
        QCOMPARE(standIns.submittedFile(runs.first().last()).value_or("<not there>"), pdf);
        QCOMPARE(badgeFiles(home.tmpDir()), QStringList());
    }

    void missingLpRemovesTheFile()
    {
        TempHome home;
        StandIns standIns;
        standIns.addQueue("Zebra_ZD421");
        standIns.removeFromPath({ "lp" });
        const QString error = errorOf(print_pdf_cups("Zebra_ZD421", base64(pdf), 62, 29, 1));
        QVERIFY2(
            error.startsWith("Failed to run lp: ") && error.contains("No such file or directory"), qPrintable(error));
        // The queue was looked up before lp was found to be missing. An exact queue name takes a
        // single lpstat run.
        QCOMPARE(standIns.invocations("lpstat").size(), 1);
        QCOMPARE(badgeFiles(home.tmpDir()), QStringList());
    }

    // Each of these stops before a file is written or lp is run.
    void failsEarly_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("pdfBase64");
        QTest::addColumn<QString>("removed"); // program taken off PATH
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("lpstatRuns");
        const QString good = base64(pdf);
        // Eight characters come before the line break, hence offset 8. Line breaks are not
        // skipped, although some Base64 writers insert them.
        QTest::newRow("line break in the Base64") << "Zebra_ZD421" << good.left(8) + "\n" + good.mid(8) << ""
                                                  << "Base64 decode failed: Invalid character U+000A at offset 8" << 0;
        // Two padding signs mean one byte: six bits from Q and the top two from R. R has the value
        // 17, binary 010001, so its low four bits are 0001 and not zero, and the text is refused
        // instead of being rounded down.
        QTest::newRow("stray bits") << "Zebra_ZD421"
                                    << "QR=="
                                    << ""
                                    << "Base64 decode failed: Invalid last character 'R' (U+0052) at offset 1: its "
                                       "unused low bits are not zero"
                                    << 0;
        // A name that matches nothing costs three lpstat runs, against one for an exact queue
        // name, so all the lookups are tried before the call gives up.
        QTest::newRow("unknown printer") << "Dymo 450" << good << ""
                                         << "No CUPS queue found for printer \"Dymo 450\"" << 3;
        QTest::newRow("no lpstat") << "Zebra_ZD421" << good << "lpstat"
                                   << "Failed to run lpstat: " << 0;
    }
    void failsEarly()
    {
        QFETCH(QString, printer);
        QFETCH(QString, pdfBase64);
        QFETCH(QString, removed);
        QFETCH(QString, error);
        QFETCH(int, lpstatRuns);

        TempHome home;
        StandIns standIns;
        standIns.addQueue("Zebra_ZD421", "Zebra ZD421");
        standIns.addQueue("Brother_QL", "Brother QL-820NWB");
        if (!removed.isEmpty())
            standIns.removeFromPath({ removed });
        const QString actual = errorOf(print_pdf_cups(printer, pdfBase64, 62, 29, 1));
        // A prefix alone is not enough: some reason must follow it, so the message has to be
        // longer than the expected text.
        if (error.endsWith(": "))
            QVERIFY2(actual.startsWith(error) && actual.size() > error.size(), qPrintable(actual));
        else
            QCOMPARE(actual, error);
        QCOMPARE(standIns.invocations("lpstat").size(), lpstatRuns);
        QCOMPARE(standIns.invocations("lp").size(), 0);
        QCOMPARE(badgeFiles(home.tmpDir()), QStringList());
    }

    void programThatCannotStart_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("present"); // on PATH but not executable
        QTest::addColumn<QString>("error");
        QTest::newRow("no lp") << "lp" << false << "Failed to run lp: No such file or directory";
        // A file that is present but not executable must give a different reason from an absent
        // one, so the user can tell a missing package from wrong permissions.
        QTest::newRow("lp not executable") << "lp" << true << "Failed to run lp: Permission denied";
        QTest::newRow("no lpstat") << "lpstat" << false << "Failed to run lpstat: No such file or directory";
        QTest::newRow("lpstat not executable") << "lpstat" << true << "Failed to run lpstat: Permission denied";
    }
    void programThatCannotStart()
    {
        QFETCH(QString, program);
        QFETCH(bool, present);
        QFETCH(QString, error);
        TempHome home;
        StandIns standIns;
        standIns.addQueue("Zebra_ZD421");
        if (present)
            standIns.makeNotExecutable({ program });
        else
            standIns.removeFromPath({ program });
        QCOMPARE(errorOf(print_pdf_cups("Zebra_ZD421", base64(pdf), 62, 29, 1)), error);
        QCOMPARE(badgeFiles(home.tmpDir()), QStringList());
    }

    // A spooler that never answers does not hold the badge: the call fails after the time-out.
    void hungProgramsTimeOut_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("error");
        QTest::newRow("lp") << "lp"
                            << "lp failed: lp gave no answer within 1 s";
        // A time-out of lpstat also carries the "lp failed" prefix; the program that hung is named
        // after it.
        QTest::newRow("lpstat") << "lpstat"
                                << "lp failed: lpstat gave no answer within 1 s";
    }
    void hungProgramsTimeOut()
    {
        QFETCH(QString, program);
        QFETCH(QString, error);
        TempHome home;
        StandIns standIns;
        standIns.addQueue("Zebra_ZD421");
        // The delay of 20 s is far above both the limit of 1 s and the 15 s bound below. A call
        // that waited for the program to finish would therefore break the bound, while a slow
        // machine still has room.
        if (program == QLatin1String("lp"))
            standIns.setLpDelayMs(20000);
        else
            standIns.setLpstatDelayMs(20000);
        const ProgramTimeout timeout(std::chrono::seconds(1));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(errorOf(print_pdf_cups("Zebra_ZD421", base64(pdf), 62, 29, 1)), error);
        QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(badgeFiles(home.tmpDir()), QStringList());
    }

    // Every call has a worker of its own: with many prints stuck on lp, the viewer still opens at once.
    void callsDoNotWaitForOneAnother()
    {
        TempHome home;
        StandIns standIns;
        standIns.addQueue("Zebra_ZD421");
        // Each lp would sleep for 8 s but is stopped after 4 s, so all the prints end by time-out,
        // and until then they stay stuck together.
        standIns.setLpDelayMs(8000);
        const ProgramTimeout timeout(std::chrono::seconds(4));
        int ended = 0;
        QStringList errors;
        std::vector<QCoro::Task<>> prints;
        for (int i = 0; i < 24; ++i)
            prints.push_back(track(print_pdf_cups("Zebra_ZD421", base64(pdf), 62, 29, 1), &ended, &errors));
        // Waits until all 24 lp runs exist at the same time. A pool with fewer workers would start
        // some of them only after others had ended.
        QTRY_COMPARE(standIns.invocations("lp").size(), 24);
        await(open_pdf_for_print(base64(pdf)));
        // The viewer call has returned and not one print is over, so it did not queue behind them.
        QCOMPARE(ended, 0);
        // All tasks must finish before the test returns, since they write to the local counter and
        // error list.
        for (QCoro::Task<> &print : prints)
            await(std::move(print));
        QCOMPARE(ended, 24);
        QCOMPARE(errors, QStringList(24, QStringLiteral("lp failed: lp gave no answer within 4 s")));
    }

    void unwritableTempDir()
    {
        TempHome home;
        StandIns standIns;
        standIns.addQueue("Zebra_ZD421");
        // The directory is never created, so writing the PDF fails after the queue was found and
        // before lp could run.
        home.setEnv("TMPDIR", QFile::encodeName(home.path() + "/no-such-dir"));
        QCOMPARE(errorOf(print_pdf_cups("Zebra_ZD421", base64(pdf), 62, 29, 1)),
            QStringLiteral("Failed to write temp PDF: No such file or directory"));
        QCOMPARE(standIns.invocations("lp").size(), 0);
    }

    // Overlapping jobs (duplicate printing, scan-to-print) each get a file of their own.
    void concurrentCallsKeepTheirFiles()
    {
        TempHome home;
        StandIns standIns;
        standIns.addQueue("Zebra_ZD421", "Zebra ZD421");
        standIns.addQueue("Brother_QL", "Brother QL-820NWB");
        // Keeps the first lp running long enough for the second job to overlap it; without overlap
        // a shared file name might go unnoticed.
        standIns.setLpDelayMs(300);
        // Different bytes for each job, so a file that was overwritten or swapped shows up in the
        // comparison.
        const QByteArray other = pdf + "second badge";
        auto first = start(print_pdf_cups("Zebra ZD421", base64(pdf), 62, 29, 1));
        auto second = start(print_pdf_cups("Brother_QL", base64(other), 62, 29, 1));
        await(std::move(first));
        await(std::move(second));

        const QList<QStringList> runs = standIns.invocations("lp");
        QCOMPARE(runs.size(), 2);
        // Argument 1 is the queue name after "-d". The names are sorted because either job may
        // reach lp first.
        QStringList queues { runs.at(0).at(1), runs.at(1).at(1) };
        queues.sort();
        QCOMPARE(queues, (QStringList { "Brother_QL", "Zebra_ZD421" }));
        for (const QStringList &run : runs) {
            const QByteArray expected = run.at(1) == "Zebra_ZD421" ? pdf : other;
            QCOMPARE(standIns.submittedFile(run.last()).value_or("<not there>"), expected);
        }
        QVERIFY(runs.at(0).last() != runs.at(1).last());
        QCOMPARE(badgeFiles(home.tmpDir()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestPrintPdfCups)
#include "tst_printpdfcups.moc"
