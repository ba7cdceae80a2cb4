#pragma once

#include "demo-platform/demoplatform.h"
#include "native/installation.h"
#include "storage/appstate.h"
#include "storage/printjournal.h"
#include "support/qzstandin.h"
#include "support/temphome.h"
#include "ui/participants/participantsscreen.h"
#include "ui/widgets/toasts.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSize>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace lumbra::test {

// The installation of a station at the platform `origin` that prints through QZ Tray on `qzPort`
// with `keys`: written into the home and named by LUMBRA_INSTALLATION.
std::unique_ptr<Installation> writeStationInstallation(
    TempHome &home, const QString &origin, quint16 qzPort, const QzTestKeys &keys);

// The first demo account, signed in to the platform.
records::AuthRecord demoSignIn(demo::DemoPlatform &platform);

// A station's state over the cache (opened here): signed in, online, printing on "Door 1".
std::unique_ptr<storage::AppState> stationState(const records::AuthRecord &auth);

// The event of `events` with that id, or an empty object.
QJsonObject eventWithId(const QJsonArray &events, const QString &id);

// The participants screen of `event` inside `parent`, sized but not shown, so that its poller can
// be set first.
std::unique_ptr<ui::ParticipantsScreen> makeParticipantsScreen(
    const ui::ScreenContext &context, const QJsonObject &event, QWidget *parent, QSize size = QSize(1280, 960));

// Waits up to `ms` for the list of a shown screen; whether it has loaded.
bool waitForList(ui::ParticipantsScreen &screen, int ms = 10000);

// The part of a test object that drives the participants screen: the demo platform and a QZ Tray
// stand-in offering "Door 1", a station signed in to them from a temporary home, and its 1280 × 960
// window with the notification area. Its members go in the order the station was built in.
class ParticipantsFixture {
    QTemporaryDir m_keysDir; // first, so that it outlives everything made from it

protected:
    // In initTestCase, with that many participants in the demo's large event. Whether every step
    // went well; one that did not has failed the test function as QVERIFY does.
    bool startStation(int largeEventSize);
    // In cleanupTestCase, once the screens are gone.
    void stopStation();

    // The event with that id; without one, the demo's large event.
    QJsonObject demoEvent(const QString &id = {}) const;
    QString eventId() const { return m_platform->data().largeEventId; }
    // A screen of `event` in the window, with the notification area; not shown yet.
    std::unique_ptr<ui::ParticipantsScreen> makeScreen(const QJsonObject &event, QSize size = QSize(1280, 960)) const;

    // The print journal's records of the event with that id; without one, of the large event.
    QList<storage::JournalRecord> journal(const QString &id = {}) const;
    // Whether the journal comes to hold `count` records of the large event, none pending, in 10 s.
    bool journalSettles(int count) const;

    QzTestKeys m_keys;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<demo::DemoPlatform> m_platform;
    std::unique_ptr<QzStandIn> m_qz;
    std::unique_ptr<storage::AppState> m_state;
    std::unique_ptr<Installation> m_installation;
    std::unique_ptr<QWidget> m_window;
    ui::ToastArea *m_toasts = nullptr;

private:
    void start(int largeEventSize);
};

} // namespace lumbra::test
