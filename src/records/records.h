#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace lumbra::records {

// Platform records stay JSON objects, carried untouched; these read the fields the program uses.
// Text fields accept numbers too (in their shortest form) and give the empty text for anything else.

inline constexpr auto DEFAULT_MAIN_COLOR = "#3b82f6";

// An id (number or text) as a path segment or key: 7 and "7" are both "7", never "7.0".
QString idText(const QJsonValue &id);
QString recordId(const QJsonObject &record);

// Events.
QString eventDisplayName(const QJsonObject &event); // name, else title
QString eventStart(const QJsonObject &event); // startTime, else startDate
QString eventEnd(const QJsonObject &event); // endTime, else endDate
QString eventImage(const QJsonObject &event);
QString eventLocation(const QJsonObject &event);
QString eventLogo(const QJsonObject &event, const QJsonObject &theme); // logo, else the theme's logo
// colors.mainColor, else the theme's general.mainColor, else DEFAULT_MAIN_COLOR.
QString eventMainColor(const QJsonObject &event, const QJsonObject &theme);

// Themes.
QString themeMainColor(const QJsonObject &theme); // general.mainColor, or empty
QString themeLogo(const QJsonObject &theme); // logos.logo, or empty

// Participants.
QString firstName(const QJsonObject &participant);
QString lastName(const QJsonObject &participant);
QString fullName(const QJsonObject &participant); // "first last", trimmed
QString participantPosition(const QJsonObject &participant);
QString participantEmail(const QJsonObject &participant);
QString profilePicture(const QJsonObject &participant);
QJsonObject participantCompany(const QJsonObject &participant); // empty when missing or not an object
QString companyId(const QJsonObject &participant);
QString companyName(const QJsonObject &participant);
QString companyLogo(const QJsonObject &participant);
std::optional<int> companyTypeId(const QJsonObject &participant);
QString companyTypeName(const QJsonObject &participant);
// The ticket records of `tickets`: its objects, in order; null, numbers, texts and lists in it are
// no tickets. Empty when missing or not a list.
QList<QJsonObject> participantTickets(const QJsonObject &participant);

// Tickets.
QString ticketStatus(const QJsonObject &ticket); // "valid" when missing
bool isRevoked(const QJsonObject &ticket);
QString ticketName(const QJsonObject &ticket);
QString ticketCreatedAt(const QJsonObject &ticket);
QString ticketTypeName(const QJsonObject &ticket);
QString ticketScannedAt(const QJsonObject &ticket);
bool isScanned(const QJsonObject &ticket);
QString ticketHolderId(const QJsonObject &ticket); // holderId, else ownerId

} // namespace lumbra::records
