#include "storage/startup.h"

#include "storage/appstate.h"
#include "storage/cachedatabase.h"
#include "storage/settingsstore.h"

namespace lumbra::storage {

QCoro::Task<> restoreState(AppState &state)
{
    co_await openCache();
    co_await state.loadBadgeSettingsFromDisk();
    co_await state.loadOnboardingFromDisk();
    co_await state.loadLanguageFromDisk();
    co_await state.loadPreferencesFromDisk();
    // With no stored session the state is already signed out; clearing it again would only rewrite the file.
    std::optional<api::AuthRecord> auth = co_await loadAuth();
    if (auth)
        state.setAuth(std::move(auth));
}

} // namespace lumbra::storage
