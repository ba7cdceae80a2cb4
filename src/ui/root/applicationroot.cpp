/*
 * Switches the window between its screens. State signals, the end of start-up, the end of an
 * update check and the user's navigation all lead to route, which collects the inputs, asks
 * routeFor for the screen and replaces the widget if the answer changed. Navigation never swaps
 * widgets itself: a screen's signal produces a new RootView, and setRootView stores it and routes.
 * The two asynchronous jobs hold the root through a QPointer and report back through finishStartUp
 * and finishUpdateCheck.
 */
#include "ui/root/applicationroot.h"

#include "native/detach.h"
#include "native/installation.h"
#include "records/records.h"
#include "storage/appstate.h"
#include "ui/events/eventsscreen.h"
#include "ui/login/loginscreen.h"
#include "ui/participants/participantsscreen.h"
#include "ui/root/connectivity.h"
#include "ui/root/startupindicator.h"
#include "ui/root/startupprobe.h"
#include "ui/root/startupsequence.h"
#include "ui/root/updategate.h"
#include "ui/screencontext.h"
#include "ui/settings/settingsscreen.h"
#include "ui/widgets/toasts.h"
#include "ui/wizard/onboardingwizard.h"

#include <QVBoxLayout>

#include <utility>

namespace lumbra::ui {

namespace {

// An installation without the value runs without what it serves: no renewal, no update check.
QString installationText(const Installation &installation, const QString &key)
{
    return installation.has(key) ? installation.text(key) : QString();
}

} // namespace

ApplicationRoot::ApplicationRoot(storage::AppState &state, const Installation &installation, QWidget *parent)
    : QWidget(parent), m_state(state), m_installation(installation), m_layout(new QVBoxLayout(this)),
      m_toasts(new ToastArea(this)), m_connectivity(new Connectivity(state, this))
{
    setObjectName(QStringLiteral("applicationRoot"));
    m_layout->setContentsMargins(0, 0, 0, 0);

    connect(&m_state, &storage::AppState::authChanged, this, &ApplicationRoot::route);
    connect(&m_state, &storage::AppState::onboardingCompletedChanged, this, &ApplicationRoot::route);

    // Built directly, as m_screen already says Starting. It must exist before the tasks below
    // start, since a task that never suspends would reach route from within this constructor.
    m_current = build(Screen::Starting);
    m_layout->addWidget(m_current);

    // The start-up sequence and the first update check run at the same time.
    detach(runStartUp(this, m_state, installationText(m_installation, QStringLiteral("apiBaseUrl"))));
    // Set before the task starts: a check that ends without suspending clears the flag inside
    // detach, and setting it afterwards would block checkAgain for good.
    m_checking = true;
    detach(runUpdateCheck(this, installationText(m_installation, QStringLiteral("updateManifestUrl"))));
}

ApplicationRoot::~ApplicationRoot() = default;

// Static, with the root as a QPointer and the address by value, because the coroutine may outlive
// the root. The state is held by reference and must outlive both.
QCoro::Task<> ApplicationRoot::runStartUp(QPointer<ApplicationRoot> root, storage::AppState &state, QString apiBaseUrl)
{
    try {
        co_await startUp(state, apiBaseUrl);
    } catch (...) {
        // Start-up never holds the program: whatever was restored is used.
    }
    // The root may have been deleted during the await.
    if (root)
        root->finishStartUp();
}

QCoro::Task<> ApplicationRoot::runUpdateCheck(QPointer<ApplicationRoot> root, QString manifestUrl)
{
    const UpdateCheck check = co_await checkForUpdate(manifestUrl, UPDATE_CHECK_TIMEOUT_MS);
    if (root)
        root->finishUpdateCheck(check);
}

void ApplicationRoot::finishStartUp()
{
    // Cleared before route, which reads it as an input.
    m_starting = false;
    route();
    Q_EMIT startUpFinished();
}

void ApplicationRoot::finishUpdateCheck(UpdateCheck check)
{
    m_checking = false;
    m_updateCheck = std::move(check);
    // An open gate is updated by hand, because route returns early when the screen stays the same
    // and the gate would go on showing the old result.
    if (auto *gate = qobject_cast<UpdateGate *>(m_current.data())) {
        gate->setCheck(*m_updateCheck);
        gate->setChecking(false);
    }
    route();
    Q_EMIT updateCheckFinished();
}

void ApplicationRoot::checkAgain()
{
    // One check at a time: further requests are dropped, not queued.
    if (m_checking)
        return;
    m_checking = true;
    if (auto *gate = qobject_cast<UpdateGate *>(m_current.data()))
        gate->setChecking(true);
    detach(runUpdateCheck(this, installationText(m_installation, QStringLiteral("updateManifestUrl"))));
}

void ApplicationRoot::setRootView(RootView view)
{
    m_rootView = std::move(view);
    route();
}

void ApplicationRoot::route()
{
    RouteInputs inputs;
    inputs.starting = m_starting;
    // Until the first check has ended, updateStatus keeps the default of RouteInputs.
    if (m_updateCheck)
        inputs.updateStatus = m_updateCheck->status;
    inputs.signedIn = m_state.auth().has_value();
    inputs.onboardingCompleted = m_state.onboardingCompleted();
    inputs.root = m_rootView;
    const Screen next = routeFor(inputs);
    // A screen that stays is not rebuilt, so a change of the session or the view alone does not
    // reset its widget. The second test rebuilds it if the widget has been deleted elsewhere.
    if (next == m_screen && m_current)
        return;

    // The old screen may be the one whose signal led here: it goes once control is back in the loop.
    if (m_current) {
        m_layout->removeWidget(m_current);
        m_current->hide();
        m_current->deleteLater();
    }
    // Compares the old screen with the new one, so it must run before m_screen is overwritten.
    const bool scanStopped = scanStoppedWithSession(m_screen, next, m_state.scanToPrint());
    m_screen = next;
    m_current = build(next);
    if (auto *login = qobject_cast<LoginScreen *>(m_current.data()); login && scanStopped)
        login->showError(Translator(m_state)(QStringLiteral("scan.sessionStopped")));
    m_layout->addWidget(m_current);
    m_current->show();
    // Notices belong to the main screens: none outlives them onto the login screen, wizard or gate.
    if (!hasNotificationArea(next))
        for (const int id : m_toasts->shownIds())
            m_toasts->dismiss(id);
    // The new screen is a younger sibling and would otherwise lie on top of the notices.
    m_toasts->raise();
    Q_EMIT screenChanged(next);
}

void ApplicationRoot::openRequestedEvent(EventsScreen *events)
{
    // loadingChanged also arrives when a load begins; the request then waits for the signal that
    // ends it.
    if (m_startRequest.eventId.isEmpty() || events->isLoading())
        return;
    // Taken out before the lookup, so it is spent even when the event is not listed, and a later
    // reload does not open the event again.
    const StartRequest request = std::exchange(m_startRequest, {});
    const std::optional<QJsonObject> event = events->loadedEvent(request.eventId);
    if (!event) {
        qWarning("The event %s is not among the events listed; the list stays open.", qUtf8Printable(request.eventId));
        return;
    }
    // Switched on before the view changes, so the participants screen is built with it already on.
    if (request.scanToPrint)
        m_state.setScanToPrint(true);
    setRootView(chooseEvent(m_rootView, *event));
}

QWidget *ApplicationRoot::build(Screen screen)
{
    // Login and wizard get no notification area.
    const ScreenContext bare { m_state, m_installation, nullptr };
    const ScreenContext withToasts { m_state, m_installation, m_toasts };
    switch (screen) {
    case Screen::Starting:
        return new StartupIndicator(this);
    case Screen::UpdateGate: {
        // An empty check stands in while no result has arrived.
        auto *gate = new UpdateGate(m_state, m_updateCheck.value_or(UpdateCheck {}), this);
        connect(gate, &UpdateGate::checkAgainRequested, this, &ApplicationRoot::checkAgain);
        gate->setFocus();
        return gate;
    }
    case Screen::Login: {
        auto *login = new LoginScreen(bare, this);
        reportFirstPaint(login, "login");
        return login;
    }
    case Screen::Wizard:
        return new OnboardingWizard(bare, this);
    case Screen::Settings: {
        auto *settings = new SettingsScreen(withToasts, this);
        // The handlers read m_rootView when the signal comes, not when they are connected, so they
        // change the view as it is at that time.
        connect(settings, &SettingsScreen::back, this, [this] { setRootView(closeSettings(m_rootView)); });
        return settings;
    }
    case Screen::Participants: {
        auto *participants = new ParticipantsScreen(withToasts, m_rootView.selectedEvent.value_or(QJsonObject()), this);
        connect(participants, &ParticipantsScreen::back, this, [this] { setRootView(backToEvents(m_rootView)); });
        connect(participants, &ParticipantsScreen::settingsRequested, this,
            [this] { setRootView(openSettings(m_rootView)); });
        return participants;
    }
    case Screen::Events: {
        auto *events = new EventsScreen(withToasts, this);
        connect(events, &EventsScreen::eventChosen, this,
            [this](const QJsonObject &event) { setRootView(chooseEvent(m_rootView, event)); });
        connect(events, &EventsScreen::settingsRequested, this, [this] { setRootView(openSettings(m_rootView)); });
        // Connected only if a request is waiting when the screen is built: openAtStart must be
        // called before that, or it takes effect with the next events screen.
        if (!m_startRequest.eventId.isEmpty())
            connect(events, &EventsScreen::loadingChanged, this, [this, events] { openRequestedEvent(events); });
        return events;
    }
    }
    // Each case returns, so a new Screen value needs a case of its own; reaching this point is
    // undefined behaviour.
    Q_UNREACHABLE();
}

} // namespace lumbra::ui
