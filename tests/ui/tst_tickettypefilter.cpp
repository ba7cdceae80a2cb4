#include "ui/participants/tickettypefilter.h"

#include <QTest>

using namespace lumbra;
using lumbra::ui::BadgeEntry;
using lumbra::ui::TicketTypeFilter;

namespace {

BadgeEntry entryOfType(const std::optional<QString> &type)
{
    BadgeEntry entry;
    entry.ticketTypeName = type;
    return entry;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)

class TestTicketTypeFilter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matches_data()
    {
        QTest::addColumn<QStringList>("only");
        QTest::addColumn<std::optional<QString>>("type");
        QTest::addColumn<bool>("matches");
        const std::optional<QString> noType;
        QTest::newRow("every type, a type") << QStringList() << std::optional<QString>("VIP") << true;
        QTest::newRow("every type, no type") << QStringList() << noType << true;
        QTest::newRow("chosen type") << QStringList { "Speaker", "VIP" } << std::optional<QString>("VIP") << true;
        QTest::newRow("other type") << QStringList { "Speaker" } << std::optional<QString>("VIP") << false;
        QTest::newRow("no type") << QStringList { "Speaker" } << noType << false;
        QTest::newRow("blanks around the type")
            << QStringList { "Speaker" } << std::optional<QString>(" Speaker ") << true;
        QTest::newRow("case differs") << QStringList { "Speaker" } << std::optional<QString>("speaker") << false;
    }

    void matches()
    {
        QFETCH(QStringList, only);
        QFETCH(std::optional<QString>, type);
        QFETCH(bool, matches);
        QCOMPARE(ui::matchesTicketTypeFilter(TicketTypeFilter { only }, entryOfType(type)), matches);
    }

    void checking_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("first type") << QStringList() << "VIP" << true << QStringList { "VIP" };
        QTest::newRow("second type, in order")
            << QStringList { "VIP" } << "Speaker" << true << QStringList { "Speaker", "VIP" };
        QTest::newRow("checked twice") << QStringList { "VIP" } << "VIP" << true << QStringList { "VIP" };
        QTest::newRow("one unchecked") << QStringList { "Speaker", "VIP" } << "Speaker" << false
                                       << QStringList { "VIP" };
        QTest::newRow("last unchecked: every type") << QStringList { "VIP" } << "VIP" << false << QStringList();
        QTest::newRow("blank type") << QStringList { "VIP" } << " " << true << QStringList { "VIP" };
    }

    void checking()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, type);
        QFETCH(bool, checked);
        QFETCH(QStringList, after);
        QCOMPARE(ui::withTicketType(TicketTypeFilter { before }, type, checked).only, after);
    }

    void typesOfTheList()
    {
        const QList<BadgeEntry> list { entryOfType("VIP"), entryOfType("speaker"), entryOfType(std::nullopt),
            entryOfType(" VIP "), entryOfType(""), entryOfType("Exhibitor"), entryOfType("Speaker") };
        QCOMPARE(ui::ticketTypeNames(list), (QStringList { "Exhibitor", "Speaker", "speaker", "VIP" }));
        // A chosen type the list no longer has stays in the menu, so that it can be unchosen.
        QCOMPARE(ui::menuTicketTypes({ "Speaker", "VIP" }, TicketTypeFilter { { "Press", "VIP" } }),
            (QStringList { "Press", "Speaker", "VIP" }));
    }

    void skippedScansEndAtOnce()
    {
        storage::JournalRecord draft;
        draft.ticketId = QStringLiteral("101");
        draft.participantId = QStringLiteral("11");
        draft.name = QStringLiteral("Ada Lovelace");
        draft.source = storage::PrintSource::Scan;
        const storage::JournalRecord first = ui::skippedScanRecord(draft);
        const storage::JournalRecord second = ui::skippedScanRecord(draft);
        QCOMPARE(first.outcome, storage::PrintOutcome::Skipped);
        QCOMPARE(first.error, QStringLiteral("ticket-type"));
        QVERIFY(first.timeMs > 0);
        QCOMPARE(first.endedMs, first.timeMs);
        QCOMPARE(first.ticketId, draft.ticketId);
        QCOMPARE(first.source, storage::PrintSource::Scan);
        QVERIFY(!first.id.isEmpty());
        QVERIFY(first.id != second.id);
    }
};

QTEST_GUILESS_MAIN(TestTicketTypeFilter)
#include "tst_tickettypefilter.moc"
