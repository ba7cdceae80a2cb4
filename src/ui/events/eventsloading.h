#pragma once

#include "api/eventdata.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace lumbra::ui {

// The outcome of loading the first page of the event list.
struct FirstPage {
    std::optional<QList<QJsonObject>> events; // none: the list keeps what it held
    qint64 total = 0;
    QString notice; // a failure's message; empty: no notice
    bool fromCache = false; // the events are the offline cache's: the screen shows its offline notice
    bool notStored = false; // the events came, but the offline copy could not be updated
};

// Tells a load whether it still counts; a load overtaken by a switch of the mode must leave no trace.
using StillCurrent = std::function<bool()>;

// Fetches the first page and caches it under `appId`. A page that came is what is shown, never
// traded for the cached copy: when it cannot be cached, one console warning and `notStored`. When the
// fetch fails, every cached event of `appId` stands in; when the cache cannot be read either, the
// notice is the failure's message. Gives none, without writing the cache, once `stillCurrent` says
// the load was overtaken. Never throws.
QCoro::Task<std::optional<FirstPage>> loadFirstPage(
    api::ApiContext context, api::EventQuery query, QString appId, StillCurrent stillCurrent);

// A further page's events; none when it cannot be loaded (the caller changes nothing). Never throws.
QCoro::Task<std::optional<QList<QJsonObject>>> loadFurtherPage(api::ApiContext context, api::EventQuery query);

} // namespace lumbra::ui
