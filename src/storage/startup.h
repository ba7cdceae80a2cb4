#pragma once

#include <QCoro/QCoroTask>

namespace lumbra::storage {

class AppState;

// Fills the application state at start: opens the cache, runs the four loading actions one after
// another, then installs the stored session. Renewing the session's access token is up to the caller,
// which does it after this returns.
QCoro::Task<> restoreState(AppState &state);

} // namespace lumbra::storage
