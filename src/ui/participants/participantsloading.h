#pragma once

#include "api/session.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>

#include <optional>

namespace lumbra::ui {

struct ParticipantsLoad {
    QList<QJsonObject> participants;
    std::optional<QJsonObject> theme;
    QString notice; // empty: no notice
};

// The notices a load can end with, in the interface language.
struct LoadNotices {
    QString offline; // the list comes from the cache
    QString notStored; // the list came, but the offline copy could not be updated
};

// The event's participants and the platform theme, fetched together. What arrived is what is
// shown: a fetched list is never traded for the cached one. What arrived is cached under `appId`;
// when that fails, one console warning and `notStored`. What did not arrive comes from the cache:
// the list with `offline`, the theme silently. When the list neither arrived nor can be read from
// the cache: an empty list with the first failure's message. Never throws.
QCoro::Task<ParticipantsLoad> loadParticipants(
    api::ApiContext context, QJsonValue eventId, QString appId, LoadNotices notices);

} // namespace lumbra::ui
