#pragma once

#include "api/eventdata.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace lumbra::ui {

inline constexpr int EVENTS_PAGE_SIZE = 25;

// The first moment of the day of `now` in `zone` (midnight, or the first time after a gap that
// swallows it), as UTC text with milliseconds and "Z": 2026-06-14T22:00:00.000Z for Berlin in summer.
QString startOfDayUtc(const QDateTime &now, const QTimeZone &zone);

// The page at `offset`: upcoming mode lists from today on, earliest first; past mode has no lower
// bound and lists the latest first. Both ask for the organiser role.
api::EventQuery eventPageQuery(bool pastMode, int offset, const QDateTime &now, const QTimeZone &zone);

} // namespace lumbra::ui
