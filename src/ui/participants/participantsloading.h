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

// The event's participants and the platform theme, fetched together and cached under `appId`; when
// either fetch or cache write fails, the cached copies with `offlineNotice`. When the cache cannot
// be read either: what was fetched, if it arrived, else an empty list with the first failure's
// message. Never throws.
QCoro::Task<ParticipantsLoad> loadParticipants(
    api::ApiContext context, QJsonValue eventId, QString appId, QString offlineNotice);

} // namespace lumbra::ui
