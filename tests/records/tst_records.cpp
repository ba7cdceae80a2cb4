/*
 * Checks the functions that read display values out of loosely typed JSON records for events,
 * participants and tickets. The tests parse small JSON texts, call the readers and compare the
 * results, with most of the weight on fallbacks: null, missing, empty or wrongly typed values must
 * lead to the next source or to a neutral result, not to an error. The readers are called on plain
 * objects and share no state here, so the order of the calls does not matter.
 */
#include "records/records.h"

#include <QJsonDocument>
#include <QTest>

using namespace lumbra::records;

namespace {

// Invalid JSON gives a null document and so an empty object, without an error. A typing mistake in
// a test text therefore shows up as missing fields.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Holds both the preferred and the fallback key for name, start and end with different values, so
// the result shows which one won: Summit over T, s1 over s2, e1 over e2. The backslashes are JSON
// escapes for a slash and are gone after parsing.
const char *const FULL_EVENT
    = R"({"name":"Summit","title":"T","startTime":"s1","startDate":"s2","endTime":"e1","endDate":"e2","logo":"https:\/\/e/l.png","colors":{"mainColor":"#abcdef"},"image":"i","location":"L"})";

} // namespace

class TestRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ids_data()
    {
        QTest::addColumn<QJsonValue>("id");
        QTest::addColumn<QString>("text");
        QTest::newRow("number") << QJsonValue(7) << "7";
        // JSON has one number type, so a whole double must give the same text as the integer,
        // without a decimal part.
        QTest::newRow("whole double") << QJsonValue(7.0) << "7";
        QTest::newRow("text") << QJsonValue(QStringLiteral("7")) << "7";
        QTest::newRow("fraction") << QJsonValue(42.5) << "42.5";
        QTest::newRow("negative") << QJsonValue(-3) << "-3";
        // This id exceeds the 32-bit range, so a conversion through int would not give these
        // digits.
        QTest::newRow("beyond int") << QJsonValue(qint64(12345678901)) << "12345678901";
        // From here on the values are neither number nor text, and the id becomes an empty string,
        // not a word such as null or true.
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "";
        QTest::newRow("bool") << QJsonValue(true) << "";
        QTest::newRow("object") << QJsonValue(QJsonObject { { "id", 1 } }) << "";
    }
    void ids()
    {
        QFETCH(QJsonValue, id);
        QFETCH(QString, text);
        QCOMPARE(idText(id), text);
    }

    void eventFields_data()
    {
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QByteArray>("theme");
        QTest::addColumn<QStringList>("expected"); // name, start, end, logo, colour, image, location

        const QByteArray theme = R"({"general":{"mainColor":"#112233"},"logos":{"logo":"https:\/\/t/logo.png"}})";
        QTest::newRow("all own fields") << QByteArray(FULL_EVENT) << theme
                                        << QStringList { "Summit", "s1", "e1", "https://e/l.png", "#abcdef", "i", "L" };
        // Empty strings count as absent: the name falls back to the title, the start to startDate,
        // and logo and colour to the theme. Image and location have no such source and stay empty.
        QTest::newRow("fallbacks to title, dates and theme") << QByteArray(
            R"({"name":"","title":"Title","startTime":"","startDate":"s2","endDate":"e2","logo":"","colors":{"mainColor":""}})")
                                                             << theme
                                                             << QStringList { "Title", "s2", "e2", "https://t/logo.png",
                                                                    "#112233", "", "" };
        QTest::newRow("theme without general or logos")
            << QByteArray(R"({"title":"T","colors":{}})") << QByteArray(R"({"name":"theme"})")
            << QStringList { "T", "", "", "", "#3b82f6", "", "" };
        // A null name passes on to the title, where the number 12 is read as text, and startDate 5
        // likewise. Containers of the wrong type count as empty, so the colour ends at the
        // built-in default.
        QTest::newRow("nulls and wrong types")
            << QByteArray(R"({"name":null,"title":12,"startTime":null,"startDate":5,"colors":"red","logo":{"x":1}})")
            << QByteArray(R"({"general":"blue","logos":[]})") << QStringList { "12", "5", "", "", "#3b82f6", "", "" };
        QTest::newRow("empty") << QByteArray("{}") << QByteArray("{}")
                               << QStringList { "", "", "", "", "#3b82f6", "", "" };
    }
    void eventFields()
    {
        QFETCH(QByteArray, event);
        QFETCH(QByteArray, theme);
        QFETCH(QStringList, expected);
        const QJsonObject e = parse(event);
        const QJsonObject t = parse(theme);
        // Since parse() hides a syntax error behind an empty object, this catches a broken event
        // text before the fallbacks make it look like a plausible result.
        QVERIFY(!e.isEmpty() || event == "{}");
        // The order must match the expected column: name, start, end, logo, colour, image,
        // location.
        const QStringList actual { eventDisplayName(e), eventStart(e), eventEnd(e), eventLogo(e, t),
            eventMainColor(e, t), eventImage(e), eventLocation(e) };
        QCOMPARE(actual, expected);
    }

    void participantFields()
    {
        const QJsonObject full = parse(
            R"({"id":5,"firstName":" Anna ","lastName":"Müller","position":"CEO","email":"a@example.com","profilePicture":"https:\/\/p/a.jpg","company":{"id":1,"name":"Acme","logo":"https:\/\/p/c.png","type":{"id":5,"name":"Incubator"}},"tickets":[{"id":1},{"id":2}]})");
        // The names are joined with one blank and only the outer ends are trimmed. The blank after
        // Anna therefore stays beside the joining one, which gives two.
        QCOMPARE(fullName(full), QStringLiteral("Anna  Müller"));
        QCOMPARE(participantPosition(full), QStringLiteral("CEO"));
        QCOMPARE(participantEmail(full), QStringLiteral("a@example.com"));
        QCOMPARE(profilePicture(full), QStringLiteral("https://p/a.jpg"));
        QCOMPARE(companyId(full), QStringLiteral("1"));
        QCOMPARE(companyName(full), QStringLiteral("Acme"));
        QCOMPARE(companyLogo(full), QStringLiteral("https://p/c.png"));
        QCOMPARE(companyTypeId(full), std::optional(5));
        QCOMPARE(companyTypeName(full), QStringLiteral("Incubator"));
        QCOMPARE(participantTickets(full).size(), 2);
        QCOMPARE(recordId(full), QStringLiteral("5"));

        // Here company is a string and tickets a single object. Neither is converted: the company
        // fields stay empty and the ticket list has no entries.
        const QJsonObject sparse = parse(R"({"id":"p-1","lastName":"Solo","company":"Acme","tickets":{"id":1}})");
        QCOMPARE(fullName(sparse), QStringLiteral("Solo"));
        QCOMPARE(companyName(sparse), QString());
        QCOMPARE(companyTypeId(sparse), std::nullopt);
        QCOMPARE(participantTickets(sparse).size(), 0);

        // Only the objects of the list are tickets, in their order.
        const QJsonObject mixed
            = parse(R"({"tickets":[null,{"id":"a"},7,"t-1",true,[{"id":"x"}],{"id":"b","status":"revoked"}]})");
        const QList<QJsonObject> tickets = participantTickets(mixed);
        QCOMPARE(tickets.size(), 2);
        QCOMPARE(tickets.at(0).value("id").toString(), QStringLiteral("a"));
        QCOMPARE(tickets.at(1).value("id").toString(), QStringLiteral("b"));

        // Scalars are converted where the meaning is clear: the number 7 becomes a name and the
        // text 3 becomes a numeric type id.
        const QJsonObject odd = parse(R"({"firstName":7,"company":{"type":{"id":"3","name":null}}})");
        QCOMPARE(fullName(odd), QStringLiteral("7"));
        QCOMPARE(companyTypeId(odd), std::optional(3));
        QCOMPARE(companyTypeName(odd), QString());
        QCOMPARE(fullName(QJsonObject()), QString());
    }

    void ticketFields_data()
    {
        QTest::addColumn<QByteArray>("ticket");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("revoked");
        QTest::addColumn<bool>("scanned");
        QTest::addColumn<QString>("holder");
        // A ticket without a status counts as valid, so the absence of the field must not block
        // its holder.
        QTest::newRow("missing status is valid")
            << QByteArray(R"({"id":1,"holderId":9})") << "valid" << false << false << "9";
        QTest::newRow("null status is valid")
            << QByteArray(R"({"status":null,"ownerId":"8"})") << "valid" << false << false << "8";
        // Revoked and scanned are independent: the first comes from the status, the second from
        // scannedAt, and both can be true at once.
        QTest::newRow("revoked") << QByteArray(R"({"status":"revoked","scannedAt":"2026-01-01T00:00:00Z"})")
                                 << "revoked" << true << true << "";
        // holderId wins over ownerId, and an empty scannedAt means not scanned even though the key
        // exists.
        QTest::newRow("holder before owner")
            << QByteArray(R"({"holderId":1,"ownerId":2,"scannedAt":""})") << "valid" << false << false << "1";
        QTest::newRow("empty holder falls back")
            << QByteArray(R"({"holderId":"","ownerId":2})") << "valid" << false << false << "2";
        // An unknown status is passed through unchanged, and it sets neither the revoked nor the
        // scanned flag.
        QTest::newRow("other status kept")
            << QByteArray(R"({"status":"checked_in"})") << "checked_in" << false << false << "";
    }
    void ticketFields()
    {
        QFETCH(QByteArray, ticket);
        QFETCH(QString, status);
        QFETCH(bool, revoked);
        QFETCH(bool, scanned);
        QFETCH(QString, holder);
        const QJsonObject t = parse(ticket);
        QCOMPARE(ticketStatus(t), status);
        QCOMPARE(isRevoked(t), revoked);
        QCOMPARE(isScanned(t), scanned);
        QCOMPARE(ticketHolderId(t), holder);
    }

    void ticketTexts()
    {
        const QJsonObject t = parse(R"({"name":"Guest","createdAt":"c","type":{"name":"VIP"},"scannedAt":"s"})");
        QCOMPARE(ticketName(t), QStringLiteral("Guest"));
        QCOMPARE(ticketCreatedAt(t), QStringLiteral("c"));
        QCOMPARE(ticketTypeName(t), QStringLiteral("VIP"));
        QCOMPARE(ticketScannedAt(t), QStringLiteral("s"));
        // The type name is read from an object only, so a type given as bare text yields an empty
        // string.
        QCOMPARE(ticketTypeName(parse(R"({"type":"VIP"})")), QString());
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
