/*
 * Builds the JSON of a made-up participant and event, with the two pictures embedded as data URLs
 * from the program's resources.
 */
#include "ui/settings/samplebadge.h"

#include <QFile>
#include <QJsonArray>

namespace lumbra::ui {

namespace {

// A resource that cannot be opened gives an empty string instead of a URL with no data behind it.
QString dataUrl(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(file.readAll().toBase64());
}

} // namespace

// The time passed in becomes the registration date, in UTC with milliseconds: 09:00 at +02:00 is
// written as 07:00:00.000Z.
QJsonObject sampleParticipant(const QDateTime &now)
{
    // Static locals, so the pictures are read and encoded on the first call and shared by later
    // ones; an empty result is kept as well.
    static const QString portrait = dataUrl(QStringLiteral(":/assets/sample/portrait.png"));
    static const QString logo = dataUrl(QStringLiteral(":/assets/sample/company-logo.png"));
    return QJsonObject {
        { QStringLiteral("id"), QStringLiteral("preview") },
        { QStringLiteral("firstName"), QStringLiteral("Jane") },
        { QStringLiteral("lastName"), QStringLiteral("Doe") },
        { QStringLiteral("title"), QString() },
        { QStringLiteral("position"), QStringLiteral("Head of Innovation") },
        { QStringLiteral("email"), QStringLiteral("jane.doe@example.com") },
        { QStringLiteral("profilePicture"), portrait },
        { QStringLiteral("company"),
            QJsonObject {
                { QStringLiteral("id"), 1 },
                { QStringLiteral("name"), QStringLiteral("Acme Corporation") },
                { QStringLiteral("logo"), logo },
                { QStringLiteral("type"),
                    QJsonObject {
                        { QStringLiteral("id"), 1 }, { QStringLiteral("name"), QStringLiteral("Startup") } } },
            } },
        { QStringLiteral("registrationDate"), now.toUTC().toString(Qt::ISODateWithMs) },
        { QStringLiteral("isOrganizer"), false },
        { QStringLiteral("tickets"), QJsonArray() },
    };
}

// The times are fixed and carry their own offset, so they do not depend on the device's clock or
// time zone.
QJsonObject sampleEvent()
{
    return QJsonObject {
        { QStringLiteral("name"), QStringLiteral("Innovation Summit 2026") },
        { QStringLiteral("startTime"), QStringLiteral("2026-06-15T09:00:00+02:00") },
        { QStringLiteral("endTime"), QStringLiteral("2026-06-16T18:00:00+02:00") },
    };
}

} // namespace lumbra::ui
