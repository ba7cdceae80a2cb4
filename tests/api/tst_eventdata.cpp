/*
 * Checks the reads of events, participants, scanned tickets and the active theme, from the address
 * that is sent to the value or error that comes back. Most tests script a reply on the fake
 * platform, run a read and then look at the result and at the recorded requests; a few read the
 * platform's sample data instead. The reads are wrapped as Operation values giving text, so that
 * one table can cover lists, totals, raw theme values and error messages. init() gives each test
 * row a new platform and a signed-in state.
 */
#include "api/eventdata.h"
#include "native/error.h"
#include "records/records.h"
#include "support/async.h"
#include "support/fakeplatform.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>

using namespace lumbra;
using lumbra::api::ApiContext;
using lumbra::api::EventQuery;
using lumbra::test::await;
using lumbra::test::errorOf;
using lumbra::test::FakePlatform;

namespace {

// One of the four reads, run for its error text or the size of its list.
using Operation = std::function<QString(ApiContext)>;

// The id is captured by value because the lambda runs long after the table function that built it
// has returned.
Operation participants(QJsonValue id)
{
    return [id](ApiContext context) { return QString::number(await(api::fetchEventParticipants(context, id)).size()); };
}

Operation tickets(QJsonValue id)
{
    return [id](ApiContext context) { return QString::number(await(api::fetchScannedTickets(context, id)).size()); };
}

Operation events()
{
    return [](ApiContext context) {
        const api::EventPage page = await(api::fetchMyEvents(context, {}));
        // Shows the entries on the page and the reported total side by side, so a page of 25 out
        // of 33 reads "25/33".
        return QStringLiteral("%1/%2").arg(page.data.size()).arg(page.total);
    };
}

Operation theme()
{
    return [](ApiContext context) {
        // QJsonDocument holds just an array or an object, while the theme may be any JSON value.
        // It is therefore wrapped in a list, and the outer brackets are cut off the compact text:
        // "x" becomes ["x"] and then "x" again, with its quotes.
        const QJsonArray wrapped { await(api::fetchActiveTheme(context)) };
        return QString::fromUtf8(QJsonDocument(wrapped).toJson(QJsonDocument::Compact).chopped(1).mid(1));
    };
}

// Folds success and failure into one text, so the table needs a single result column. The prefix
// keeps an error apart from a result such as "0".
QString run(const Operation &operation, ApiContext context)
{
    try {
        return operation(context);
    } catch (const Error &error) {
        return QStringLiteral("error: ") + error.message();
    }
}

} // namespace

// Needed for using Operation as a column type in the test table. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

class TestEventData : public QObject, test::PlatformFixture {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each row of a table too, so scripts and recorded requests do not
    // carry over. The platform has to be started first, since the signed-in record comes from it.
    void init()
    {
        startPlatform();
        m_state->setAuth(m_platform->signedIn());
    }

    void cleanup() { stopPlatform(); }

    void queryStrings_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("roles");
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("query");
        // A null QString in a row means that the field is not set at all and keeps its default;
        // the row with empty texts sets the fields to "" instead.
        QTest::newRow("defaults") << QString() << QString() << QString() << 25 << 0 << "limit=25&offset=0";
        QTest::newRow("upcoming page") << "2026-12-20T23:00:00.000Z"
                                       << "2"
                                       << "asc" << 25 << 0
                                       << "from=2026-12-20T23%3A00%3A00.000Z&roles=2&order=asc&limit=25&offset=0";
        QTest::newRow("past mode, second page") << QString() << "2"
                                                << "desc" << 25 << 25 << "roles=2&order=desc&limit=25&offset=25";
        QTest::newRow("empty texts left out") << ""
                                              << ""
                                              << "" << 10 << 5 << "limit=10&offset=5";
        // The value is encoded as form data: a space becomes +, a real + becomes %2B, and ü
        // becomes its two UTF-8 bytes, %C3%BC. An unescaped + in the time zone would be read back
        // as a space.
        QTest::newRow("form encoding") << "2026-06-15T09:00:00+02:00"
                                       << "1,2"
                                       << "a b&c=ü" << 25 << 0
                                       << "from=2026-06-15T09%3A00%3A00%2B02%3A00&roles=1%2C2&order=a+b%26c%3D%C3%BC"
                                          "&limit=25&offset=0";
    }
    void queryStrings()
    {
        QFETCH(QString, from);
        QFETCH(QString, roles);
        QFETCH(QString, order);
        QFETCH(int, limit);
        QFETCH(int, offset);
        QFETCH(QString, query);
        EventQuery eventQuery;
        // isNull() and not isEmpty(), because an empty text must reach the query and be left out
        // there.
        if (!from.isNull())
            eventQuery.from = from;
        if (!roles.isNull())
            eventQuery.roles = roles;
        if (!order.isNull())
            eventQuery.order = order;
        eventQuery.limit = limit;
        eventQuery.offset = offset;
        QCOMPARE(api::eventQueryString(eventQuery), query);

        // With a scripted reply the platform does not interpret the query, so made-up values such
        // as the order "a b&c=ü" can be sent.
        server().script("GET", QStringLiteral("/events/my-events/"), { 200, R"({"data":[]})" });
        await(api::fetchMyEvents(context(), eventQuery));
        // Shows that the text built by eventQueryString() goes out unchanged, with no second round
        // of encoding.
        QCOMPARE(server().requests().last().target, QStringLiteral("/events/my-events/?") + query);
    }

    void myEventsPagesThroughThePlatform()
    {
        EventQuery query;
        query.roles = QStringLiteral("2");
        query.order = QStringLiteral("desc");
        const api::EventPage first = await(api::fetchMyEvents(context(), query));
        // The query sets no limit, so this is the default page size of 25.
        QCOMPARE(first.data.size(), 25);
        QVERIFY(first.total > 25);
        query.offset = 25;
        const api::EventPage second = await(api::fetchMyEvents(context(), query));
        QCOMPARE(second.total, first.total);
        // The second page must hold the whole remainder, which works while the sample data has at
        // most 50 such events.
        QCOMPARE(second.data.size(), first.total - 25);
        // With descending order the last event of page one may not start before the first of page
        // two. This catches pages that are sorted one by one instead of cut from one sorted list.
        QVERIFY(
            records::eventStart(first.data.last().toObject()) >= records::eventStart(second.data.first().toObject()));
    }

    void totalFromHeader_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("present");
        QTest::addColumn<qint64>("total");
        // The present column tells a missing header from an empty one; both give 0.
        QTest::newRow("missing") << QByteArray() << false << qint64(0);
        QTest::newRow("number") << QByteArray("33") << true << qint64(33);
        // Digits at the start count and the rest is dropped, so "12 events" gives 12. Text that
        // starts otherwise or a negative number gives 0, and a number too large for qint64 stops
        // at its maximum.
        QTest::newRow("leading digits") << QByteArray("12 events") << true << qint64(12);
        QTest::newRow("no leading digits") << QByteArray("about 12") << true << qint64(0);
        QTest::newRow("empty") << QByteArray("") << true << qint64(0);
        QTest::newRow("negative") << QByteArray("-4") << true << qint64(0);
        QTest::newRow("huge") << QByteArray("99999999999999999999999") << true << std::numeric_limits<qint64>::max();
    }
    void totalFromHeader()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, present);
        QFETCH(qint64, total);
        QCOMPARE(api::totalFromHeader(present ? std::optional(header) : std::nullopt), total);
    }

    void totalOverTheWire()
    {
        server().script("GET", QStringLiteral("/events/my-events/"), { 200, R"({"data":[{"id":1}]})" });
        // One event arrives but no Amount-All header, and the total is 0: it is not filled in from
        // the length of the list.
        QCOMPARE(await(api::fetchMyEvents(context(), {})).total, 0);
        // Drops the first script, so that the reply with the header is the one that answers the
        // same path.
        server().clearScripts();
        server().script(
            "GET", QStringLiteral("/events/my-events/"), { 200, R"({"data":[{"id":1}]})", { { "Amount-All", "7" } } });
        QCOMPARE(await(api::fetchMyEvents(context(), {})).total, 7);
    }

    void numberAndTextIdsShareThePath_data()
    {
        QTest::addColumn<QJsonValue>("id");
        QTest::addColumn<QString>("segment");
        QTest::newRow("number") << QJsonValue(7) << "7";
        QTest::newRow("whole double") << QJsonValue(7.0) << "7";
        QTest::newRow("text") << QJsonValue(QStringLiteral("7")) << "7";
        // Must come out with all its digits; a double printed in exponent form would address
        // another event.
        QTest::newRow("large number") << QJsonValue(qint64(9007199254740991)) << "9007199254740991";
        QTest::newRow("uuid text") << QJsonValue(QStringLiteral("3f2a-bc")) << "3f2a-bc";
        // Left as it is, this id would split into several path segments and climb to another
        // address. Slashes and points are escaped so that it stays a single segment.
        QTest::newRow("slash escaped") << QJsonValue(QStringLiteral("7/../x")) << "7%2F%2E%2E%2Fx";
    }
    void numberAndTextIdsShareThePath()
    {
        QFETCH(QJsonValue, id);
        QFETCH(QString, segment);
        // The wildcard answers both reads below, whatever the id turns into.
        server().script("GET", QStringLiteral("/events/*"), { 200, "[]" });
        await(api::fetchEventParticipants(context(), id));
        await(api::fetchScannedTickets(context(), id));
        const auto requests = server().requests();
        QCOMPARE(requests.size(), 2);
        // Addresses decode an escaped point again; what matters is that the id stays one segment.
        QCOMPARE(QUrl::fromPercentEncoding(requests[0].target.toUtf8()),
            QUrl::fromPercentEncoding(QStringLiteral("/events/%1/users/admin/").arg(segment).toUtf8()));
        // For id 7 the path is /events/7/users/admin/ with five slashes. A slash from the id that
        // got through unescaped would raise the count.
        QCOMPARE(requests[0].target.count(QLatin1Char('/')), 5);
        // Takes what follows the question mark: the newest scans come first, at most 50 of them.
        QCOMPARE(requests[1].target.section(QLatin1Char('?'), 1), QStringLiteral("sort=scannedAt&order=desc&limit=50"));
        QCOMPARE(requests[1].path.count(QLatin1Char('/')), 5);
    }

    // An empty id, "." and ".." would change the path itself, and null or an object has no text
    // form to put there. These are refused with an error.
    void unusableIdsAreRefused()
    {
        for (const QJsonValue &id : { QJsonValue(QString()), QJsonValue(QStringLiteral("..")),
                 QJsonValue(QStringLiteral(".")), QJsonValue(), QJsonValue(QJsonObject()) })
            QCOMPARE(errorOf(api::fetchEventParticipants(context(), id)), QStringLiteral("Invalid event id"));
        // Proves that the refusal comes before sending: the platform has seen no request.
        QVERIFY(server().requests().isEmpty());
    }

    void httpDates_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("parsed");
        // The three forms of date that HTTP allows must give the same kind of result. The second
        // has a two-digit year, and 26 has to be read as 2026.
        QTest::newRow("fixdate") << QByteArray("Mon, 15 Jun 2026 10:00:07 GMT") << "2026-06-15T10:00:07Z";
        QTest::newRow("rfc 850") << QByteArray("Monday, 15-Jun-26 10:00:07 GMT") << "2026-06-15T10:00:07Z";
        QTest::newRow("asctime") << QByteArray("Fri Jun  5 10:00:07 2026") << "2026-06-05T10:00:07Z";
        QTest::newRow("not a date") << QByteArray("soon") << "";
        QTest::newRow("empty") << QByteArray() << "";
    }

    // The platform's clock as its Date header tells it, in UTC.
    void httpDates()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, parsed);
        const std::optional<QDateTime> date = api::httpDate(header);
        // A header that cannot be parsed gives no date, shown here as a null QString, which
        // compares equal to the "" in the table.
        QCOMPARE(date ? date->toString(Qt::ISODate) : QString(), parsed);
    }

    void readsSampleData()
    {
        const QJsonArray list = await(api::fetchEventParticipants(context(), QJsonValue(1001)));
        QCOMPARE(list.size(), 120);
        // The same call with the id as text, since event ids may come as a number or as a string.
        const QJsonArray textId = await(api::fetchEventParticipants(context(), QJsonValue(QStringLiteral("2031"))));
        QCOMPARE(textId.size(), 40);

        // The scan has to happen before the list is read: as the newest one it must then be the
        // first entry.
        const QJsonObject scanned = *server().scanRandomTicket(QStringLiteral("1001"));
        const QJsonArray recent = await(api::fetchScannedTickets(context(), QJsonValue(1001)));
        QVERIFY(!recent.isEmpty() && recent.size() <= 50);
        QCOMPARE(recent.first().toObject().value(QLatin1String("id")), scanned.value(QLatin1String("id")));
        QVERIFY(!records::ticketHolderId(recent.first().toObject()).isEmpty());

        const QJsonObject themeRecord = await(api::fetchActiveTheme(context())).toObject();
        QCOMPARE(records::themeMainColor(themeRecord), QStringLiteral("#0f766e"));
        // The logo has to be a full address on this platform's own server, so that it can be
        // loaded without further work.
        QVERIFY(records::themeLogo(themeRecord).startsWith(m_platform->baseUrl()));
    }

    void replies_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("result");

        // The targets match the id 7 used by the operations below. If they differed, the scripted
        // reply would not be the one that answers.
        const QString users = QStringLiteral("/events/7/users/admin/");
        const QString scans = QStringLiteral("/events/7/tickets/admin/");
        const QString mine = QStringLiteral("/events/my-events/");
        const QString active = QStringLiteral("/platforms/themes/active");
        const QByteArray html = "<html><body><h1>502 Bad Gateway</h1></body></html>";

        QTest::newRow("events 500") << events() << mine << 500 << QByteArray("{}")
                                    << "error: Failed to fetch events: 500";
        QTest::newRow("participants 500")
            << participants(7) << users << 500 << html << "error: Failed to fetch participants: 500";
        QTest::newRow("theme 503") << theme() << active << 503 << html << "error: Failed to fetch theme: 503";
        QTest::newRow("tickets 404") << tickets(7) << scans << 404 << QByteArray(R"({"message":"Not found"})")
                                     << "error: Failed to fetch tickets: 404";
        // A 401 would start a session renewal; a 403 must be reported at once, and the request
        // count in replies() checks that.
        QTest::newRow("forbidden is no renewal")
            << participants(7) << users << 403 << QByteArray("{}") << "error: Failed to fetch participants: 403";

        // A success status with a body that is not JSON is an error of its own, not an empty list.
        QTest::newRow("participants html with 200")
            << participants(7) << users << 200 << html << "error: JSON parse error: illegal number at offset 0";
        QTest::newRow("events empty body")
            << events() << mine << 200 << QByteArray() << "error: JSON parse error: empty body";
        QTest::newRow("truncated theme") << theme() << active << 200 << QByteArray(R"({"general":{)")
                                         << "error: JSON parse error: unterminated object at offset 13";

        // From here on the body is valid JSON but often of another shape. The list reads treat
        // such a value as an empty list, while the theme is handed on as it came.
        QTest::newRow("participants object")
            << participants(7) << users << 200 << QByteArray(R"({"message":"Database busy"})") << "0";
        QTest::newRow("participants null") << participants(7) << users << 200 << QByteArray("null") << "0";
        QTest::newRow("tickets object") << tickets(7) << scans << 200 << QByteArray(R"({"data":[{"id":1}]})") << "0";
        QTest::newRow("tickets number") << tickets(7) << scans << 200 << QByteArray("42") << "0";
        QTest::newRow("events list") << events() << mine << 200 << QByteArray(R"([{"id":1}])") << "0/0";
        QTest::newRow("events data object") << events() << mine << 200 << QByteArray(R"({"data":{"id":1}})") << "0/0";
        QTest::newRow("events data missing") << events() << mine << 200 << QByteArray(R"({"items":[]})") << "0/0";
        QTest::newRow("theme list as it comes") << theme() << active << 200 << QByteArray("[1,2]") << "[1,2]";
        QTest::newRow("theme text as it comes") << theme() << active << 200 << QByteArray(R"("x")") << "\"x\"";
        // Entries of odd types are kept and not filtered, so all four are counted; later code has
        // to cope with a number or null as a participant.
        QTest::newRow("participants with odd members")
            << participants(7) << users << 200 << QByteArray(R"([1,"two",null,{"id":"3"}])") << "4";
    }
    void replies()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, result);
        server().script("GET", target, { status, body });
        QCOMPARE(run(operation, context()), result);
        // One request for each row: neither an error status nor an unreadable body is retried.
        QCOMPARE(server().requests().size(), 1);
    }

    // The name of the last entry shows that 20000 participants arrive whole and in order. It also
    // shows that a first name alone makes a full name without a trailing space.
    void hugeParticipantList()
    {
        QJsonArray many;
        for (int i = 0; i < 20000; ++i)
            many.append(QJsonObject {
                { QStringLiteral("id"), i }, { QStringLiteral("firstName"), QStringLiteral("P%1").arg(i) } });
        server().script("GET", QStringLiteral("/events/7/users/admin/"),
            { 200, QJsonDocument(many).toJson(QJsonDocument::Compact) });
        const QJsonArray list = await(api::fetchEventParticipants(context(), QJsonValue(7)));
        QCOMPARE(list.size(), 20000);
        QCOMPARE(records::fullName(list.last().toObject()), QStringLiteral("P19999"));
    }
};

// The tests need an event loop for the network but no GUI, so they also run without a display.
QTEST_GUILESS_MAIN(TestEventData)
#include "tst_eventdata.moc"
