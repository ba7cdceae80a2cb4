#include "ui/participants/participantsloading.h"

#include "api/eventdata.h"
#include "native/error.h"
#include "storage/cachedatabase.h"

#include <QDebug>
#include <QJsonArray>

namespace lumbra::ui {

namespace {

QString messageOf(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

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
    api::ApiContext context, QJsonValue eventId, QString appId, QString offlineNotice)
{
    std::optional<QString> firstFailure;
    std::optional<ParticipantsLoad> fetched;
    try {
        // Both requests are on their way before either is awaited.
        QCoro::Task<QJsonArray> participantsRequest = fetchParticipants(context, eventId);
        QCoro::Task<QJsonObject> themeRequest = fetchTheme(context);
        QJsonArray participants;
        std::exception_ptr participantsFailure;
        try {
            participants = co_await std::move(participantsRequest);
        } catch (...) {
            participantsFailure = std::current_exception();
        }
        // The theme request runs to its end either way; the participants' failure is the first.
        QJsonObject theme;
        std::exception_ptr themeFailure;
        try {
            theme = co_await std::move(themeRequest);
        } catch (...) {
            themeFailure = std::current_exception();
        }
        if (participantsFailure)
            std::rethrow_exception(participantsFailure);
        if (themeFailure)
            std::rethrow_exception(themeFailure);
        fetched = ParticipantsLoad { .participants = records(participants), .theme = theme };
        co_await storage::saveParticipants(appId, eventId, fetched->participants);
        co_await storage::saveTheme(appId, theme);
        co_return *fetched;
    } catch (const std::exception &error) {
        firstFailure = messageOf(error);
    }
    try {
        ParticipantsLoad cached { .notice = offlineNotice };
        cached.participants = co_await storage::loadCachedParticipants(eventId);
        cached.theme = co_await storage::loadCachedTheme(appId);
        co_return cached;
    } catch (const std::exception &) {
        // Without a usable cache a list that did arrive is still the one to print from.
        if (fetched) {
            qWarning().noquote() << "Could not cache the participants:" << firstFailure.value_or(QString());
            co_return *fetched;
        }
        co_return ParticipantsLoad { .notice = firstFailure.value_or(QString()) };
    }
}

} // namespace lumbra::ui
