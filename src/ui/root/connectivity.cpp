#include "ui/root/connectivity.h"

#include "storage/appstate.h"

namespace lumbra::ui {

bool isOnlineFor(QNetworkInformation::Reachability reachability)
{
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

Connectivity::Connectivity(storage::AppState &state, QObject *parent) : QObject(parent)
{
    state.setIsOnline(storage::platformReportsOnline());
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return;
    connect(info, &QNetworkInformation::reachabilityChanged, this,
        [&state](QNetworkInformation::Reachability reachability) { state.setIsOnline(isOnlineFor(reachability)); });
}

} // namespace lumbra::ui
