/*
 * Runs the start-up reads strictly one after another, each wrapped so that an exception becomes a
 * console warning instead of ending the sequence. The success flag is not looked at here, so a
 * failed step has no effect on the ones after it.
 */
#include "storage/startup.h"

#include "native/error.h"
#include "storage/appstate.h"
#include "storage/cachedatabase.h"
#include "storage/settingsstore.h"

namespace lumbra::storage {

namespace {

// One step that may fail without stopping the others; the message names what, never a value.
QCoro::Task<bool> attempt(QCoro::Task<> step, const char *failure)
{
    try {
        co_await std::move(step);
        co_return true;
    } catch (const Error &error) {
        qWarning("%s: %s", failure, qUtf8Printable(error.message()));
    } catch (const std::exception &error) {
        qWarning("%s: %s", failure, error.what());
    }
    co_return false;
}

// Adapts loadAuth, which yields a value, to the valueless task that attempt takes. The pointer
// refers to a local of restoreState, which stays alive because restoreState awaits this step. If
// loadAuth throws, the assignment is never reached and the session stays empty.
QCoro::Task<> readSession(std::optional<records::AuthRecord> *session)
{
    *session = co_await loadAuth();
}

} // namespace

QCoro::Task<std::optional<records::AuthRecord>> restoreState(AppState &state)
{
    co_await attempt(openCache(), "The offline cache cannot be opened; running without it");
    co_await attempt(state.loadBadgeSettingsFromDisk(), "Could not read the stored badge settings");
    co_await attempt(state.loadOnboardingFromDisk(), "Could not read the stored onboarding state");
    co_await attempt(state.loadLanguageFromDisk(), "Could not read the stored language");
    co_await attempt(state.loadPreferencesFromDisk(), "Could not read the stored preferences");
    std::optional<records::AuthRecord> session;
    co_await attempt(readSession(&session), "Could not read the stored session");
    co_return session;
}

} // namespace lumbra::storage
