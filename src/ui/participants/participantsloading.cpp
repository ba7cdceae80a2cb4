/*
 * Gets an event's participants and the theme from the platform, saves what arrived to the cache
 * and reads from there what did not. The two small fetch coroutines turn each reply into the type
 * that is needed, and loadParticipants awaits them in turn. It keeps each result in its own
 * optional, so one failed request leaves the other's result usable. The caller gets a plain value
 * at the end: failures become the notice text or a console warning.
 */
#include "ui/participants/participantsloading.h"

#include "api/eventdata.h"
#include "native/error.h"
#include "storage/cachedatabase.h"

#include <QDebug>
#include <QJsonArray>

namespace lumbra::ui {

namespace {

// Takes message() from the program's own Error; what() of any other exception is read as UTF-8.
QString messageOf(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

// The parameters are values, because the coroutine's frame must hold them while it is suspended.
QCoro::Task<QJsonArray> fetchParticipants(api::ApiContext context, QJsonValue eventId)
{
    co_return co_await api::fetchEventParticipants(context, eventId);
}

QCoro::Task<QJsonObject> fetchTheme(api::ApiContext context)
{
    const QJsonValue theme = co_await api::fetchActiveTheme(context);
    // A platform without an active theme cannot give the screen its branding: use the cached one.
    if (!theme.isObject())
        throw Error(QString());
    co_return theme.toObject();
}

// Elements that are not objects are dropped: an array of one object, a null and a number gives one
// record.
QList<QJsonObject> records(const QJsonArray &array)
{
    QList<QJsonObject> out;
    out.reserve(array.size());
    for (const QJsonValue &value : array)
        if (value.isObject())
            out.append(value.toObject());
    return out;
}

} // namespace

QCoro::Task<ParticipantsLoad> loadParticipants(
    api::ApiContext context, QJsonValue eventId, QString appId, LoadNotices notices)
{
    // Both requests are on their way before either is awaited; each runs to its end.
    QCoro::Task<QJsonArray> participantsRequest = fetchParticipants(context, eventId);
    QCoro::Task<QJsonObject> themeRequest = fetchTheme(context);
    std::optional<QString> firstFailure;
    std::optional<QList<QJsonObject>> participants;
    try {
        const QJsonArray fetched = co_await std::move(participantsRequest);
        participants = records(fetched);
    } catch (const std::exception &error) {
        firstFailure = messageOf(error);
    }
    std::optional<QJsonObject> theme;
    try {
        theme = co_await std::move(themeRequest);
    } catch (const std::exception &error) {
        // When both requests fail, the list's message is kept, as it is awaited first.
        if (!firstFailure)
            firstFailure = messageOf(error);
    }

    ParticipantsLoad load;
    std::optional<QString> notStored;
    // An empty reply also sets the optional, so it is saved and shown as an empty list.
    if (participants) {
        load.participants = *participants;
        try {
            co_await storage::saveParticipants(appId, eventId, *participants);
        } catch (const std::exception &error) {
            notStored = messageOf(error);
        }
    }
    if (theme) {
        load.theme = theme;
        try {
            co_await storage::saveTheme(appId, *theme);
        } catch (const std::exception &error) {
            if (!notStored)
                notStored = messageOf(error);
        }
    }
    if (notStored) {
        qWarning().noquote() << "Could not update the offline copy:" << *notStored;
        load.notice = notices.notStored;
    }
    if (participants && theme)
        co_return load;

    if (!theme) {
        try {
            load.theme = co_await storage::loadCachedTheme(appId);
        } catch (const std::exception &) {
        }
    }
    // Both outcomes here replace a notStored notice that saving the theme may have set.
    if (!participants) {
        try {
            load.participants = co_await storage::loadCachedParticipants(eventId);
            load.notice = notices.offline;
        } catch (const std::exception &) {
            load.notice = firstFailure.value_or(QString());
        }
    }
    co_return load;
}

} // namespace lumbra::ui
