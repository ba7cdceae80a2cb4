/*
 * Checks how journal records are folded into print marks, how the print filters read those marks,
 * and how a list of kept records stays in order. The record() helper gives records the same ticket
 * and participant, so several records meet in one mark under the key "t:7". printMarks() builds
 * the marks in one go from a list sorted newest first, applyRecord() updates them one record at a
 * time, and keepRecord() maintains the newest-first list itself. The tests are pure data checks
 * and need no window or server.
 */
#include "ui/participants/printmarks.h"

#include <QTest>

using namespace lumbra;
using lumbra::storage::JournalRecord;
using lumbra::storage::PrintOutcome;
using lumbra::storage::PrintSource;
using lumbra::ui::PrintFilter;

namespace {

// The fixed ticket id is what makes records share a mark. A test that wants another key has to
// change the result, as applyingRecords() does by clearing ticketId.
JournalRecord record(const QString &id, qint64 timeMs, PrintOutcome outcome, PrintSource source = PrintSource::List)
{
    JournalRecord made;
    made.id = id;
    made.timeMs = timeMs;
    made.ticketId = QStringLiteral("7");
    made.participantId = QStringLiteral("p");
    made.outcome = outcome;
    made.source = source;
    return made;
}

} // namespace

// The data table stores its cells by meta type, so addColumn() and QFETCH need this list type to
// be known.
Q_DECLARE_METATYPE(QList<JournalRecord>)

class TestPrintMarks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void marks_data()
    {
        QTest::addColumn<QList<JournalRecord>>("newestFirst");
        QTest::addColumn<bool>("printed");
        QTest::addColumn<bool>("lastFailed");
        using O = PrintOutcome;
        QTest::newRow("sent") << QList { record("a", 1, O::Sent) } << true << false;
        QTest::newRow("viewer") << QList { record("a", 1, O::Viewer) } << true << false;
        QTest::newRow("pending") << QList { record("a", 1, O::Pending) } << false << false;
        QTest::newRow("unknown") << QList { record("a", 1, O::Unknown) } << false << false;
        QTest::newRow("failed") << QList { record("a", 1, O::Failed) } << false << true;
        // The two flags are independent: an earlier Sent keeps the badge printed, while the newer
        // failure still sets lastFailed.
        QTest::newRow("failed after sent")
            << QList { record("b", 2, O::Failed), record("a", 1, O::Sent) } << true << true;
        QTest::newRow("sent after failed")
            << QList { record("b", 2, O::Sent), record("a", 1, O::Failed) } << true << false;
        // A Pending record at time 2 decides nothing yet, so the failure at time 1 still counts as
        // the last result. The Skipped row below expects the same.
        QTest::newRow("running after failed")
            << QList { record("b", 2, O::Pending), record("a", 1, O::Failed) } << false << true;
        QTest::newRow("skipped scan after a failure")
            << QList { record("b", 2, O::Skipped), record("a", 1, O::Failed) } << false << true;
    }

    void marks()
    {
        QFETCH(QList<JournalRecord>, newestFirst);
        QFETCH(bool, printed);
        QFETCH(bool, lastFailed);
        const ui::PrintMarks marks = ui::printMarks(newestFirst);
        // Rows with two records must still give one mark, because both carry ticket 7.
        QCOMPARE(marks.size(), 1);
        const ui::PrintMark &mark = marks.value(QStringLiteral("t:7"));
        QCOMPARE(mark.printed(), printed);
        QCOMPARE(mark.lastFailed(), lastFailed);
        QCOMPARE(ui::matchesPrintFilter(&mark, PrintFilter::Printed), printed);
        // NotPrinted is the exact opposite of Printed, whereas Failed may overlap with either:
        // "failed after sent" matches both Printed and Failed.
        QCOMPARE(ui::matchesPrintFilter(&mark, PrintFilter::NotPrinted), !printed);
        QCOMPARE(ui::matchesPrintFilter(&mark, PrintFilter::Failed), lastFailed);
        QVERIFY(ui::matchesPrintFilter(&mark, PrintFilter::All));
    }

    // A completion replaces its pending record; an older record goes to its place in time; custom
    // badges mark nothing; a badge without prints is only "not printed yet".
    void applyingRecords()
    {
        ui::PrintMarks marks;
        QVERIFY(!ui::applyRecord(marks, record("a", 10, PrintOutcome::Pending)));
        QVERIFY(ui::applyRecord(marks, record("a", 10, PrintOutcome::Sent)));
        // Time 5 lies before time 10, so "b" must land at the front of prints, which runs oldest
        // first. The failure is then not the latest result and lastFailed() stays false.
        QVERIFY(!ui::applyRecord(marks, record("b", 5, PrintOutcome::Failed)));
        const ui::PrintMark &mark = marks.value(QStringLiteral("t:7"));
        QCOMPARE(mark.prints.size(), 2);
        QCOMPARE(mark.prints.first().id, QStringLiteral("b"));
        QVERIFY(!mark.lastFailed());
        // This one is sent and the newest of all, yet it returns false because its source is
        // Custom.
        QVERIFY(!ui::applyRecord(marks, record("c", 20, PrintOutcome::Sent, PrintSource::Custom)));
        QCOMPARE(marks.size(), 1);
        JournalRecord ticketless = record("d", 1, PrintOutcome::Sent);
        // Without a ticket id the key falls back to the participant, giving "u:p" instead of
        // "t:7".
        ticketless.ticketId.reset();
        ui::applyRecord(marks, ticketless);
        QVERIFY(marks.contains(QStringLiteral("u:p")));
        QVERIFY(ui::matchesPrintFilter(nullptr, PrintFilter::NotPrinted));
        QVERIFY(!ui::matchesPrintFilter(nullptr, PrintFilter::Printed));
        QVERIFY(!ui::matchesPrintFilter(nullptr, PrintFilter::Failed));
    }

    // The screen's copy of the event's records, which the history opens from.
    void keepingRecords()
    {
        QList<JournalRecord> kept { record("c", 30, PrintOutcome::Sent), record("a", 10, PrintOutcome::Sent) };
        // The list grows from c, a to d, c, a, then "b" at 20 goes between 30 and 10. The second
        // "d" replaces the first by id, and "e" ties with "c" at 30 and goes ahead of it.
        ui::keepRecord(kept, record("d", 40, PrintOutcome::Pending));
        ui::keepRecord(kept, record("b", 20, PrintOutcome::Failed));
        ui::keepRecord(kept, record("d", 40, PrintOutcome::Sent));
        ui::keepRecord(kept, record("e", 30, PrintOutcome::Sent));
        QStringList ids;
        for (const JournalRecord &made : kept)
            ids.append(made.id);
        // Of equal times the later record comes first, as the journal reads them.
        QCOMPARE(ids, QStringList({ "d", "e", "c", "b", "a" }));
        // Shows that the completed "d" took the place of the pending one, not merely that the id
        // is there once.
        QCOMPARE(kept.first().outcome, PrintOutcome::Sent);
    }
};

QTEST_GUILESS_MAIN(TestPrintMarks)
#include "tst_printmarks.moc"
