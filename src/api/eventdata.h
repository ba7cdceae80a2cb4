#pragma once

#include "api/session.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace lumbra::api {

struct EventQuery {
    std::optional<QString> from; // date-time text
    std::optional<QString> roles;
    std::optional<QString> order; // "asc" or "desc"
    int limit = 25;
    int offset = 0;
};

struct EventPage {
    QJsonArray data;
    qint64 total = 0;
};

// One page of the scanned tickets, newest first, with the platform's clock as its Date header told it.
struct ScannedPage {
    QJsonArray tickets;
    std::optional<QDateTime> platformTime;
};

inline constexpr int SCANNED_PAGE_SIZE = 50;

// from, roles and order when given and not empty, then always limit and offset; form-encoded.
QString eventQueryString(const EventQuery &query);
// Form encoding of one name or value: letters, digits and *-._ stay, a blank is "+", the rest %XX.
QString formEncode(const QString &text);
// The leading decimal digits of the amount-all header; 0 without the header or without digits.
qint64 totalFromHeader(const std::optional<QByteArray> &header);
// "/events/{id}" for an event id that is a number or a text; other characters than letters,
// digits, '-' and '_' are percent-encoded so an id cannot leave its path segment. Throws
// Error("Invalid event id") for an id that is empty, "." or "..".
QString eventPath(const QJsonValue &eventId);

// Bounded by requestBounds(): the first three may go silent for at most dataIdleMs, a scanned
// tickets request takes at most scanPollMs in all.
QCoro::Task<EventPage> fetchMyEvents(ApiContext context, EventQuery query);
QCoro::Task<QJsonArray> fetchEventParticipants(ApiContext context, QJsonValue eventId);
QCoro::Task<QJsonValue> fetchActiveTheme(ApiContext context);
QCoro::Task<QJsonArray> fetchScannedTickets(ApiContext context, QJsonValue eventId);
// The page of the scanned tickets that starts `offset` scans after the newest.
QCoro::Task<ScannedPage> fetchScannedPage(ApiContext context, QJsonValue eventId, int offset);
// An HTTP date (IMF-fixdate, also the obsolete RFC 850 and asctime forms), in UTC; none when it does not parse.
std::optional<QDateTime> httpDate(const QByteArray &text);

} // namespace lumbra::api
