/*
 * Checks the decisions behind the onboarding wizard as plain functions, with no window, network or
 * stored state. Most tests are tables: a _data slot declares the columns and rows, and the slot of
 * the same name runs once per row and compares the function's result with the expected column.
 * Column names are matched as text at run time, so a renamed column has to change in both slots.
 * The rules cover the ways out of the wizard, the connection test on step 2, and how the printer
 * selection is loaded, changed and stored. Texts are compared by translation key, so new wording
 * does not break these tests.
 */
#include "ui/widgets/buttons.h"
#include "ui/wizard/printerchoice.h"
#include "ui/wizard/wizardsteps.h"

#include <QTest>

using namespace lumbra::ui;

// Lets QVariant carry the two enums, which is how the table columns store them and QFETCH reads
// them.
Q_DECLARE_METATYPE(TestStatus)
Q_DECLARE_METATYPE(WayOut)

class TestWizardRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only the two ways out that leave before QZ Tray is set up count as skipped. Done on step 2
    // does not, and neither does anything that comes after a connection. A new WayOut value needs
    // a row here.
    void waysOut_data()
    {
        QTest::addColumn<WayOut>("way");
        QTest::addColumn<bool>("qzSkipped");
        QTest::newRow("step 1 skip to the system dialog") << WayOut::SkipToSystemDialog << true;
        QTest::newRow("step 2 done") << WayOut::Done << false;
        QTest::newRow("step 2 skip for now") << WayOut::SkipForNow << true;
        QTest::newRow("step 2 skip printer setup") << WayOut::SkipPrinterSetup << false;
        QTest::newRow("step 3 finish") << WayOut::Finish << false;
        QTest::newRow("step 3 skip printers") << WayOut::SkipPrinters << false;
    }

    void waysOut()
    {
        QFETCH(WayOut, way);
        QFETCH(bool, qzSkipped);
        QCOMPARE(qzSkippedFor(way), qzSkipped);
    }

    // One row per status, covering everything step 2 derives from it. While a test is running, the
    // status line still says "not tested" and the link remains "skip for now"; only the button
    // changes. The hint belongs to the failed status alone, and the way to the printers to the
    // connected one alone.
    void connectionTest_data()
    {
        QTest::addColumn<TestStatus>("status");
        QTest::addColumn<QString>("buttonKey");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("statusKey");
        QTest::addColumn<bool>("hint");
        QTest::addColumn<bool>("onToPrinters");
        QTest::addColumn<WayOut>("link");

        QTest::newRow("idle") << TestStatus::Idle << "onboarding.testConnection" << true << false
                              << "onboarding.notTested" << false << false << WayOut::SkipForNow;
        QTest::newRow("testing") << TestStatus::Testing << "onboarding.testing" << false << true
                                 << "onboarding.notTested" << false << false << WayOut::SkipForNow;
        QTest::newRow("connected") << TestStatus::Connected << "onboarding.testConnection" << true << false
                                   << "onboarding.connected" << false << true << WayOut::SkipPrinterSetup;
        QTest::newRow("failed") << TestStatus::Failed << "onboarding.retryConnection" << true << false
                                << "onboarding.notDetected" << true << false << WayOut::SkipForNow;
    }

    // QTEST compares a value with the current row's column of that name, so the expected values
    // need no QFETCH.
    void connectionTest()
    {
        QFETCH(TestStatus, status);
        const TestButtonState button = testButtonState(status);
        QTEST(button.textKey, "buttonKey");
        QTEST(button.enabled, "enabled");
        QTEST(button.busy, "busy");
        QTEST(testStatusSign(status).textKey, "statusKey");
        QTEST(showsConnectionHint(status), "hint");
        const Step2Ways ways = step2Ways(status);
        QTEST(ways.continueToPrinters, "onToPrinters");
        QTEST(ways.linkWay, "link");
    }

    // Either argument is enough for Connected. The case (false, true) is the one to keep: the
    // attempt itself did not succeed, but a connection is there, and the user should not be told
    // that QZ Tray was not detected.
    void testOutcomeCountsAConnectionThatIsUpAnyway()
    {
        QCOMPARE(testOutcome(true, false), TestStatus::Connected);
        QCOMPARE(testOutcome(false, true), TestStatus::Connected);
        QCOMPARE(testOutcome(false, false), TestStatus::Failed);
    }

    void siteDomainAndButtonText()
    {
        QCOMPARE(qzSiteDomain(QStringLiteral("https://qz.io/download/")), QStringLiteral("qz.io"));
        QCOMPARE(qzSiteDomain(QStringLiteral("http://localhost:8080/qz-tray")), QStringLiteral("localhost"));
        QCOMPARE(qzSiteDomain(QString()), QString());
        QCOMPARE(literalButtonText(QStringLiteral("Save & Finish")), QStringLiteral("Save && Finish"));
    }

    // Stored names win whenever there are any: they are kept in their order, including ones that
    // were not found. Only with nothing stored and exactly one printer found is that printer
    // chosen. So stored "Old" with "QL-820" found stays "Old".
    void selectionAfterLoading_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QStringList>("selection");
        QTest::newRow("one printer, nothing stored")
            << QStringList() << QStringList { "QL-820" } << QStringList { "QL-820" };
        QTest::newRow("two printers, nothing stored") << QStringList() << QStringList { "A", "B" } << QStringList();
        QTest::newRow("none found") << QStringList() << QStringList() << QStringList();
        QTest::newRow("one printer, another stored")
            << QStringList { "Old" } << QStringList { "QL-820" } << QStringList { "Old" };
        QTest::newRow("stored kept in its order")
            << QStringList { "B", "Gone", "A" } << QStringList { "A", "B" } << QStringList { "B", "Gone", "A" };
    }

    void selectionAfterLoading()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, found);
        // The full qualification is needed: inside this class the bare name means the test slot
        // itself, which takes no arguments.
        QTEST(lumbra::ui::selectionAfterLoading(stored, found), "selection");
    }

    // A pressed name that is present is removed wherever it occurs, so A, B, A becomes B; an
    // absent one goes to the end. The order of the result is the order in which the names are
    // stored.
    void pressingPrinters_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("appended at the end") << QStringList { "B" } << "A" << QStringList { "B", "A" };
        QTest::newRow("removed") << QStringList { "A", "B" } << "A" << QStringList { "B" };
        QTest::newRow("every occurrence removed") << QStringList { "A", "B", "A" } << "A" << QStringList { "B" };
        QTest::newRow("earlier names kept") << QStringList { "Gone" } << "A" << QStringList { "Gone", "A" };
    }

    void pressingPrinters()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, pressed);
        QTEST(toggledSelection(before, pressed), "after");
    }

    // The button is disabled in one case only: printers were found and none is selected. The text
    // depends on the selection alone, so a stored name that was not found still gives "save and
    // finish".
    void finishButton_data()
    {
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QString>("textKey");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("printers, none chosen")
            << QStringList() << QStringList { "A", "B" } << "onboarding.finish" << false;
        QTest::newRow("printers, one chosen")
            << QStringList { "A" } << QStringList { "A", "B" } << "onboarding.saveFinish" << true;
        QTest::newRow("no printers found") << QStringList() << QStringList() << "onboarding.finish" << true;
        QTest::newRow("only names from an earlier setup")
            << QStringList { "Gone" } << QStringList { "A" } << "onboarding.saveFinish" << true;
    }

    void finishButton()
    {
        QFETCH(QStringList, selection);
        QFETCH(QStringList, found);
        const FinishButtonState state = finishButtonState(selection, found);
        QTEST(state.textKey, "textKey");
        QTEST(state.enabled, "enabled");
    }

    // Every field set here differs from the default on purpose, including an unknown key in extra,
    // so a function that rebuilt the settings from defaults would fail the comparison.
    void finishingReplacesOnlyThePrinterNames()
    {
        lumbra::badge::BadgeSettings before = lumbra::badge::DEFAULT_BADGE_SETTINGS;
        before.templateId = QStringLiteral("modern");
        before.printer.printerNames = { QStringLiteral("Old") };
        before.printer.copies = 3;
        before.printer.extra.insert(QStringLiteral("unknown"), 7);
        const QStringList selection { QStringLiteral("B"), QStringLiteral("Old") };

        lumbra::badge::BadgeSettings expected = before;
        expected.printer.printerNames = selection;
        const lumbra::badge::BadgeSettings after = withPrinterSelection(before, selection);
        QCOMPARE(after.toJson(), expected.toJson());
        QCOMPARE(after.printer.printerNames, selection);
    }
};

// Runs without a GUI application, so the functions tested here must not create widgets.
QTEST_GUILESS_MAIN(TestWizardRules)
#include "tst_wizardrules.moc"
