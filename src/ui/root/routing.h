#pragma once

#include "ui/root/updatecheck.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace lumbra::ui {

enum class Screen { Starting, UpdateGate, Login, Wizard, Settings, Participants, Events };

enum class MainView { Events, Participants };

// What the command line asks of the first events screen: open this event (by its id) at once,
// with scan-to-print switched on or not. An empty id asks nothing.
struct StartRequest {
    QString eventId;
    bool scanToPrint = false;

    bool operator==(const StartRequest &) const = default;
};

// What the root remembers for the run besides the application state. Sign-out, deleting the local
// data and the wizard leave it alone, so after such a detour the user is back where they left.
struct RootView {
    MainView view = MainView::Events;
    std::optional<QJsonObject> selectedEvent;
    bool settingsOpen = false;

    bool operator==(const RootView &) const = default;
};

// Everything the choice of screen depends on.
struct RouteInputs {
    bool starting = true;
    std::optional<UpdateStatus> updateStatus; // none until the first check ends
    bool signedIn = false;
    bool onboardingCompleted = false;
    RootView root;
};

// The first matching row wins: start-up indicator, update gate, login, wizard, settings,
// participants of the chosen event, events.
Screen routeFor(const RouteInputs &inputs);

// Only the main screens share the notification area.
bool hasNotificationArea(Screen screen);
// Whether the login screen that follows says that scan-to-print stopped with the session: the
// session ended on the participants screen while the switch was on.
bool scanStoppedWithSession(Screen from, Screen to, bool scanToPrint);

// The moves between the main screens.
RootView chooseEvent(RootView root, const QJsonObject &event);
RootView backToEvents(RootView root);
RootView openSettings(RootView root);
RootView closeSettings(RootView root);

} // namespace lumbra::ui
