/*
 * Sends a small PDF through print_pdf_cups to a CUPS scheduler run for the test, then checks what
 * comes out of the queue or which error comes back. One CupsSpooler with its queues is built in
 * initTestCase, shared by all tests and released in cleanupTestCase. Each test adds its own
 * TempHome, whose temporary folder shows whether the PDF written for lp was removed again.
 */
#include "native/error.h"
#include "native/nativeservices.h"
#include "support/async.h"
#include "support/cupsspooler.h"
#include "support/temphome.h"

#include <QDir>
#include <QTest>

#include <memory>

using lumbra::Error;
using lumbra::native::print_pdf_cups;
using lumbra::test::await;
using lumbra::test::CupsSpooler;
using lumbra::test::TempHome;

namespace {

// One empty page of 62 x 29 mm.
const QByteArray labelPdf = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                            "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                            "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 175.748 82.205]>>endobj\n"
                            "trailer<</Root 1 0 R>>\n%%EOF\n";

} // namespace

// The command lines against a real scheduler: its lpstat output, its lp answers, its job options.
class TestCupsSpooler : public QObject {
    Q_OBJECT

    std::unique_ptr<CupsSpooler> m_cups;

private Q_SLOTS:
    // A skip here skips the tests below too, so they can use m_cups without checking it for null.
    void initTestCase()
    {
        if (const auto reason = CupsSpooler::unavailableReason())
            QSKIP(qPrintable(*reason));
        m_cups = std::make_unique<CupsSpooler>();
        QVERIFY2(m_cups->startError().isEmpty(), qPrintable(m_cups->startError()));
        // addQueue returns an error text, and an empty one means the queue was made. Closed_Desk
        // passes false as its last argument, and queueRefusingJobs relies on that queue turning
        // jobs away.
        QCOMPARE(m_cups->addQueue("Front_Desk", "Front desk laser"), QString());
        QCOMPARE(m_cups->addQueue("Badge_62", "Zebra ZD421 (entrance)"), QString());
        QCOMPARE(m_cups->addQueue("Closed_Desk", "Closed desk", false), QString());
    }
    void cleanupTestCase() { m_cups.reset(); }

    // The job reaches the driver with its title and the label's size as a custom page size.
    void printsByDescription()
    {
        TempHome home;
        // The printer is given by description, so the resolver has to find Badge_62 in real lpstat
        // output. The copy count of 0 must still print the label.
        await(print_pdf_cups("Zebra ZD421 (entrance)", QString::fromLatin1(labelPdf.toBase64()), 62, 29, 0));
        const auto output = m_cups->waitForOutput("Badge_62");
        QVERIFY(output);
        QVERIFY(output->contains("%%Title: (Lumbra badge)"));
        // 62 x 29 mm is 175.7 x 82.2 pt, passed to the driver in whole points.
        QVERIFY(output->contains("%%BeginFeature: *CustomPageSize True\n175\n82\n"));
        // Once the call has succeeded the temporary PDF must be gone, unlike the one given to the
        // viewer, which stays.
        QCOMPARE(QDir(home.tmpDir()).entryList({ "lumbra-badge-*" }), QStringList());
    }

    // Differs from the description of Badge_62 only in upper and lower case, which is enough to
    // find no queue.
    void unknownPrinter()
    {
        TempHome home;
        try {
            await(print_pdf_cups("zebra zd421 (entrance)", QString::fromLatin1(labelPdf.toBase64()), 62, 29, 1));
            QFAIL("printed on an unknown printer");
        } catch (const Error &error) {
            QCOMPARE(error.message(), QStringLiteral("No CUPS queue found for printer \"zebra zd421 (entrance)\""));
        }
    }

    // The exact queue name is given, so finding the queue succeeds and the refusal comes from lp
    // itself. Its wording is checked at the start and the end, leaving open what lp puts in
    // between.
    void queueRefusingJobs()
    {
        TempHome home;
        try {
            await(print_pdf_cups("Closed_Desk", QString::fromLatin1(labelPdf.toBase64()), 62, 29, 1));
            QFAIL("a rejecting queue took the job");
        } catch (const Error &error) {
            QVERIFY2(error.message().startsWith("lp failed: ")
                    && error.message().endsWith("Destination \"Closed_Desk\" is not accepting jobs."),
                qPrintable(error.message()));
        }
        // The temporary PDF has to be removed after a failed print as well.
        QCOMPARE(QDir(home.tmpDir()).entryList({ "lumbra-badge-*" }), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCupsSpooler)
#include "tst_cupsspooler.moc"
