/*
 * Checks how participants become badge entries, how a search or a scanned ticket finds one of
 * them, and how scans are told apart as old or new. The entry tests take participants as JSON
 * text, and describe() flattens each resulting entry into one line, so that a failed comparison
 * shows its fields together. The scan tests hand a ScanTracker fixed replies and clock readings
 * without network or timers, so the outcome follows from the literals alone. Order matters there,
 * since each call builds on what the tracker remembers from the calls before it.
 */
#include "ui/participants/badgeentries.h"
#include "ui/participants/scanpoller.h"
#include "ui/participants/scantracker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace lumbra::ui;

namespace {

// Text that does not parse, or is no object, silently gives an empty object, so a typo in a
// literal shows up only as missing values.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Elements that are not objects become empty objects here and are not dropped, so the list keeps
// the length of the JSON array.
QList<QJsonObject> list(const char *text)
{
    QList<QJsonObject> out;
    for (const QJsonValue &value : QJsonDocument::fromJson(QByteArray(text)).array())
        out.append(value.toObject());
    return out;
}

QJsonArray array(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).array();
}

// The fields are key, display name, personalization, ticket type and index/count, with "-" for an
// absent optional. The key is wrapped in an array because a JSON document holds only arrays or
// objects; this also keeps the types apart, as the number 1 reads [1] and the text "1" reads
// ["1"].
QString describe(const BadgeEntry &e)
{
    return QStringLiteral("%1|%2|%3|%4|%5/%6")
        .arg(QString::fromUtf8(QJsonDocument(QJsonArray { e.key }).toJson(QJsonDocument::Compact)), e.displayName,
            e.personalization.value_or(QStringLiteral("-")), e.ticketTypeName.value_or(QStringLiteral("-")))
        .arg(e.ticketIndex)
        .arg(e.ticketCount);
}

QStringList describeAll(const QList<BadgeEntry> &entries)
{
    QStringList out;
    for (const BadgeEntry &e : entries)
        out.append(describe(e));
    return out;
}

} // namespace

// Qt Test runs a slot once for each row that the _data slot of the same name adds, and slots
// without one run once.
class TestBadgeEntries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entriesFromParticipants_data()
    {
        QTest::addColumn<QString>("participants");
        QTest::addColumn<QStringList>("expected");

        // Ticket 11 is dropped before the counting, which leaves three. As text "2025-12-31" sorts
        // before "2026-02-01" and "2026-03-01", so the order is 10, 12, 13. Tickets 10 and 13
        // carry no status and still count as valid.
        QTest::newRow("three valid, one revoked, sorted by createdAt as text")
            << R"([{"id":1,"firstName":"Ada","lastName":"Lovelace","tickets":[
                 {"id":13,"createdAt":"2026-03-01","type":{"name":"VIP"}},
                 {"id":11,"createdAt":"2026-01-01","status":"revoked"},
                 {"id":12,"createdAt":"2026-02-01","status":"valid"},
                 {"id":10,"createdAt":"2025-12-31"}]}])"
            << QStringList { "[10]|Ada Lovelace|-|-|1/3", "[12]|Ada Lovelace|-|-|2/3", "[13]|Ada Lovelace|-|VIP|3/3" };
        QTest::newRow("two tickets in reverse createdAt order: the earlier first, whatever the ids")
            << R"([{"id":2,"firstName":"Eva","tickets":[
                 {"id":31,"createdAt":"2026-05-02T10:00:00Z"},{"id":32,"createdAt":"2026-05-01T10:00:00Z"}]}])"
            << QStringList { "[32]|Eva|-|-|1/2", "[31]|Eva|-|-|2/2" };
        // This needs a stable sort: "b" stands before "a" in the reply and has the same createdAt,
        // so it has to stay ahead, while "c" sorts as if its createdAt were empty.
        QTest::newRow("equal createdAt keep reply order; missing createdAt first")
            << R"([{"id":"p","firstName":"B","tickets":[
                 {"id":"b","createdAt":"x"},{"id":"a","createdAt":"x"},{"id":"c"}]}])"
            << QStringList { R"(["c"]|B|-|-|1/3)", R"(["b"]|B|-|-|2/3)", R"(["a"]|B|-|-|3/3)" };
        // The key is the text "user:" plus the participant's id, whether that id is a number (7)
        // or a text ("8"). A count of 0 marks an entry without a ticket, although its index is
        // still 1. Participant 9 has no name at all and keeps an entry with an empty display name.
        QTest::newRow("no tickets, only revoked, or tickets not a list: one user entry")
            << R"([{"id":7,"firstName":" Cy ","lastName":""},
                 {"id":"8","lastName":"Dee","tickets":[{"id":1,"status":"revoked"}]},
                 {"id":9,"tickets":"none"}])"
            << QStringList { R"(["user:7"]|Cy|-|-|1/0)", R"(["user:8"]|Dee|-|-|1/0)", R"(["user:9"]||-|-|1/0)" };
        // The odd elements go before the counting, so "x" is 1/1 and not one of five. Nothing is
        // left for participant 2, who falls back to the user entry.
        QTest::newRow("null, numbers and texts among the tickets are no tickets")
            << R"([{"id":1,"firstName":"Eve","tickets":[null,5,"t-1",{"id":"x"},true]},
                 {"id":2,"firstName":"Fay","tickets":[null,0,"t-2"]}])"
            << QStringList { R"(["x"]|Eve|-|-|1/1)", R"(["user:2"]|Fay|-|-|1/0)" };
        // A ticket's name counts as personalization only when, once trimmed, it differs from the
        // buyer's full name. Ticket 1 trims to "Jane Doe" and is none, ticket 2 differs in case
        // and is one, and ticket 4 is blank and falls back to the buyer's name.
        QTest::newRow("personalization: trimmed, exact and case-sensitive")
            << R"([{"id":1,"firstName":"Jane","lastName":"Doe","tickets":[
                 {"id":1,"createdAt":"1","name":"  Jane Doe "},
                 {"id":2,"createdAt":"2","name":"jane doe"},
                 {"id":3,"createdAt":"3","name":"Max Mustermann"},
                 {"id":4,"createdAt":"4","name":"   "}]}])"
            << QStringList { "[1]|Jane Doe|-|-|1/4", "[2]|jane doe|jane doe|-|2/4",
                   "[3]|Max Mustermann|Max Mustermann|-|3/4", "[4]|Jane Doe|-|-|4/4" };
    }

    void entriesFromParticipants()
    {
        QFETCH(QString, participants);
        QFETCH(QStringList, expected);
        QCOMPARE(describeAll(buildBadgeEntries(list(participants.toUtf8().constData()))), expected);
    }

    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("matches");

        // Entry: personalised ticket "Max Mustermann" of Jane Doe, VIP, ACME Corp, jane@example.com,
        // position "Chief Engineer", participant id 4711.
        QTest::newRow("empty after trimming") << "   " << true;
        // Part of a word is enough and case does not matter: "muster" is found inside "Max
        // Mustermann".
        QTest::newRow("display name") << "muster" << true;
        // The badge shows Max Mustermann, yet whoever bought the ticket still finds it.
        QTest::newRow("buyer's full name") << "jane doe" << true;
        QTest::newRow("e-mail") << "@EXAMPLE" << true;
        QTest::newRow("company in capitals with a blank behind") << "ACME " << true;
        QTest::newRow("ticket type") << "vip" << true;
        QTest::newRow("position is not searched") << "engineer" << false;
        QTest::newRow("ids are not searched") << "4711" << false;
        QTest::newRow("accents are not folded") << "mustérmann" << false;
        // The texts are searched one by one: the end of one and the start of the next is no match.
        QTest::newRow("display name into full name") << "mustermann jane" << false;
        QTest::newRow("full name into e-mail") << "doe jane@" << false;
        QTest::newRow("company into ticket type") << "corp vip" << false;
    }

    void search()
    {
        QFETCH(QString, search);
        QFETCH(bool, matches);
        const QList<BadgeEntry> entries = buildBadgeEntries(list(R"([{"id":4711,"firstName":"Jane","lastName":"Doe",
            "email":"jane@example.com","position":"Chief Engineer","company":{"id":1,"name":"ACME Corp"},
            "tickets":[{"id":5,"name":"Max Mustermann","type":{"name":"VIP"}}]}])"));
        // Checked before first(), which must not be called on an empty list; a failing QCOMPARE
        // leaves the function here.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(matchesSearch(entries.first(), search), matches);
    }

    void initials_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two names") << "jane doe"
                                   << "JD";
        // The middle name is skipped, and the tab and the repeated blanks count as one separator,
        // so A comes from "Anna" and S from "Schmidt".
        QTest::newRow("first and last of three, runs of blanks") << "  Anna \t Maria   Schmidt "
                                                                 << "AS";
        // The only word is first and last at once, but gives its letter just once.
        QTest::newRow("one name") << "cher"
                                  << "C";
        QTest::newRow("blank") << "   "
                               << "";
        QTest::newRow("umlaut") << "özlem ünal"
                                << "ÖÜ";
        // Whole characters (grapheme clusters), never half of one.
        QTest::newRow("emoji with skin tone")
            << QStringLiteral("\U0001F44D\U0001F3FD Fan") << QStringLiteral("\U0001F44D\U0001F3FDF");
        // A flag is made of two code points that form one character. Both are kept, followed by
        // the T of "Team".
        QTest::newRow("flag") << QStringLiteral("\U0001F1E9\U0001F1EA Team") << QStringLiteral("\U0001F1E9\U0001F1EAT");
        QTest::newRow("family, joined") << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 x")
                                        << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467X");
        // The accent is a code point of its own and has to stay with its letter when that is put
        // in upper case.
        QTest::newRow("letter with a combining accent")
            << QStringLiteral("e\u0301mile zola") << QStringLiteral("E\u0301Z");
        // Such a letter takes two UTF-16 units, so taking a single QChar would leave half a
        // surrogate pair.
        QTest::newRow("letter outside the BMP")
            << QStringLiteral("\U0001D49C\U0001D49D b") << QStringLiteral("\U0001D49CB");
        // Nothing that cannot stand alone: a leading accent or a direction override is passed over.
        QTest::newRow("lone combining mark first") << QStringLiteral("\u0301anna berg") << "AB";
        // The first word gives its first letter, which has no upper case. In the second word the
        // override is passed over and the "e" behind it gives E.
        QTest::newRow("override first") << QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u202eevil")
                                        << QStringLiteral("\u05e9E");
        QTest::newRow("only invisible") << QStringLiteral("\u202e\u200e") << "";
    }

    void initials()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, initials);
        BadgeEntry entry;
        entry.displayName = displayName;
        // The entry has nothing but a display name, so the initials can come from nowhere else.
        QCOMPARE(entryInitials(entry), initials);
    }

    void scannedTicketMatch_data()
    {
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<QString>("expected"); // describe() of the printed entry, or empty for none

        // The ticket's own id comes first: holder 999 is no participant, but ticket 21 is in the
        // list. The position 1/2 stays that of the listed entry, while "Guest One" and "Day pass"
        // from the scan replace "Al Ames" and "Full".
        QTest::newRow("by ticket id, carrying the scanned ticket's personalization and type")
            << R"({"id":21,"name":"Guest One","type":{"name":"Day pass"},"holderId":999})"
            << "[21]|Guest One|Guest One|Day pass|1/2";
        // Ticket 99 is unknown, so holder 2 leads to Bo Berg, who has no tickets and therefore
        // only a user entry.
        QTest::newRow("by holder when the ticket is not listed") << R"({"id":99,"holderId":2})"
                                                                 << R"(["user:2"]|Bo Berg|-|-|1/0)";
        // Both the owner and the participant's id are the text "3", so they match. The ticket's
        // name trims to the full name, so it is no personalization.
        QTest::newRow("by owner when there is no holder") << R"({"id":98,"ownerId":"3","name":" Cleo Stern "})"
                                                          << R"(["user:3"]|Cleo Stern|-|-|1/0)";
        QTest::newRow("holder 2 as text is not participant 2") << R"({"id":97,"holderId":"2"})"
                                                               << "";
        QTest::newRow("ticket id 21 as text is not ticket 21") << R"({"id":"21"})"
                                                               << "";
        QTest::newRow("nobody holds it") << R"({"id":96,"holderId":404})"
                                         << "";
        // Ticket 21 has the earlier createdAt and so comes first. The scan names no type, so the
        // entry keeps its own, "Full".
        QTest::newRow("by holder with two tickets: the first of them") << R"({"id":95,"holderId":1})"
                                                                       << "[21]|Al Ames|-|Full|1/2";
        QTest::newRow("ticket id written 21.0 is ticket 21") << R"({"id":21.0})"
                                                             << "[21]|Al Ames|-|Full|1/2";
        QTest::newRow("null id and holder") << R"({"id":null,"holderId":null})"
                                            << "";
    }

    void scannedTicketMatch()
    {
        QFETCH(QString, ticket);
        QFETCH(QString, expected);
        const QList<BadgeEntry> entries = buildBadgeEntries(list(R"([
            {"id":1,"firstName":"Al","lastName":"Ames","tickets":[{"id":21,"createdAt":"1","type":{"name":"Full"}},{"id":22,"createdAt":"2"}]},
            {"id":2,"firstName":"Bo","lastName":"Berg"},
            {"id":"3","firstName":"Cleo","lastName":"Stern"}])"));
        const std::optional<BadgeEntry> match = matchScannedTicket(entries, json(ticket.toUtf8().constData()));
        // Without a match this is a null QString, which compares equal to the empty text in the
        // table.
        QCOMPARE(match ? describe(*match) : QString(), expected);
        // The match carries the scanned ticket even when it was found by its holder: ticket 95
        // leads to the entry with key 21, but the ticket in the match has id 95. It is also set
        // for user entries, which list no ticket of their own.
        if (match)
            QCOMPARE(match->ticket->value("id"), json(ticket.toUtf8().constData()).value("id"));
    }

    // Two nulls (or two missing ids) are no id at all, so they never match each other.
    void idsByTypeAndValue()
    {
        QVERIFY(!sameId(QJsonValue(QJsonValue::Null), QJsonValue(QJsonValue::Null)));
        QVERIFY(!sameId(QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Undefined)));
        // The JSON type is part of an id, so the number 7 and the text "7" are two ids, while 7
        // and 7.0 are the same number.
        QVERIFY(!sameId(QJsonValue(7), QJsonValue(QStringLiteral("7"))));
        QVERIFY(sameId(QJsonValue(7), QJsonValue(7.0)));
        QVERIFY(sameId(QJsonValue(QStringLiteral("a")), QJsonValue(QStringLiteral("a"))));
        QVERIFY(!idKey(QJsonValue(QJsonValue::Null)));
    }

    // A ticket id listed twice (a platform glitch) prints the entry that comes first in the list.
    void firstEntryWinsForADuplicateTicketId()
    {
        const QList<BadgeEntry> entries = buildBadgeEntries(list(R"([
            {"id":1,"firstName":"Al","tickets":[{"id":21}]},
            {"id":2,"firstName":"Bo","tickets":[{"id":21}]}])"));
        QCOMPARE(entries.size(), 2);
        // Holder 2 would lead to Bo, but the ticket id is looked up first and already finds Al's
        // entry.
        const std::optional<BadgeEntry> match = matchScannedTicket(entries, json(R"({"id":21,"holderId":2})"));
        QVERIFY(match);
        QCOMPARE(match->displayName, QStringLiteral("Al"));
    }

    // Built in chunks side by side, a long list keeps its order and its search texts stay beside
    // their entries.
    void longListInChunksKeepsItsOrder()
    {
        QList<QJsonObject> participants;
        // Participants get 0, 1 or 2 tickets in turn, so entries and participants do not line up
        // one to one: 2500 participants give 834 user entries and 2499 ticket entries. The falling
        // createdAt ("9", then "8") makes each pair swap, so the sorting within a participant is
        // covered too.
        for (int i = 0; i < 2500; ++i) {
            QJsonArray tickets;
            for (int t = 0; t < i % 3; ++t)
                tickets.append(QJsonObject { { "id", i * 10 + t }, { "createdAt", QString::number(9 - t) } });
            participants.append(
                QJsonObject { { "id", i }, { "firstName", QStringLiteral("P%1").arg(i) }, { "tickets", tickets } });
        }
        // result() blocks until the whole list has been built.
        const BadgeList chunked = makeBadgeListConcurrently(participants).result();
        const BadgeList serial = makeBadgeList(participants);
        // The list built in one go serves as the yardstick for both content and order.
        QCOMPARE(describeAll(chunked.entries), describeAll(serial.entries));
        QCOMPARE(chunked.searchTexts.size(), chunked.entries.size());
        // A text lost or doubled at the seam between chunks would shift the ones behind it, which
        // shows at the last entry.
        QCOMPARE(chunked.searchTexts.last().joined, serial.searchTexts.last().joined);
        // With nothing to split into chunks there still has to be a result to fetch.
        QCOMPARE(makeBadgeListConcurrently({}).result().entries.size(), 0);
    }

    void manualParticipant()
    {
        // The time is passed in, which makes the id and the registration date predictable: the id
        // is "manual-" plus these milliseconds, and the date is the same moment in UTC.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1766280000123, Qt::UTC);
        const QJsonObject onlyLast = manualBadgeParticipant("", "Doe", "", "", now);
        QCOMPARE(onlyLast.value("id").toString(), QStringLiteral("manual-1766280000123"));
        QCOMPARE(onlyLast.value("registrationDate").toString(), QStringLiteral("2025-12-21T01:20:00.123Z"));
        // An empty company is left out altogether, whereas a given one becomes an object with id
        // 0, as checked below.
        QVERIFY(!onlyLast.contains("company"));
        QCOMPARE(onlyLast.value("tickets").toArray().size(), 0);
        const QList<BadgeEntry> entries = buildBadgeEntries({ onlyLast });
        // With no tickets the participant runs through the usual building and comes out as a user
        // entry, keyed by the id made above.
        QCOMPARE(describeAll(entries), QStringList { R"(["user:manual-1766280000123"]|Doe|-|-|1/0)" });

        const QJsonObject withCompany = manualBadgeParticipant("Jane", "Doe", "CTO", "ACME", now);
        QCOMPARE(withCompany.value("company").toObject(), json(R"({"id":0,"name":"ACME"})"));
        QCOMPARE(withCompany.value("position").toString(), QStringLiteral("CTO"));
    }

    // Scan-to-print's memory of scans: the baseline swallows the scans from before the switch, polls
    // hand out each new scan once in reply order, and scan times are only compared with the
    // platform's own clock, whatever the station's says.
    void scanTracking()
    {
        // The station's clock is an hour ahead of the platform's; the switch is at 10:00:00 platform time.
        const qint64 switchedAt = QDateTime::fromString("2026-06-15T11:00:00Z", Qt::ISODate).toMSecsSinceEpoch();
        const auto at = [](const char *text) { return QDateTime::fromString(text, Qt::ISODate); };
        ScanTracker tracker;
        tracker.start(switchedAt);
        QVERIFY(!tracker.shouldPoll(true)); // baseline still on its way
        // A late reply: ticket 4 was scanned after the switch and stays new; ticket 3 never scanned.
        tracker.baselineArrived(array(R"([{"id":4,"scannedAt":"2026-06-15T10:00:05Z"},
            {"id":1,"scannedAt":"2026-06-15T09:00:00Z"},
            {"id":2,"scannedAt":"2026-06-15T09:01:00Z","status":"revoked"},{"id":3}])"),
            ClockReading { at("2026-06-15T10:00:00Z"), switchedAt, switchedAt + 20 });
        QVERIFY(!tracker.shouldPoll(false)); // list not loaded yet
        // Polling needs both the baseline and the loaded list; each was missing once in the checks
        // above.
        QVERIFY(tracker.shouldPoll(true));
        // The reading puts the switch at 10:00:00 platform time. Tickets 1 and 2 were scanned
        // before that and are old, the revoked one included. Measured by the station's 11:00:00,
        // ticket 4 from 10:00:05 would have been swallowed as well.
        QVERIFY(tracker.isSeen(1));
        QVERIFY(tracker.isSeen(2));
        QVERIFY(!tracker.isSeen(3));
        QVERIFY(!tracker.isSeen(4));

        // Two of these five are to be handed out. The text "1" is another id than the number 1
        // from the baseline, and ticket 4 was left open by it. Ticket 5 is revoked, the number 1
        // is already seen and ticket 3 has no scan time.
        const QJsonArray poll = array(R"([{"id":"1","scannedAt":"2026-06-15T10:00:07Z"},
            {"id":5,"scannedAt":"2026-06-15T10:00:06Z","status":"revoked"},
            {"id":4,"scannedAt":"2026-06-15T10:00:05Z"},{"id":1,"scannedAt":"2026-06-15T09:00:00Z"},{"id":3}])");
        QList<QJsonObject> fresh = tracker.takeNew(poll);
        QCOMPARE(fresh.size(), 2);
        QCOMPARE(fresh.at(0).value("id"), QJsonValue("1"));
        QCOMPARE(fresh.at(1).value("id"), QJsonValue(4));
        QVERIFY(tracker.takeNew(poll).isEmpty()); // an overlapping poll with the same reply
        // This comes from the ticket with the text id "1", the latest of the scans handed out.
        QCOMPARE(tracker.newestSeen(), QDateTime::fromString("2026-06-15T10:00:07Z", Qt::ISODate));

        // A full page of baseline hides older scans: they never count as new, later ones do.
        QJsonArray full;
        // Fifty scans, one a minute from 09:59 back to 09:10, newest first as in a reply.
        for (int i = 0; i < 50; ++i)
            full.append(QJsonObject { { "id", 100 + i },
                { "scannedAt", QStringLiteral("2026-06-15T09:%1:00Z").arg(59 - i, 2, 10, QLatin1Char('0')) } });
        ScanTracker crowded;
        crowded.start(switchedAt);
        crowded.baselineArrived(full, ClockReading {});
        fresh = crowded.takeNew(array(R"([{"id":31,"scannedAt":"2026-06-15T09:30:00Z"},
            {"id":30,"scannedAt":"2026-06-15T09:05:00Z"}])"));
        // Ticket 31 from 09:30 lies within the time the page covers but is missing from it, so it
        // must have come later. Ticket 30 from 09:05 is older than the page's last scan at 09:10
        // and may merely have been cut off, so it counts as old.
        QCOMPARE(fresh.size(), 1);
        QCOMPARE(fresh.first().value("id"), QJsonValue(31));

        // Without the platform's clock the baseline counts every scan of its reply as old.
        ScanTracker plain;
        // A failed baseline does not need another start(): the next one to arrive is taken as
        // usual.
        plain.start(switchedAt);
        plain.baselineFailed();
        QCOMPARE(plain.baselineState(), ScanTracker::BaselineState::Failed);
        QVERIFY(!plain.shouldPoll(true)); // a failed baseline is taken again, polls wait for it
        plain.baselineArrived(array(R"([{"id":9,"scannedAt":"2026-06-15T10:00:04Z"}])"), ClockReading {});
        // Its time is after the switch, like that of ticket 4 above, but with an empty reading
        // there is no telling.
        QVERIFY(plain.isSeen(9));
        // A scan the baseline did not hold came after it, whatever time it carries.
        QCOMPARE(plain
                     .takeNew(array(R"([{"id":9,"scannedAt":"2026-06-15T10:00:04Z"},
            {"id":7,"scannedAt":"2026-06-15T10:00:03Z"}])"))
                     .size(),
            1);

        // A baseline that took 8 s, read late by the platform: the scans it holds from after the switch
        // wait for a quicker reply to tell the switch's moment, then print.
        ScanTracker slow;
        slow.start(switchedAt);
        // The platform read its clock somewhere within the 8 s, so the switch lies between
        // 10:00:00 and 10:00:08 platform time. Ticket 21 from half a second before 10:00:00 is old
        // either way, while ticket 22 from 10:00:06 falls inside that span and stays undecided.
        slow.baselineArrived(array(R"([{"id":22,"scannedAt":"2026-06-15T10:00:06Z"},
            {"id":21,"scannedAt":"2026-06-15T09:59:59.500Z"}])"),
            ClockReading { at("2026-06-15T10:00:08Z"), switchedAt, switchedAt + 8000 });
        QVERIFY(slow.isSeen(21));
        QVERIFY(!slow.isSeen(22));
        // This reply took only 10 ms: 13 s after the switch the platform showed 10:00:13, which
        // puts the switch at 10:00:00 to within those 10 ms. Ticket 22 is now clearly later and is
        // handed out below.
        slow.readClock(ClockReading { at("2026-06-15T10:00:13Z"), switchedAt + 13000, switchedAt + 13010 });
        fresh = slow.takeNew(array(R"([{"id":22,"scannedAt":"2026-06-15T10:00:06Z"},
            {"id":21,"scannedAt":"2026-06-15T09:59:59.500Z"}])"));
        QCOMPARE(fresh.size(), 1);
        QCOMPARE(fresh.first().value("id"), QJsonValue(22));

        // Carried on from an earlier run: from the newest scan seen then, that one's own moment included.
        ScanTracker resumed;
        resumed.resume(QDateTime::fromString("2026-06-15T10:00:07Z", Qt::ISODate));
        // resume() takes the place of start() and the baseline, so polling may begin at once.
        QVERIFY(resumed.shouldPoll(true));
        fresh = resumed.takeNew(array(R"([{"id":12,"scannedAt":"2026-06-15T10:05:00Z"},
            {"id":1,"scannedAt":"2026-06-15T10:00:07Z"},{"id":11,"scannedAt":"2026-06-15T10:00:06Z"}])"));
        // Ticket 11 from 10:00:06 is older than the carried moment and stays out. Ticket 1 falls
        // exactly on it and is handed out: leaving out equal times would lose a second ticket
        // scanned at that same moment.
        QCOMPARE(fresh.size(), 2);
        QCOMPARE(fresh.at(0).value("id"), QJsonValue(12));
        QCOMPARE(fresh.at(1).value("id"), QJsonValue(1));
    }

    // Paging of one poll: a page tells whether it reached scans known before the poll, and whether it
    // only repeats scans of this poll's earlier pages (a platform that ignores the offset).
    void scanPages()
    {
        ScanTracker tracker;
        tracker.start(0);
        tracker.baselineArrived(array(R"([{"id":1,"scannedAt":"2026-06-15T09:00:00Z"}])"), ClockReading {});
        // Holds the scans of one poll's pages so far and is passed to each takePage() of that
        // poll; another poll needs an empty set of its own.
        QSet<QString> round;
        const QJsonArray first = array(R"([{"id":5,"scannedAt":"2026-06-15T10:00:05Z"},
            {"id":4,"scannedAt":"2026-06-15T10:00:04Z"}])");
        ScanTracker::Page page = tracker.takePage(first, round);
        QCOMPARE(page.fresh.size(), 2);
        // Neither ticket 5 nor ticket 4 was known before the poll, so older new scans may still
        // follow on the next page.
        QVERIFY(!page.reachedSeen);
        QVERIFY(!page.repeated);
        page = tracker.takePage(first, round);
        QVERIFY(page.repeated);
        QVERIFY(page.fresh.isEmpty());
        // Shifted by one new scan meanwhile: not a repeat; ticket 4 again is not handed out twice.
        page = tracker.takePage(array(R"([{"id":4,"scannedAt":"2026-06-15T10:00:04Z"},
            {"id":3,"scannedAt":"2026-06-15T10:00:03Z"},{"id":1,"scannedAt":"2026-06-15T09:00:00Z"}])"),
            round);
        QVERIFY(!page.repeated);
        // Ticket 1 is from the baseline, so the poll has caught up with what was known and needs
        // no further page.
        QVERIFY(page.reachedSeen);
        // Of the three scans only ticket 3 is new: 4 came with the first page and 1 with the
        // baseline.
        QCOMPARE(page.fresh.size(), 1);
        QCOMPARE(page.fresh.first().value("id"), QJsonValue(3));
    }

    void catchUpQuestion_data()
    {
        QTest::addColumn<CatchUp>("cause");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("awayMs");
        QTest::addColumn<bool>("asks");
        // Both limits still belong to the quiet side: 25 scans and exactly ten minutes do not ask.
        // The next two rows go just past one limit each, with 26 scans or one millisecond more,
        // and either is enough.
        QTest::newRow("offline, few, short") << CatchUp::AfterOffline << 25 << qint64(600 * 1000) << false;
        QTest::newRow("offline, many") << CatchUp::AfterOffline << 26 << qint64(1000) << true;
        QTest::newRow("offline, long away") << CatchUp::AfterOffline << 1 << qint64(600 * 1000 + 1) << true;
        // With no scans to print there is nothing to ask about, however long the station was away.
        QTest::newRow("offline, nothing") << CatchUp::AfterOffline << 0 << qint64(3600 * 1000) << false;
        QTest::newRow("restart, many") << CatchUp::AfterRestart << 26 << qint64(1000) << true;
        QTest::newRow("restart, long away") << CatchUp::AfterRestart << 1 << qint64(3600 * 1000) << true;
        QTest::newRow("restart, few, short") << CatchUp::AfterRestart << 3 << qint64(1000) << false;
        // After failing polls the station prints without asking, even where the count or the time
        // would be far over the limits after an offline spell.
        QTest::newRow("failing polls, many") << CatchUp::AfterFailures << 200 << qint64(20 * 1000) << false;
        QTest::newRow("failing polls, long") << CatchUp::AfterFailures << 1 << qint64(3600 * 1000) << false;
        QTest::newRow("no catch-up") << CatchUp::None << 200 << qint64(3600 * 1000) << false;
    }

    void catchUpQuestion()
    {
        QFETCH(CatchUp, cause);
        QFETCH(int, count);
        QFETCH(qint64, awayMs);
        QFETCH(bool, asks);
        QCOMPARE(catchUpAsks(cause, count, awayMs), asks);
    }
};

// A QCoreApplication is enough, as nothing here opens a window, so the test also runs without a
// display.
QTEST_GUILESS_MAIN(TestBadgeEntries)
#include "tst_badgeentries.moc"
