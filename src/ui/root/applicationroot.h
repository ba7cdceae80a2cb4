#pragma once

#include "ui/root/routing.h"
#include "ui/root/updatecheck.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace lumbra {
class Installation;
}

namespace lumbra::storage {
class AppState;
}

namespace lumbra::ui {

class Connectivity;
class EventsScreen;
class ToastArea;
class UpdateGate;

// The one place that decides which screen the window shows. At start it runs the start-up sequence
// and, at the same time, the first update check; then it routes by the state, the check and its own
// view, building a screen when it is routed to and deleting it when routed away. It keeps the
// online flag in step with the network and hosts the notification area of the main screens.
class ApplicationRoot : public QWidget {
    Q_OBJECT
public:
    // Both must outlive the root.
    ApplicationRoot(storage::AppState &state, const Installation &installation, QWidget *parent = nullptr);
    ~ApplicationRoot() override;

    Screen screen() const { return m_screen; }
    QWidget *currentScreen() const { return m_current; }
    const RootView &rootView() const { return m_rootView; }
    const std::optional<UpdateCheck> &updateCheck() const { return m_updateCheck; }
    bool isStarting() const { return m_starting; }
    ToastArea *toasts() const { return m_toasts; }
    // The first events screen that has loaded opens this event when it lists it (switching
    // scan-to-print on first when asked), as if it had been chosen; then the request is spent.
    void openAtStart(StartRequest request) { m_startRequest = std::move(request); }

Q_SIGNALS:
    // After every change of the shown screen.
    void screenChanged(lumbra::ui::Screen screen);
    void startUpFinished();
    void updateCheckFinished();

private:
    void route();
    QWidget *build(Screen screen);
    void setRootView(RootView view);
    void checkAgain();
    void finishStartUp();
    void finishUpdateCheck(UpdateCheck check);
    void openRequestedEvent(EventsScreen *events);

    static QCoro::Task<> runStartUp(QPointer<ApplicationRoot> root, storage::AppState &state, QString apiBaseUrl);
    static QCoro::Task<> runUpdateCheck(QPointer<ApplicationRoot> root, QString manifestUrl);

    storage::AppState &m_state;
    const Installation &m_installation;
    RootView m_rootView;
    StartRequest m_startRequest;
    bool m_starting = true;
    bool m_checking = false;
    std::optional<UpdateCheck> m_updateCheck;

    Screen m_screen = Screen::Starting;
    QPointer<QWidget> m_current;
    QVBoxLayout *m_layout;
    ToastArea *m_toasts;
    Connectivity *m_connectivity;
};

} // namespace lumbra::ui
