#pragma once

#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace lumbra::ui {

// What an event card shows, read once per event so that painting a card does no parsing.
struct EventCardText {
    QString name; // name, else title, else empty
    QString dates; // "start - end"; a part that is missing or not a date is left out
    QString location; // empty: no third line
    QString image; // picture address, or empty for the calendar sign
};

// A date-time text (ISO 8601, with or without offset, or a plain date) as a short date of `locale`
// on the calendar of `zone`, with the year in full; empty when the text is not a date.
QString shortCardDate(const QString &dateTime, const QLocale &locale, const QTimeZone &zone);

EventCardText eventCardText(const QJsonObject &event, const QLocale &locale, const QTimeZone &zone);

// The one line a screen reader reads for a card: name, dates and location joined by commas.
QString eventCardSpokenText(const EventCardText &card);

} // namespace lumbra::ui
