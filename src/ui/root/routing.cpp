/*
 * Chooses the screen from plain values and computes the moves between the main screens. Each move
 * takes a RootView by value and returns the changed copy, so the caller has to store the result;
 * routeFor then reads it through RouteInputs::root.
 */
#include "ui/root/routing.h"

namespace lumbra::ui {

Screen routeFor(const RouteInputs &inputs)
{
    if (inputs.starting)
        return Screen::Starting;
    // No status yet and Unknown both pass, so a failed check does not lock the user out.
    if (inputs.updateStatus == UpdateStatus::Unsupported)
        return Screen::UpdateGate;
    if (!inputs.signedIn)
        return Screen::Login;
    if (!inputs.onboardingCompleted)
        return Screen::Wizard;
    if (inputs.root.settingsOpen)
        return Screen::Settings;
    // Participants without a chosen event falls through to the events screen.
    if (inputs.root.view == MainView::Participants && inputs.root.selectedEvent)
        return Screen::Participants;
    return Screen::Events;
}

bool scanStoppedWithSession(Screen from, Screen to, bool scanToPrint)
{
    return scanToPrint && from == Screen::Participants && to == Screen::Login;
}

bool hasNotificationArea(Screen screen)
{
    return screen == Screen::Settings || screen == Screen::Participants || screen == Screen::Events;
}

RootView chooseEvent(RootView root, const QJsonObject &event)
{
    root.view = MainView::Participants;
    root.selectedEvent = event;
    return root;
}

RootView backToEvents(RootView root)
{
    root.view = MainView::Events;
    root.selectedEvent.reset();
    return root;
}

RootView openSettings(RootView root)
{
    root.settingsOpen = true;
    return root;
}

RootView closeSettings(RootView root)
{
    // view and selectedEvent stay as they are, so closing leads back to the screen beneath.
    root.settingsOpen = false;
    return root;
}

} // namespace lumbra::ui
