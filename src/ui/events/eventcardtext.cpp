#include "ui/events/eventcardtext.h"

#include "records/records.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

namespace lumbra::ui {

namespace {

// The locale's short date pattern, with a two-digit year widened to four: cards of past events span
// several years, and "06/15/26" reads like a day of the month.
QString shortPattern(const QLocale &locale)
{
    QString pattern = locale.dateFormat(QLocale::ShortFormat);
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    pattern.replace(twoDigitYear, QStringLiteral("yyyy"));
    return pattern;
}

} // namespace

QString shortCardDate(const QString &dateTime, const QLocale &locale, const QTimeZone &zone)
{
    const QString text = dateTime.trimmed();
    if (text.isEmpty())
        return {};
    QDate day;
    // A plain date names a calendar day, not a moment: no zone to convert from.
    if (text.size() == 10)
        day = QDate::fromString(text, Qt::ISODate);
    if (!day.isValid()) {
        const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!moment.isValid())
            return {};
        day = moment.timeSpec() == Qt::LocalTime ? moment.date() : moment.toTimeZone(zone).date();
    }
    if (!day.isValid())
        return {};
    return locale.toString(day, shortPattern(locale));
}

EventCardText eventCardText(const QJsonObject &event, const QLocale &locale, const QTimeZone &zone)
{
    EventCardText card;
    card.name = records::eventDisplayName(event).simplified();
    QStringList dates;
    for (const QString &text : { records::eventStart(event), records::eventEnd(event) }) {
        const QString date = shortCardDate(text, locale, zone);
        if (!date.isEmpty())
            dates.append(date);
    }
    card.dates = dates.join(QStringLiteral(" - "));
    card.location = records::eventLocation(event).simplified();
    card.image = records::eventImage(event).trimmed();
    return card;
}

QString eventCardSpokenText(const EventCardText &card)
{
    QStringList parts;
    for (const QString &part : { card.name, card.dates, card.location }) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace lumbra::ui
