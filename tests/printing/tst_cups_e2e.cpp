/*
 * Sends generated one-page PDFs through print_pdf_cups to a real CUPS scheduler and checks what
 * comes out. initTestCase takes the scheduler's address and output folders from the environment
 * and must run first, as the later tests use them. Two tests cover refusals, one by the queue
 * lookup and one by lp; the last follows a label to the finished PDF, its page size and the page
 * log.
 */
#include "native/error.h"
#include "native/nativeservices.h"
#include "support/async.h"
#include "support/temphome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

// A badge that travels all the way through a real CUPS scheduler into a cups-pdf queue. scripts/run-tests
// starts the scheduler when it runs as root and tells this test where it is.
namespace {

// A one-page PDF of the given size in points, with one line of text.
QByteArray onePagePdf(double width, double height)
{
    const QByteArray content = "BT /F1 12 Tf 10 40 Td (Badge) Tj ET";
    const QList<QByteArray> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width, 'f', 3) + ' '
            + QByteArray::number(height, 'f', 3) + "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    // The cross-reference table needs the byte position of each object, so it is noted just before
    // the object is appended. Object numbers start at 1: list index 0 is written as "1 0 obj".
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count is one more than the number of objects, because entry 0 is the head of the free
    // list: five objects give six entries.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Entries have a fixed width of 20 bytes: ten digits, " 00000 n", a space and the newline. The
    // space before the newline is part of the format, so it must stay.
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Gives back whatever standard output there is. A program that cannot start or writes nothing
// yields an empty text, so callers see no difference between the two.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// An inch is 72 points and 25.4 mm, so a 62 x 29 mm label measures about 175.75 x 82.20 points.
constexpr double pointsPerMm = 72.0 / 25.4;

} // namespace

class TestCupsEndToEnd : public QObject {
    Q_OBJECT

    QString m_server;
    QString m_output;
    // May stay empty; then only the check of the page log is left out.
    QString m_logs;

private Q_SLOTS:
    void initTestCase()
    {
        m_server = qEnvironmentVariable("LUMBRA_E2E_CUPS_SERVER");
        m_output = qEnvironmentVariable("LUMBRA_E2E_CUPS_PDF_OUT");
        m_logs = qEnvironmentVariable("LUMBRA_E2E_CUPS_LOGS");
        if (m_server.isEmpty() || m_output.isEmpty()) {
            // A skipped test is easily overlooked, so on CI a missing setup counts as a failure.
            // Elsewhere a skip here, in initTestCase, skips all tests of the class.
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                QFAIL("CI=true but no CUPS end-to-end setup: run the tests through scripts/run-tests as root");
            QSKIP("needs the private CUPS scheduler that scripts/run-tests starts when run as root "
                  "(LUMBRA_E2E_CUPS_SERVER and LUMBRA_E2E_CUPS_PDF_OUT not set)");
        }
        // lp and lpstat of this process and its children talk to that scheduler only.
        qputenv("CUPS_SERVER", m_server.toUtf8());
    }

    // The real lpstat's answers: a name that is neither a queue nor a description is refused.
    void unknownPrinterIsRefused()
    {
        // The name differs from the description "Brother QL-820NWB" only in its letter case, so
        // this also shows that the match is case-sensitive.
        const QByteArray pdf = onePagePdf(62 * pointsPerMm, 29 * pointsPerMm);
        QCOMPARE(lumbra::test::errorOf(lumbra::native::print_pdf_cups(
                     QStringLiteral("brother ql-820nwb"), QString::fromLatin1(pdf.toBase64()), 62, 29, 1)),
            QStringLiteral("No CUPS queue found for printer \"brother ql-820nwb\""));
    }

    // The real lp's refusal reaches the caller, and the temporary PDF is gone all the same.
    void queueRefusingJobsFailsWithLpsMessage()
    {
        lumbra::test::TempHome home;
        const QString ppd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
        // A queue of its own, so that closing it does not disturb QL820, which the next test
        // prints to. "-E" after "-p" enables the queue and lets it accept jobs.
        QCOMPARE(QProcess::execute(QStringLiteral("lpadmin"),
                     { "-p", "QL820_closed", "-E", "-v", qEnvironmentVariable("LUMBRA_E2E_CUPS_DEVICE"), "-P", ppd }),
            0);
        // Has to follow lpadmin, whose "-E" would open the queue again. The queue still exists, so
        // the lookup succeeds and the refusal comes from lp itself.
        QCOMPARE(QProcess::execute(QStringLiteral("cupsreject"), { "QL820_closed" }), 0);
        const QByteArray pdf = onePagePdf(62 * pointsPerMm, 29 * pointsPerMm);
        const QString message = lumbra::test::errorOf(lumbra::native::print_pdf_cups(
            QStringLiteral("QL820_closed"), QString::fromLatin1(pdf.toBase64()), 62, 29, 1));
        QVERIFY2(
            message.startsWith(QLatin1String("lp failed: ")) && message.contains(QLatin1String("not accepting jobs")),
            qPrintable(message));
        QCOMPARE(QDir(home.tmpDir()).entryList({ QStringLiteral("lumbra-badge-*") }), QStringList());
    }

    void landscapeLabelReachesThePdfQueue()
    {
        // The output folder may already hold PDFs, so the new one is recognised as a name that was
        // not there before.
        const QStringList before = QDir(m_output).entryList({ QStringLiteral("*.pdf") }, QDir::Files);
        const QByteArray pdf = onePagePdf(62 * pointsPerMm, 29 * pointsPerMm);
        // Configured by its description, as users pick printers; the queue itself is QL820.
        lumbra::test::await(lumbra::native::print_pdf_cups(
            QStringLiteral("Brother QL-820NWB"), QString::fromLatin1(pdf.toBase64()), 62, 29, 2));

        QString produced;
        const bool done = QTest::qWaitFor(
            [&] {
                // "lpstat -o" lists the jobs that are not finished yet. Waiting for an empty list
                // first keeps the test from picking up a PDF that is still being written.
                if (!run(QStringLiteral("lpstat"), { QStringLiteral("-o"), QStringLiteral("QL820") })
                         .trimmed()
                         .isEmpty())
                    return false;
                const QStringList now = QDir(m_output).entryList({ QStringLiteral("*.pdf") }, QDir::Files);
                for (const QString &name : now)
                    if (!before.contains(name))
                        produced = QDir(m_output).filePath(name);
                return !produced.isEmpty();
            },
            30000);
        QVERIFY2(done, "the job did not complete into a PDF within 30 s");

        const QString info = run(QStringLiteral("pdfinfo"), { produced });
        // pdfinfo prints the size in points, width before height; the two groups capture these
        // numbers.
        const QRegularExpressionMatch size
            = QRegularExpression(QStringLiteral(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)")).match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        // One point of tolerance, about 0.35 mm, allows for rounding on the way. Width and height
        // are checked separately, so a label turned to portrait, 82 x 176, would fail.
        QVERIFY2(std::fabs(size.captured(1).toDouble() - 62 * pointsPerMm) <= 1.0, qPrintable(info));
        QVERIFY2(std::fabs(size.captured(2).toDouble() - 29 * pointsPerMm) <= 1.0, qPrintable(info));

        // The scheduler's page log names the media and counts both copies.
        if (!m_logs.isEmpty()) {
            QFile pageLog(QDir(m_logs).filePath(QStringLiteral("page_log")));
            QVERIFY(pageLog.open(QIODevice::ReadOnly));
            const QString log = QString::fromUtf8(pageLog.readAll());
            // The log holds a line per job, so "^" must match at every line start, which the
            // multiline option provides. One page in two copies gives "total 2", followed later in
            // the line by the job title and the media name.
            QVERIFY2(log.contains(QRegularExpression(
                         QStringLiteral(R"(^QL820 \S+ \d+ \[[^]]+\] total 2 .*Lumbra badge Custom\.62x29mm)"),
                         QRegularExpression::MultilineOption)),
                qPrintable(log));
        }
    }
};

QTEST_MAIN(TestCupsEndToEnd)
#include "tst_cups_e2e.moc"
