/*
 * Builds the request for one page of events from the mode, the offset and a moment passed in, so
 * it reads no clock itself.
 */
#include "ui/events/eventpagequery.h"

namespace lumbra::ui {

QString startOfDayUtc(const QDateTime &now, const QTimeZone &zone)
{
    const QDate day = now.toTimeZone(zone).date();
    // The pattern writes no offset, so the Z is appended by hand; it is true because toUTC() comes
    // first.
    return day.startOfDay(zone).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

api::EventQuery eventPageQuery(bool pastMode, int offset, const QDateTime &now, const QTimeZone &zone)
{
    api::EventQuery query;
    if (!pastMode)
        query.from = startOfDayUtc(now, zone);
    query.order = pastMode ? QStringLiteral("desc") : QStringLiteral("asc");
    query.roles = QStringLiteral("2");
    query.limit = EVENTS_PAGE_SIZE;
    query.offset = offset;
    return query;
}

} // namespace lumbra::ui
