#include "ui/root/connectivity.h"

#include "storage/appstate.h"

namespace lumbra::ui {

bool isOnlineFor(QNetworkInformation::Reachability reachability)
{
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

namespace {

// The desktop's default backend (NetworkManager) first; without it, any other that loads (GLib's
// network monitor also works on systems without NetworkManager).
QNetworkInformation *networkInformation()
{
    if (QNetworkInformation::instance() || QNetworkInformation::loadDefaultBackend())
        return QNetworkInformation::instance();
    for (const QString &backend : QNetworkInformation::availableBackends())
        if (QNetworkInformation::loadBackendByName(backend))
            break;
    return QNetworkInformation::instance();
}

} // namespace

Connectivity::Connectivity(storage::AppState &state, QObject *parent) : QObject(parent)
{
    const QNetworkInformation *info = networkInformation();
    state.setIsOnline(storage::platformReportsOnline());
    if (!info)
        return;
    connect(info, &QNetworkInformation::reachabilityChanged, this,
        [&state](QNetworkInformation::Reachability reachability) { state.setIsOnline(isOnlineFor(reachability)); });
}

} // namespace lumbra::ui
