/*
 * Checks how text from the scan field becomes an action, without opening a window. One table
 * covers how a code is taken out of scanned text. The other runs that text against five fixed
 * badge entries, together with the rows a search shows and the badges already printed, and
 * compares the resulting action. Its rows name entries by index, so the order and number of people
 * in the fixture must stay in step with the table.
 */
#include "badge/renderer.h"
#include "ui/participants/printmarks.h"
#include "ui/participants/scanfield.h"

#include <QJsonArray>
#include <QTest>

using namespace lumbra;
using lumbra::ui::BadgeEntry;
using lumbra::ui::ScanFieldAction;
using Kind = lumbra::ui::ScanFieldAction::Kind;

namespace {

// Takes the id as a JSON value so that a ticket can carry a number or a text id. Without a name
// the key is left out altogether rather than set to an empty string.
QJsonObject ticket(const QJsonValue &id, const char *type, const char *name = nullptr)
{
    QJsonObject made { { "id", id }, { "type", QJsonObject { { "name", type } } } };
    if (name)
        made.insert("name", name);
    return made;
}

// Ada holds two tickets (one made out to Grace), Bob none; Dan's ticket id is Carla's participant id.
QList<BadgeEntry> entries()
{
    // Ids are numbers for some and text for others, yet scans arrive as text: the number 101 has
    // to be found by "101".
    const QList<QJsonObject> participants {
        { { "id", 11 }, { "firstName", "Ada" }, { "lastName", "Lovelace" },
            { "tickets", QJsonArray { ticket(101, "VIP"), ticket("t-102", "Speaker", "Grace Hopper") } } },
        { { "id", "u-12" }, { "firstName", "Bob" }, { "lastName", "Stone" } },
        { { "id", 13 }, { "firstName", "Carla" }, { "lastName", "Diaz" },
            { "tickets", QJsonArray { ticket(130, "Standard") } } },
        { { "id", 14 }, { "firstName", "Dan" }, { "lastName", "Ames" },
            { "tickets", QJsonArray { ticket(13, "Standard") } } },
    };
    // Gives one entry per ticket and one for a participant without tickets, in this order: 2 + 1 +
    // 1 + 1 = 5.
    return ui::buildBadgeEntries(participants);
}

// Takes the link from the badge renderer itself, so the test fails if the printed link and the
// reading of it drift apart.
QString badgeLink(const BadgeEntry &entry)
{
    badge::BadgeRenderRequest request;
    request.participant = entry.participant;
    request.platformUrl = QStringLiteral("https://events.example.com");
    return badge::profileLink(request);
}

} // namespace

class TestScanField : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scannedCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("plain id") << "101"
                                  << "101";
        QTest::newRow("blanks around") << "  t-102 \t"
                                       << "t-102";
        QTest::newRow("profile link") << "https://events.example.com/users/ada-lovelace/11"
                                      << "11";
        // The last path segment counts, without query or fragment; the slash after 11 must not
        // yield an empty code.
        QTest::newRow("trailing slash, query and fragment") << "https://events.example.com/users/ada/11/?ref=qr#x"
                                                            << "11";
        // %2D is a percent-encoded hyphen, so the segment has to be decoded before it can match
        // the id u-12.
        QTest::newRow("encoded segment") << "https://events.example.com/users/bob/u%2D12"
                                         << "u-12";
        // With no path segment to take, the text comes back unchanged.
        QTest::newRow("link without a path") << "https://events.example.com"
                                             << "https://events.example.com";
        QTest::newRow("not a link") << "Ada Lovelace"
                                    << "Ada Lovelace";
    }

    void scannedCodes()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(ui::scannedCode(text), code);
    }

    void actions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("shownCount");
        QTest::addColumn<int>("firstShown"); // index into entries(), -1: none
        QTest::addColumn<QList<int>>("printed"); // indexes into entries()
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("entry"); // index into entries(), -1: none
        QTest::addColumn<int>("matches");
        // A typed empty list, because a bare {} gives the row's stream operator no type to deduce.
        const QList<int> none;
        // entries(): 0 Ada (101), 1 Grace (t-102), 2 Bob, 3 Carla (130), 4 Dan (13)
        QTest::newRow("ticket id") << "101" << 0 << -1 << none << int(Kind::Print) << 0 << 0;
        QTest::newRow("text ticket id with blanks") << " t-102 " << 0 << -1 << none << int(Kind::Print) << 1 << 0;
        QTest::newRow("participant id without tickets") << "u-12" << 0 << -1 << none << int(Kind::Print) << 2 << 0;
        QTest::newRow("participant id: the first of their tickets")
            << "11" << 0 << -1 << none << int(Kind::Print) << 0 << 0;
        // 13 is both Dan's ticket (entry 4) and Carla's participant id (entry 3); the ticket has
        // to win.
        QTest::newRow("a ticket id before a participant id") << "13" << 0 << -1 << none << int(Kind::Print) << 4 << 0;
        QTest::newRow("profile link") << badgeLink(entries().at(2)) << 0 << -1 << none << int(Kind::Print) << 2 << 0;
        QTest::newRow("link to someone not in the list")
            << "https://events.example.com/users/zed/999" << 0 << -1 << none << int(Kind::Unknown) << -1 << 0;
        QTest::newRow("unknown") << "XYZ" << 0 << -1 << none << int(Kind::Unknown) << -1 << 0;
        QTest::newRow("typed search with one row") << "grace" << 1 << 1 << none << int(Kind::Print) << 1 << 0;
        // The one case with a match count: three rows fit, so no entry is picked.
        QTest::newRow("typed search with several rows") << "a" << 3 << 0 << none << int(Kind::ChooseOne) << -1 << 3;
        // The single row shown is Bob (2), but 130 is Carla's ticket, so entry 3 shows that codes
        // are looked up first.
        QTest::newRow("a code wins over the rows") << "130" << 1 << 2 << none << int(Kind::Print) << 3 << 0;
        QTest::newRow("already printed") << "101" << 0 << -1 << QList { 0 } << int(Kind::AskAgain) << 0 << 0;
        // Print marks belong to a ticket, not a person: marking entry 0 leaves Ada's other ticket,
        // entry 1, free to print.
        QTest::newRow("another ticket of a printed participant")
            << "t-102" << 0 << -1 << QList { 0 } << int(Kind::Print) << 1 << 0;
        QTest::newRow("one row, already printed") << "bob" << 1 << 2 << QList { 2 } << int(Kind::AskAgain) << 2 << 0;
        // Blank text does nothing even though all five rows are showing.
        QTest::newRow("empty") << "  " << 5 << 0 << none << int(Kind::Nothing) << -1 << 0;
    }

    void actions()
    {
        QFETCH(QString, text);
        QFETCH(int, shownCount);
        QFETCH(int, firstShown);
        QFETCH(QList<int>, printed);
        QFETCH(int, kind);
        QFETCH(int, entry);
        QFETCH(int, matches);
        // Kept in a local for the whole test, since the shown rows point into it.
        const QList<BadgeEntry> list = entries();
        QCOMPARE(list.size(), 5);
        const ui::ScanCodeIndex codes(list);
        QStringList printedKeys;
        for (int i : printed)
            printedKeys.append(ui::printKeyOf(list.at(i)));
        const ui::ShownRows shown { shownCount, firstShown >= 0 ? &list.at(firstShown) : nullptr };
        const ScanFieldAction action = ui::scanFieldAction(
            text, codes, shown, [&](const BadgeEntry &e) { return printedKeys.contains(ui::printKeyOf(e)); });
        QCOMPARE(int(action.kind), kind);
        // The action carries the trimmed input, not the extracted code, so a scanned link stays a
        // whole link here.
        QCOMPARE(action.text, text.trimmed());
        QCOMPARE(action.matches, matches);
        // Must precede the dereference below: a failed QCOMPARE returns from the test.
        QCOMPARE(action.entry.has_value(), entry >= 0);
        if (entry >= 0) {
            QCOMPARE(ui::printKeyOf(*action.entry), ui::printKeyOf(list.at(entry)));
            QCOMPARE(action.entry->displayName, list.at(entry).displayName);
        }
    }
};

QTEST_GUILESS_MAIN(TestScanField)
#include "tst_scanfield.moc"
