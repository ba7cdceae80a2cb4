#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace lumbra::storage {
class AppState;
}

namespace lumbra::ui {

// The start-up sequence, strictly in order: the cache, the four stores, then the stored session.
// A session with a refresh token gets a new access token when the platform at `apiBaseUrl` gives
// one; without one (offline, refused, any failure) it is used as stored, so the user stays signed
// in with the cached data. Never throws.
QCoro::Task<> startUp(storage::AppState &state, QString apiBaseUrl);

} // namespace lumbra::ui
