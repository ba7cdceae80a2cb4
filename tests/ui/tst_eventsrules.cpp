/*
 * Checks the date and text rules of the event list as plain function calls, with no window,
 * network or event loop involved. Most tests are tables: QtTest fills the rows from the function
 * ending in _data, then runs the test of the same name once per row. The current time, time zone
 * and locale are passed in as arguments, so the expected texts do not depend on the machine's
 * clock or regional settings. Day boundaries come first, then the page queries built on them, then
 * the card texts.
 */
#include "ui/events/eventcardtext.h"
#include "ui/events/eventpagequery.h"

#include <QJsonObject>
#include <QTest>

using namespace lumbra::ui;

namespace {

// The texts passed here end in Z. Without an offset Qt would read them as local time, and the
// results would change with the machine's zone. Milliseconds are optional in this format.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

QTimeZone zone(const char *id)
{
    return QTimeZone(QByteArray(id));
}

} // namespace

// The page queries of the event list and the texts of an event card.
class TestEventsRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each expected value is the local midnight that began the current day, written in UTC with
    // three millisecond digits. Berlin is at UTC+2 in June, so its 15 June began at 22:00Z on the
    // 14th.
    void startOfDay_data()
    {
        QTest::addColumn<QString>("zoneId");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Berlin, summer") << "Europe/Berlin"
                                        << "2026-06-15T10:00:00Z"
                                        << "2026-06-14T22:00:00.000Z";
        // 22:30Z is already 00:30 on the 15th in Berlin. Taking the date from the UTC time would
        // give the start of the 14th, a whole day too early.
        QTest::newRow("Berlin, just after midnight") << "Europe/Berlin"
                                                     << "2026-06-14T22:30:00Z"
                                                     << "2026-06-14T22:00:00.000Z";
        QTest::newRow("Berlin, winter, UTC still the day before") << "Europe/Berlin"
                                                                  << "2026-01-10T23:30:00Z"
                                                                  << "2026-01-10T23:00:00.000Z";
        QTest::newRow("UTC, last millisecond") << "UTC"
                                               << "2026-06-15T23:59:59.999Z"
                                               << "2026-06-15T00:00:00.000Z";
        // West of Greenwich the shift goes the other way: 03:00Z on the 15th is still 23:00 on the
        // 14th at UTC-4, and that day began at 04:00Z.
        QTest::newRow("New York, UTC already tomorrow") << "America/New_York"
                                                        << "2026-06-15T03:00:00Z"
                                                        << "2026-06-14T04:00:00.000Z";
        // 20:00Z is 01:30 on the 16th at UTC+5:30, so the day began at 18:30Z. An offset rounded
        // to whole hours would fail here.
        QTest::newRow("Kolkata, half-hour offset") << "Asia/Kolkata"
                                                   << "2026-06-15T20:00:00Z"
                                                   << "2026-06-15T18:30:00.000Z";
        // Clocks jumped from 00:00 to 01:00 that night: the day began at 01:00 local time.
        QTest::newRow("Sao Paulo, midnight in a gap") << "America/Sao_Paulo"
                                                      << "2018-11-04T12:00:00Z"
                                                      << "2018-11-04T03:00:00.000Z";
    }

    void startOfDay()
    {
        QFETCH(QString, zoneId);
        QFETCH(QString, now);
        QFETCH(QString, expected);
        const QTimeZone tz(zoneId.toLatin1());
        // An id missing from the system's time zone data gives an invalid zone. Stopping here
        // names that cause instead of a puzzling date mismatch.
        QVERIFY(tz.isValid());
        QCOMPARE(startOfDayUtc(utc(now.toLatin1()), tz), expected);
    }

    // The offset counts events, not pages: with a limit of 25, the third page starts at 50. The
    // colons of the time are percent-encoded as %3A.
    void pageQueries_data()
    {
        QTest::addColumn<bool>("pastMode");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("wire");
        QTest::newRow("upcoming, first page")
            << false << 0 << "from=2026-06-14T22%3A00%3A00.000Z&roles=2&order=asc&limit=25&offset=0";
        QTest::newRow("upcoming, second page")
            << false << 25 << "from=2026-06-14T22%3A00%3A00.000Z&roles=2&order=asc&limit=25&offset=25";
        // Past mode sends no time bound at all; it differs from upcoming by the missing from and
        // the descending order.
        QTest::newRow("past, first page") << true << 0 << "roles=2&order=desc&limit=25&offset=0";
        QTest::newRow("past, third page") << true << 50 << "roles=2&order=desc&limit=25&offset=50";
    }

    void pageQueries()
    {
        QFETCH(bool, pastMode);
        QFETCH(int, offset);
        QFETCH(QString, wire);
        const lumbra::api::EventQuery query
            = eventPageQuery(pastMode, offset, utc("2026-06-15T10:00:00Z"), zone("Europe/Berlin"));
        // The field itself must be unset in past mode, not merely empty. Comparing the whole
        // string afterwards also fixes the order of the parameters.
        QCOMPARE(query.from.has_value(), !pastMode);
        QCOMPARE(lumbra::api::eventQueryString(query), wire);
    }

    void shortDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("zoneId");
        QTest::addColumn<QString>("expected");
        const QString start = QStringLiteral("2026-06-15T09:00:00+02:00");
        // The usual short formats of en_US and de_DE have two-digit years, so using them unchanged
        // would fail these two rows.
        QTest::newRow("en_US, four-digit year") << start << "en_US"
                                                << "Europe/Berlin"
                                                << "6/15/2026";
        QTest::newRow("de_DE, four-digit year") << start << "de_DE"
                                                << "Europe/Berlin"
                                                << "15.06.2026";
        QTest::newRow("en_GB") << start << "en_GB"
                               << "Europe/Berlin"
                               << "15/06/2026";
        QTest::newRow("sv_SE") << start << "sv_SE"
                               << "Europe/Berlin"
                               << "2026-06-15";
        // 23:30Z on the 14th is 01:30 on the 15th in Berlin, and the card shows the local day.
        QTest::newRow("UTC time, local calendar is the next day") << "2026-06-14T23:30:00Z"
                                                                  << "de_DE"
                                                                  << "Europe/Berlin"
                                                                  << "15.06.2026";
        QTest::newRow("with milliseconds") << "2026-06-14T23:30:00.250Z"
                                           << "de_DE"
                                           << "UTC"
                                           << "14.06.2026";
        // Read as midnight UTC, this date would fall on the 14th in Los Angeles, so a date without
        // a time must not be converted.
        QTest::newRow("plain date is that day everywhere") << "2026-06-15"
                                                           << "de_DE"
                                                           << "America/Los_Angeles"
                                                           << "15.06.2026";
        // Taken as UTC, 23:30 would be 08:30 on the 16th in Tokyo.
        QTest::newRow("no offset: the time as written") << "2026-06-15T23:30:00"
                                                        << "de_DE"
                                                        << "Asia/Tokyo"
                                                        << "15.06.2026";
        QTest::newRow("empty") << ""
                               << "de_DE"
                               << "UTC"
                               << "";
        QTest::newRow("not a date") << "soon"
                                    << "de_DE"
                                    << "UTC"
                                    << "";
        // Well formed but not a real date: it gives an empty text like the other unreadable
        // inputs, with no rollover into the next year.
        QTest::newRow("month 13") << "2026-13-05T10:00:00Z"
                                  << "de_DE"
                                  << "UTC"
                                  << "";
        QTest::newRow("German-style text") << "15.06.2026"
                                           << "de_DE"
                                           << "UTC"
                                           << "";
    }

    void shortDates()
    {
        QFETCH(QString, text);
        QFETCH(QString, locale);
        QFETCH(QString, zoneId);
        QFETCH(QString, expected);
        QCOMPARE(shortCardDate(text, QLocale(locale), QTimeZone(zoneId.toLatin1())), expected);
    }

    void cardTexts_data()
    {
        QTest::addColumn<QJsonObject>("event");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("dates");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("image");
        // Both names and both start fields are present with different values, so the row shows
        // that name wins over title and startTime over startDate.
        QTest::newRow("all fields") << QJsonObject { { "name", "Summit" }, { "title", "Other" },
            { "startTime", "2026-06-15T09:00:00+02:00" }, { "endTime", "2026-06-17T18:00:00+02:00" },
            { "startDate", "2020-01-01T00:00:00Z" }, { "location", "Hall 4" }, { "image", "https://x/a.jpg" } }
                                    << "Summit"
                                    << "15.06.2026 - 17.06.2026"
                                    << "Hall 4"
                                    << "https://x/a.jpg";
        // An empty name counts as missing. A start and end on the same day are still both written
        // out.
        QTest::newRow("title and date fields as fallbacks") << QJsonObject { { "name", "" }, { "title", "Breakfast" },
            { "startDate", "2026-06-15T07:00:00Z" }, { "endDate", "2026-06-15T09:00:00Z" } }
                                                            << "Breakfast"
                                                            << "15.06.2026 - 15.06.2026"
                                                            << ""
                                                            << "";
        QTest::newRow("no name, no title, no dates") << QJsonObject { { "id", 5 } } << ""
                                                     << ""
                                                     << ""
                                                     << "";
        // With no end the start stands alone, without a trailing dash.
        QTest::newRow("end missing") << QJsonObject { { "name", "A" }, { "startTime", "2026-06-15T09:00:00Z" } } << "A"
                                     << "15.06.2026"
                                     << ""
                                     << "";
        // Neither value gives a date, so the line stays empty rather than showing the raw text or
        // number.
        QTest::newRow("start not a date, end a number")
            << QJsonObject { { "name", "A" }, { "startTime", "tba" }, { "endTime", 1718000000 } } << "A"
            << ""
            << ""
            << "";
        // Line breaks become single spaces and the ends are trimmed; text of blanks alone counts
        // as empty.
        QTest::newRow("blank and wrapped texts")
            << QJsonObject { { "name", "  Long\nname " }, { "location", "   " }, { "image", " " } } << "Long name"
            << ""
            << ""
            << "";
        // Objects, arrays and booleans give empty text, but a number is turned into its digits, as
        // the image shows.
        QTest::newRow("fields of the wrong type") << QJsonObject { { "name", QJsonObject {} },
            { "title", QJsonArray {} }, { "location", true }, { "image", 3 } }
                                                  << ""
                                                  << ""
                                                  << ""
                                                  << "3";
    }

    void cardTexts()
    {
        QFETCH(QJsonObject, event);
        const EventCardText card = eventCardText(event, QLocale(QStringLiteral("de_DE")), zone("UTC"));
        // QTEST compares with the named column of the current row.
        QTEST(card.name, "name");
        QTEST(card.dates, "dates");
        QTEST(card.location, "location");
        QTEST(card.image, "image");
    }

    // Empty parts are left out together with their separator, so a card with only a name is spoken
    // without stray commas.
    void spokenText()
    {
        QCOMPARE(eventCardSpokenText({ "Summit", "15.06.2026 - 17.06.2026", "Hall 4", {} }),
            QStringLiteral("Summit, 15.06.2026 - 17.06.2026, Hall 4"));
        QCOMPARE(eventCardSpokenText({ "Summit", {}, {}, {} }), QStringLiteral("Summit"));
    }
};

// Runs on a QCoreApplication, so the functions tested here must not come to need widgets, fonts or
// a display.
QTEST_GUILESS_MAIN(TestEventsRules)
#include "tst_eventsrules.moc"
