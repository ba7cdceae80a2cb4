/*
 * Loads pages of events for the list and turns failures into values the screen can show. The first
 * page goes from the platform to the offline cache and then to the caller, with the cache as the
 * fallback source; further pages bypass the cache.
 */
#include "ui/events/eventsloading.h"

#include "native/error.h"
#include "storage/cachedatabase.h"

#include <QDebug>
#include <QJsonArray>

namespace lumbra::ui {

namespace {

// The elements of a page's `data` that are records; anything else cannot be shown or cached.
QList<QJsonObject> eventRecords(const QJsonArray &data)
{
    QList<QJsonObject> events;
    events.reserve(data.size());
    for (const QJsonValue &value : data) {
        if (value.isObject())
            events.append(value.toObject());
    }
    return events;
}

} // namespace

QCoro::Task<std::optional<FirstPage>> loadFirstPage(
    api::ApiContext context, api::EventQuery query, QString appId, StillCurrent stillCurrent)
{
    // The outcome is kept in locals because C++ allows no co_await inside a catch handler, and the
    // fallback has to await the cache.
    std::optional<api::EventPage> page;
    QString failure;
    try {
        page = co_await api::fetchMyEvents(context, query);
    } catch (const Error &error) {
        failure = error.message();
    }
    // The mode can change during an await, so the check is repeated after the fetch and after the
    // cache calls.
    if (!stillCurrent())
        co_return std::nullopt;
    if (page) {
        QList<QJsonObject> events = eventRecords(page->data);
        bool stored = true;
        try {
            co_await storage::saveEvents(appId, events);
        } catch (const Error &error) {
            qWarning().noquote() << "Could not update the offline copy:" << error.message();
            stored = false;
        }
        if (!stillCurrent())
            co_return std::nullopt;
        co_return FirstPage { std::move(events), page->total, {}, false, !stored };
    }
    try {
        QList<QJsonObject> cached = co_await storage::loadCachedEvents(appId);
        if (!stillCurrent())
            co_return std::nullopt;
        // Counted before the list is moved from. With the total equal to the number of rows, the
        // screen hides its button for loading more.
        const qint64 count = cached.size();
        co_return FirstPage { std::move(cached), count, {}, true };
    } catch (const Error &) {
    }
    if (!stillCurrent())
        co_return std::nullopt;
    // The message is that of the failed fetch, not of the cache error that followed it.
    co_return FirstPage { std::nullopt, 0, failure, false };
}

QCoro::Task<std::optional<QList<QJsonObject>>> loadFurtherPage(api::ApiContext context, api::EventQuery query)
{
    try {
        const api::EventPage page = co_await api::fetchMyEvents(context, query);
        co_return eventRecords(page.data);
    } catch (const Error &) {
        co_return std::nullopt;
    }
}

} // namespace lumbra::ui
