/*
 * Checks how the root window picks its screen, using plain values and no window. Each test fills a
 * RouteInputs and compares the Screen that routeFor returns; the table walks the order of
 * precedence, and the later tests change a RootView step by step and route it again. The functions
 * that move between views return the new RootView, so each result has to be assigned before it is
 * routed. No state is shared between tests except one constant event.
 */
#include "ui/root/routing.h"

#include <QTest>

using namespace lumbra::ui;

// The data tables keep Screen values in QVariant columns, which needs this metatype. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(lumbra::ui::Screen)

namespace {

// Stands for a chosen event. Routing looks at whether one is set, while mainScreenMoves also
// compares the content.
const QJsonObject summit { { "id", 1001 }, { "name", "Meridel Summit" } };

// Inputs that pass every check ranking above the main screens, so that the root view alone
// decides. Tests for a detour or the gate start here and change single fields.
RouteInputs mainScreen(RootView root = {})
{
    return { .starting = false,
        .updateStatus = UpdateStatus::Supported,
        .signedIn = true,
        .onboardingCompleted = true,
        .root = std::move(root) };
}

} // namespace

class TestRootRouting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows fix the precedence: starting, unsupported version, missing session, unfinished
    // onboarding, settings, participants with an event, events. Values go in by column position
    // and must have exactly the column's type.
    void routes_data()
    {
        QTest::addColumn<bool>("starting");
        QTest::addColumn<int>("update"); // -1: no check has ended yet
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("onboarded");
        QTest::addColumn<bool>("settingsOpen");
        QTest::addColumn<bool>("participantsView");
        QTest::addColumn<bool>("eventSelected");
        QTest::addColumn<Screen>("screen");

        // The status travels as an int so that -1 can stand for an absent one; an enum column
        // would have no value for that.
        const int none = -1;
        const int supported = int(UpdateStatus::Supported);
        const int unsupported = int(UpdateStatus::Unsupported);
        const int unknown = int(UpdateStatus::Unknown);
        // Each row differs from a neighbour in the one input that decides it.
        QTest::newRow("starting beats an unsupported version")
            << true << unsupported << true << true << true << true << true << Screen::Starting;
        QTest::newRow("starting, nothing known")
            << true << none << false << false << false << false << false << Screen::Starting;
        QTest::newRow("gate beats a missing session")
            << false << unsupported << false << false << false << false << false << Screen::UpdateGate;
        QTest::newRow("gate beats every main screen")
            << false << unsupported << true << true << true << true << true << Screen::UpdateGate;
        QTest::newRow("unknown runs as supported")
            << false << unknown << false << true << false << false << false << Screen::Login;
        QTest::newRow("no check yet runs as supported")
            << false << none << true << true << false << false << false << Screen::Events;
        QTest::newRow("login whatever the onboarding state")
            << false << supported << false << false << true << true << true << Screen::Login;
        QTest::newRow("wizard before any main screen")
            << false << supported << true << false << true << true << true << Screen::Wizard;
        QTest::newRow("settings cover participants")
            << false << supported << true << true << true << true << true << Screen::Settings;
        QTest::newRow("participants of the chosen event")
            << false << supported << true << true << false << true << true << Screen::Participants;
        QTest::newRow("participants view without an event shows events")
            << false << supported << true << true << false << true << false << Screen::Events;
        QTest::newRow("an event remembered in the events view")
            << false << supported << true << true << false << false << true << Screen::Events;
    }

    void routes()
    {
        QFETCH(bool, starting);
        QFETCH(int, update);
        QFETCH(bool, signedIn);
        QFETCH(bool, onboarded);
        QFETCH(bool, settingsOpen);
        QFETCH(bool, participantsView);
        QFETCH(bool, eventSelected);
        QFETCH(Screen, screen);

        RouteInputs inputs;
        inputs.starting = starting;
        // With -1 the field keeps what a fresh RouteInputs holds, which is the case of the row
        // without a check.
        if (update >= 0)
            inputs.updateStatus = UpdateStatus(update);
        inputs.signedIn = signedIn;
        inputs.onboardingCompleted = onboarded;
        inputs.root.settingsOpen = settingsOpen;
        inputs.root.view = participantsView ? MainView::Participants : MainView::Events;
        // Left unset otherwise, which makes the participants view fall back to the events.
        if (eventSelected)
            inputs.root.selectedEvent = summit;
        QCOMPARE(routeFor(inputs), screen);
    }

    // The two lists are kept by hand: a new Screen value goes untested here until it is added to
    // one of them.
    void notificationAreaOnlyOnMainScreens()
    {
        for (const Screen screen : { Screen::Starting, Screen::UpdateGate, Screen::Login, Screen::Wizard })
            QVERIFY(!hasNotificationArea(screen));
        for (const Screen screen : { Screen::Settings, Screen::Participants, Screen::Events })
            QVERIFY(hasNotificationArea(screen));
    }

    void mainScreenMoves()
    {
        // Choosing an event from an empty root view also switches the view, so one call is enough
        // to reach the participants.
        RootView root = chooseEvent({}, summit);
        QCOMPARE(routeFor(mainScreen(root)), Screen::Participants);
        QCOMPARE(root.selectedEvent, std::optional(summit));

        // Settings cover the view underneath and give it back as it was.
        root = openSettings(root);
        QCOMPARE(routeFor(mainScreen(root)), Screen::Settings);
        root = closeSettings(root);
        QCOMPARE(routeFor(mainScreen(root)), Screen::Participants);
        QCOMPARE(root.selectedEvent, std::optional(summit));

        root = backToEvents(root);
        QCOMPARE(routeFor(mainScreen(root)), Screen::Events);
        // The route alone would not show this, because the events view gives Screen::Events with
        // or without a remembered event.
        QVERIFY(!root.selectedEvent);
    }

    // The three combinations in which a session or the onboarding is missing. With both missing
    // the login comes first.
    void detoursKeepTheRootView_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("onboarded");
        QTest::addColumn<Screen>("detour");

        QTest::newRow("sign-out") << false << true << Screen::Login;
        QTest::newRow("re-run wizard") << true << false << Screen::Wizard;
        QTest::newRow("delete all local data") << false << false << Screen::Login;
    }

    void detoursKeepTheRootView()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, onboarded);
        QFETCH(Screen, detour);

        // The user was in the settings over the participants of an event when the detour began.
        const RootView left = openSettings(chooseEvent({}, summit));
        RouteInputs inputs = mainScreen(left);
        inputs.signedIn = signedIn;
        inputs.onboardingCompleted = onboarded;
        QCOMPARE(routeFor(inputs), detour);

        // Signing in again leads through the wizard when onboarding was reset, then back to the settings.
        inputs.signedIn = true;
        // After a sign-out the onboarding is still complete, so the settings return at once. In
        // the other two rows it is false and the wizard comes first; in the wizard row the session
        // was there all along.
        QCOMPARE(routeFor(inputs), onboarded ? Screen::Settings : Screen::Wizard);
        inputs.onboardingCompleted = true;
        QCOMPARE(routeFor(inputs), Screen::Settings);
        // Closing the settings shows that the participants view and its event survived beneath
        // them.
        QCOMPARE(routeFor(mainScreen(closeSettings(inputs.root))), Screen::Participants);
    }

    void gateReplacesAnyScreenAndGoesAway()
    {
        RouteInputs inputs = mainScreen(chooseEvent({}, summit));
        inputs.updateStatus = UpdateStatus::Unsupported;
        QCOMPARE(routeFor(inputs), Screen::UpdateGate);
        inputs.updateStatus = UpdateStatus::Unknown; // "Check again" while offline
        // Only the status changed in between, so the same root view leads back to the
        // participants.
        QCOMPARE(routeFor(inputs), Screen::Participants);
    }
};

// Runs without an application object, so tests added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TestRootRouting)
#include "tst_rootrouting.moc"
