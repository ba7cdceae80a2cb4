/*
 * Restores the stored state, then renews the access token if it can, and hands the session to the
 * state as the last step; with no stored session it ends after the restore.
 */
#include "ui/root/startupsequence.h"

#include "api/session.h"
#include "storage/appstate.h"
#include "storage/startup.h"

namespace lumbra::ui {

QCoro::Task<> startUp(storage::AppState &state, QString apiBaseUrl)
{
    std::optional<records::AuthRecord> session = co_await storage::restoreState(state);
    if (!session)
        co_return;
    if (!session->refreshToken.isEmpty()) {
        const QString refreshToken = session->refreshToken;
        const QString appId = session->appId;
        const std::optional<QString> accessToken = co_await api::renewAccessToken(apiBaseUrl, refreshToken, appId);
        if (accessToken)
            session->accessToken = *accessToken;
    }
    state.setAuth(std::move(session));
}

} // namespace lumbra::ui
