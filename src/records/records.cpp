/*
 * Reads single fields out of the platform's JSON records for events, themes, participants and
 * tickets. The getters rest on text() and object(), which answer a missing member or one of the
 * wrong type with an empty text or object, so nested lookups can be chained without checks.
 * Fallbacks work by testing for the empty text. Nothing is stored between calls, and the records
 * are not changed.
 */
#include "records/records.h"

#include "records/jsonreply.h"

namespace lumbra::records {

namespace {

// An absent key yields an undefined value, which jsonText() turns into the empty text, as it does
// null, true, lists and objects. The number 7 comes out as "7".
QString text(const QJsonObject &record, const char *key)
{
    return jsonText(record.value(QLatin1String(key)));
}

// The fallback also applies when the key is present but gives no text: a name of "" or null with
// the title "Expo" reads as "Expo".
QString textOr(const QJsonObject &record, const char *key, const char *fallback)
{
    const QString value = text(record, key);
    return value.isEmpty() ? text(record, fallback) : value;
}

QJsonObject object(const QJsonObject &record, const char *key)
{
    return record.value(QLatin1String(key)).toObject();
}

} // namespace

QString idText(const QJsonValue &id)
{
    return jsonText(id);
}

// A record without a usable id gives the empty text.
QString recordId(const QJsonObject &record)
{
    return idText(record.value(QLatin1String("id")));
}

QString eventDisplayName(const QJsonObject &event)
{
    return textOr(event, "name", "title");
}

QString eventStart(const QJsonObject &event)
{
    return textOr(event, "startTime", "startDate");
}

QString eventEnd(const QJsonObject &event)
{
    return textOr(event, "endTime", "endDate");
}

QString eventImage(const QJsonObject &event)
{
    return text(event, "image");
}

QString eventLocation(const QJsonObject &event)
{
    return text(event, "location");
}

QString eventLogo(const QJsonObject &event, const QJsonObject &theme)
{
    // The result may still be empty, when neither the event nor the theme has a logo.
    const QString logo = text(event, "logo");
    return logo.isEmpty() ? themeLogo(theme) : logo;
}

QString eventMainColor(const QJsonObject &event, const QJsonObject &theme)
{
    // An event without "colors" gives an empty object and then an empty text, so the search moves
    // on to the theme and the default. The result is therefore never empty, but it is not checked
    // to be a colour.
    QString color = text(object(event, "colors"), "mainColor");
    if (color.isEmpty())
        color = themeMainColor(theme);
    return color.isEmpty() ? QString::fromLatin1(DEFAULT_MAIN_COLOR) : color;
}

QString themeMainColor(const QJsonObject &theme)
{
    return text(object(theme, "general"), "mainColor");
}

QString themeLogo(const QJsonObject &theme)
{
    return text(object(theme, "logos"), "logo");
}

QString firstName(const QJsonObject &participant)
{
    return text(participant, "firstName");
}

QString lastName(const QJsonObject &participant)
{
    return text(participant, "lastName");
}

QString fullName(const QJsonObject &participant)
{
    // Trimming removes the joining space when one name is missing: "" and "Lee" give "Lee", and
    // two missing names give the empty text.
    return (firstName(participant) + QLatin1Char(' ') + lastName(participant)).trimmed();
}

QString participantPosition(const QJsonObject &participant)
{
    return text(participant, "position");
}

QString participantEmail(const QJsonObject &participant)
{
    return text(participant, "email");
}

QString profilePicture(const QJsonObject &participant)
{
    return text(participant, "profilePicture");
}

QJsonObject participantCompany(const QJsonObject &participant)
{
    return object(participant, "company");
}

QString companyId(const QJsonObject &participant)
{
    return idText(participantCompany(participant).value(QLatin1String("id")));
}

QString companyName(const QJsonObject &participant)
{
    return text(participantCompany(participant), "name");
}

QString companyLogo(const QJsonObject &participant)
{
    return text(participantCompany(participant), "logo");
}

std::optional<int> companyTypeId(const QJsonObject &participant)
{
    const QJsonValue id = object(participantCompany(participant), "type").value(QLatin1String("id"));
    if (id.isDouble())
        return id.toInt();
    // Anything but a text becomes an empty string here, which does not convert. So "12" gives 12,
    // while "12a", null and a missing company or type give no value.
    bool ok = false;
    const int number = id.toString().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

QString companyTypeName(const QJsonObject &participant)
{
    return text(object(participantCompany(participant), "type"), "name");
}

QList<QJsonObject> participantTickets(const QJsonObject &participant)
{
    const QJsonArray list = participant.value(QLatin1String("tickets")).toArray();
    QList<QJsonObject> tickets;
    tickets.reserve(list.size());
    // Skipping other values lets callers treat each entry as a record: a list of one object, null
    // and 3 gives one ticket.
    for (const QJsonValue &value : list)
        if (value.isObject())
            tickets.append(value.toObject());
    return tickets;
}

QString ticketStatus(const QJsonObject &ticket)
{
    // Null and empty statuses count as missing too, so isRevoked() is false for them.
    const QString status = text(ticket, "status");
    return status.isEmpty() ? QStringLiteral("valid") : status;
}

bool isRevoked(const QJsonObject &ticket)
{
    // The comparison is exact, including upper and lower case.
    return ticketStatus(ticket) == QLatin1String("revoked");
}

QString ticketName(const QJsonObject &ticket)
{
    return text(ticket, "name");
}

QString ticketCreatedAt(const QJsonObject &ticket)
{
    return text(ticket, "createdAt");
}

QString ticketTypeName(const QJsonObject &ticket)
{
    return text(object(ticket, "type"), "name");
}

QString ticketScannedAt(const QJsonObject &ticket)
{
    return text(ticket, "scannedAt");
}

bool isScanned(const QJsonObject &ticket)
{
    // Any non-empty text or number counts as a scan; the value is not parsed as a time.
    return !ticketScannedAt(ticket).isEmpty();
}

QString ticketHolderId(const QJsonObject &ticket)
{
    return textOr(ticket, "holderId", "ownerId");
}

} // namespace lumbra::records
