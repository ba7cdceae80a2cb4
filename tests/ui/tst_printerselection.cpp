/*
 * Checks the rules behind the printer list in the settings, without any widget. A selection is
 * built from the printers found, the connection state and the selected names; from it come the
 * rows, the missing names and whether the strategy is shown. Ticking and unticking are checked
 * apart, as plain operations on a list of names.
 */
#include "ui/settings/printerselection.h"

#include <QTest>

using namespace lumbra::ui;

namespace {

// Writes the rows as one line, so a single string comparison covers order, ticks and missing
// marks.
QString describe(const QList<PrinterRow> &rows)
{
    QStringList out;
    for (const PrinterRow &row : rows)
        out.append((row.ticked ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + row.name
            + (row.missing ? QStringLiteral(" (missing)") : QString()));
    return out.join(QStringLiteral(", "));
}

} // namespace

class TestPrinterSelection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rows_data()
    {
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("missing");
        QTest::addColumn<bool>("strategy");

        // X is selected but not found, so only B counts and one usable printer is too few for the
        // strategy.
        QTest::newRow("connected with A and B, selection [B, X]")
            << QStringList { "A", "B" } << true << QStringList { "B", "X" } << "[ ] A, [x] B, [x] X (missing)" << 1
            << false;
        // While disconnected nothing can be called missing, so B and X both count and the strategy
        // shows.
        QTest::newRow("the same while QZ Tray is gone: nothing listed, both count")
            << QStringList {} << false << QStringList { "B", "X" } << "" << 0 << true;
        QTest::newRow("missing names in the order of the selection")
            << QStringList { "A" } << true << QStringList { "Z", "A", "Y" } << "[x] A, [x] Z (missing), [x] Y (missing)"
            << 2 << false;
        // Rows follow the order found, not the order selected.
        QTest::newRow("two found and selected")
            << QStringList { "A", "B" } << true << QStringList { "B", "A" } << "[x] A, [x] B" << 0 << true;
        QTest::newRow("nothing selected") << QStringList { "A" } << true << QStringList {} << "[ ] A" << 0 << false;
    }

    void rows()
    {
        QFETCH(QStringList, found);
        QFETCH(bool, connected);
        QFETCH(QStringList, selected);
        QFETCH(QString, rows);
        QFETCH(int, missing);
        QFETCH(bool, strategy);
        const PrinterSelection selection { found, connected, selected };
        QCOMPARE(describe(printerRows(selection)), rows);
        QCOMPARE(missingPrinters(selection).size(), missing);
        QCOMPARE(strategyShown(selection), strategy);
    }

    void tickingKeepsTheOrderOfTicking()
    {
        QStringList names = tickPrinter({}, "A");
        names = tickPrinter(names, "C");
        QCOMPARE(names, QStringList({ "A", "C" }));
        names = untickPrinter(names, "A");
        QCOMPARE(names, QStringList({ "C" }));
        // Ticking again appends at the end; A does not get its earlier place back.
        names = tickPrinter(names, "A");
        QCOMPARE(names, QStringList({ "C", "A" }));
        // Unticking removes each occurrence, so a list with duplicates is left without the name.
        QCOMPARE(untickPrinter({ "A", "B", "A" }, "A"), QStringList({ "B" }));
    }
};

QTEST_GUILESS_MAIN(TestPrinterSelection)
#include "tst_printerselection.moc"
