#pragma once

#include <QNetworkInformation>
#include <QObject>

namespace lumbra::storage {
class AppState;
}

namespace lumbra::ui {

// Whether a reachability report means online; a backend that cannot tell counts as online.
bool isOnlineFor(QNetworkInformation::Reachability reachability);

// Keeps the state's online flag in step with the platform's network reports while it lives.
class Connectivity : public QObject {
    Q_OBJECT
public:
    explicit Connectivity(storage::AppState &state, QObject *parent = nullptr);
};

} // namespace lumbra::ui
