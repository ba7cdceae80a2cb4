#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace lumbra::storage {

// The offline cache: lumbra.db in the application configuration directory. All database work runs
// on a thread of its own; these tasks only await it. Ids and the event id keep their JSON type when
// bound (numbers as doubles, so the number 42 is stored and looked up as "42.0").
QCoro::Task<> openCache();
QCoro::Task<> saveEvents(QString appId, QList<QJsonObject> events);
QCoro::Task<QList<QJsonObject>> loadCachedEvents(QString appId);
QCoro::Task<> saveParticipants(QString appId, QJsonValue eventId, QList<QJsonObject> participants);
QCoro::Task<QList<QJsonObject>> loadCachedParticipants(QJsonValue eventId);
QCoro::Task<> saveTheme(QString appId, QJsonObject theme);
QCoro::Task<std::optional<QJsonObject>> loadCachedTheme(QString appId);
QCoro::Task<> clearCache();

} // namespace lumbra::storage
