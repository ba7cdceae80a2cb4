#pragma once

#include "records/authrecord.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace lumbra::storage {

class AppState;

// The first start-up steps, one after the other: opens the cache, then loads the badge settings,
// the onboarding state, the language and the preferences into the state, and reads the stored
// session, which it returns without installing it (the caller renews it first). Nothing here
// stops start-up: a cache that cannot be opened is reported once on the console and the program
// runs without it; a store that cannot be read leaves its field at its start value (or gives no
// session) with a warning, and the rest loads.
QCoro::Task<std::optional<records::AuthRecord>> restoreState(AppState &state);

} // namespace lumbra::storage
