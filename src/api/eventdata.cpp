/*
 * Fetches event lists, participants, the active theme and pages of scanned tickets from the
 * platform and hands them on as JSON values. Each fetch builds a path and time bounds, sends
 * through authorizedFetch, which adds the session headers and handles a 401, and throws when the
 * final response is not ok. The body is then parsed and narrowed to the array or value the caller
 * wants. Fetches that also need a response header keep the whole response and parse it themselves;
 * the others go through fetchJson. The text helpers hold no state, and an event id passes through
 * eventPath before it becomes part of a URL.
 */
#include "api/eventdata.h"

#include "api/requestbounds.h"
#include "native/error.h"
#include "records/jsonreply.h"
#include "records/records.h"

#include <QJsonObject>
#include <QLocale>

#include <limits>

namespace lumbra::api {

namespace {

// Arguments of awaited calls are named first: g++ 12 destroys a braced temporary inside a co_await
// expression twice.
// The data requests: a list may take long to arrive, but not go silent for long.
FetchOptions dataOptions()
{
    FetchOptions options;
    options.idleTimeoutMs = requestBounds().dataIdleMs;
    return options;
}

// `failure` is a pattern whose %1 takes the status: "Failed to fetch events: %1" with 503 reads
// "Failed to fetch events: 503". The status checked is the one left after a renewal and resend, so
// a second 401 ends here too. The pointer is kept across the await, so it must outlive the
// coroutine, as a string literal does.
QCoro::Task<HttpResponse> fetchOk(ApiContext context, QString path, const char *failure, FetchOptions options)
{
    const QString url = context.apiBaseUrl + path;
    HttpResponse response = co_await authorizedFetch(context, url, options);
    if (!response.isOk())
        throw Error(QString::fromLatin1(failure).arg(response.status));
    co_return response;
}

QCoro::Task<QJsonValue> fetchJson(ApiContext context, QString path, const char *failure, FetchOptions options)
{
    const HttpResponse response = co_await fetchOk(context, path, failure, options);
    co_return co_await records::parseJsonOnPool(response.body);
}

} // namespace

QString formEncode(const QString &text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QString encoded;
    for (const char byte : text.toUtf8()) {
        // Works on UTF-8 bytes, so "é" becomes two escapes, %C3%A9. The cast matters where char is
        // signed: such bytes would be negative and index outside `hex`.
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-'
            || c == '.' || c == '_') {
            encoded += QLatin1Char(char(c));
        } else if (c == ' ') {
            encoded += QLatin1Char('+');
        } else {
            encoded += QLatin1Char('%');
            // High half first, then low: '&' is 0x26, which gives "2" and "6", so "%26".
            encoded += QLatin1Char(hex[c >> 4]);
            encoded += QLatin1Char(hex[c & 0xF]);
        }
    }
    return encoded;
}

QString eventQueryString(const EventQuery &query)
{
    QStringList pairs;
    const auto add = [&pairs](const char *name, const QString &value) {
        // Only the value is encoded; the names are plain literals. A default query with order
        // "asc" gives "order=asc&limit=25&offset=0".
        pairs.append(QLatin1String(name) + QLatin1Char('=') + formEncode(value));
    };
    if (query.from && !query.from->isEmpty())
        add("from", *query.from);
    if (query.roles && !query.roles->isEmpty())
        add("roles", *query.roles);
    if (query.order && !query.order->isEmpty())
        add("order", *query.order);
    add("limit", QString::number(query.limit));
    add("offset", QString::number(query.offset));
    return pairs.join(QLatin1Char('&'));
}

qint64 totalFromHeader(const std::optional<QByteArray> &header)
{
    if (!header)
        return 0;
    qint64 total = 0;
    for (const char c : *header) {
        if (c < '0' || c > '9')
            break;
        // Tested before the multiplication, which would overflow. At 922337203685477580 a next
        // digit of 7 still fits and gives exactly the maximum; an 8 returns the maximum instead of
        // wrapping round.
        if (total > (std::numeric_limits<qint64>::max() - (c - '0')) / 10)
            return std::numeric_limits<qint64>::max();
        total = total * 10 + (c - '0');
    }
    return total;
}

QString eventPath(const QJsonValue &eventId)
{
    // "~" and "." are normally left alone by percent encoding, so they are named here to be
    // encoded as well: "a/b.c" becomes "a%2Fb%2Ec". The result is plain ASCII, so reading it as
    // Latin-1 loses nothing.
    const QString segment = QString::fromLatin1(records::idText(eventId).toUtf8().toPercentEncoding({}, "~."));
    // Addresses decode %2E again, so "." and ".." would still climb out of the segment.
    if (segment.isEmpty() || segment == QLatin1String("%2E") || segment == QLatin1String("%2E%2E"))
        throw Error(QStringLiteral("Invalid event id"));
    return QStringLiteral("/events/") + segment;
}

QCoro::Task<EventPage> fetchMyEvents(ApiContext context, EventQuery query)
{
    const QString path = QStringLiteral("/events/my-events/?") + eventQueryString(query);
    const FetchOptions options = dataOptions();
    const HttpResponse response = co_await fetchOk(context, path, "Failed to fetch events: %1", options);
    const QJsonValue reply = co_await records::parseJsonOnPool(response.body);
    // A reply that is no object, or has no "data" array, gives an empty page rather than an error.
    // The total comes from the header and not from the array's size.
    co_return EventPage { reply.toObject().value(QLatin1String("data")).toArray(),
        totalFromHeader(response.header("amount-all")) };
}

QCoro::Task<QJsonArray> fetchEventParticipants(ApiContext context, QJsonValue eventId)
{
    const QString path = eventPath(eventId) + QStringLiteral("/users/admin/");
    const FetchOptions options = dataOptions();
    const QJsonValue reply = co_await fetchJson(context, path, "Failed to fetch participants: %1", options);
    co_return reply.toArray();
}

QCoro::Task<QJsonValue> fetchActiveTheme(ApiContext context)
{
    const QString path = QStringLiteral("/platforms/themes/active");
    const FetchOptions options = dataOptions();
    co_return co_await fetchJson(context, path, "Failed to fetch theme: %1", options);
}

std::optional<QDateTime> httpDate(const QByteArray &text)
{
    // The weekday goes first: it only repeats the date, and two-digit years would make it disagree.
    const QString trimmed = QString::fromLatin1(text).simplified();
    const qsizetype comma = trimmed.indexOf(QLatin1Char(','));
    // "Sun, 06 Nov 1994 08:49:37 GMT" is cut after the comma. The asctime form has none, so its
    // first word is dropped: "Sun Nov  6 08:49:37 1994" becomes "Nov 6 08:49:37 1994", the double
    // blank already reduced by simplified().
    const QString rest = comma >= 0 ? trimmed.mid(comma + 1).trimmed() : trimmed.section(QLatin1Char(' '), 1);
    // The C locale reads the English month names whatever language the user's system has.
    const QLocale c = QLocale::c();
    const QString formats[] = { QStringLiteral("dd MMM yyyy HH:mm:ss 'GMT'"),
        QStringLiteral("dd-MMM-yy HH:mm:ss 'GMT'"), QStringLiteral("MMM d HH:mm:ss yyyy") };
    for (const QString &format : formats) {
        const QDateTime parsed = c.toDateTime(rest, format);
        if (!parsed.isValid())
            continue;
        QDate date = parsed.date();
        // Qt reads a two-digit year as 19yy, so "24" arrives as 1924 and becomes 2024, while "94"
        // stays 1994.
        if (date.year() < 1970)
            date = date.addYears(100);
        // The quoted 'GMT' in the formats is only matched as text and sets no time zone, so the
        // date and time are put together again as UTC.
        return QDateTime(date, parsed.time(), Qt::UTC);
    }
    return std::nullopt;
}

QCoro::Task<ScannedPage> fetchScannedPage(ApiContext context, QJsonValue eventId, int offset)
{
    QString path = eventPath(eventId)
        + QStringLiteral("/tickets/admin/?sort=scannedAt&order=desc&limit=%1").arg(SCANNED_PAGE_SIZE);
    // The newest page is asked for without an offset; the one after it ends in
    // "limit=50&offset=50".
    if (offset > 0)
        path += QStringLiteral("&offset=%1").arg(offset);
    // A poll is small and comes again in a few seconds: it gets a short bound for the whole request.
    FetchOptions options;
    options.timeoutMs = requestBounds().scanPollMs;
    const HttpResponse response = co_await fetchOk(context, path, "Failed to fetch tickets: %1", options);
    const QJsonValue reply = co_await records::parseJsonOnPool(response.body);
    const std::optional<QByteArray> date = response.header("Date");
    // A missing or unreadable Date header leaves only the time empty; the tickets are still
    // returned.
    co_return ScannedPage { reply.toArray(), date ? httpDate(*date) : std::nullopt };
}

QCoro::Task<QJsonArray> fetchScannedTickets(ApiContext context, QJsonValue eventId)
{
    // Takes the newest page alone and drops the platform time.
    const ScannedPage page = co_await fetchScannedPage(context, eventId, 0);
    co_return page.tickets;
}

} // namespace lumbra::api
