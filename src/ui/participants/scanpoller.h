#pragma once

#include "api/session.h"
#include "native/latestonly.h"
#include "storage/printjournal.h"
#include "ui/participants/badgeentries.h"
#include "ui/participants/printmarks.h"
#include "ui/participants/scantracker.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace lumbra::storage {
class AppState;
}

namespace lumbra::ui {

// Whether the journal holds a print of this badge by scan-to-print that did not fail: it is not
// printed by scan again.
bool printedByScan(const PrintMark *mark);
// Why the next good poll catches up; a later cause never weakens an earlier one.
enum class CatchUp { None, AfterFailures, AfterOffline, AfterRestart };
// Whether a catch-up of `count` badges, after `awayMs` without a good poll, asks before it prints.
// Only a station that was offline or closed asks: failing polls happen at a door that is staffed by
// nobody, and what was scanned meanwhile is printed at once.
bool catchUpAsks(CatchUp cause, qsizetype count, qint64 awayMs);

// Scan-to-print for one event: while running, a baseline at the start and a poll every 5 seconds,
// each handing out the entries of newly scanned tickets in reply order. A poll whose page holds only
// new scans reads the next page, up to 20. A tick that finds a request still out starts none, so a
// platform that answers slowly never has more than one request of ours open.
//
// Switched off or the screen left, it forgets; the next start takes a new baseline. Offline it only
// pauses: back online, or after failing polls, the first good poll catches up on what was scanned
// meanwhile; after a blink or a restart a large or late catch-up waits for an answer. What it has seen, per event, is
// kept in the journal, so that a later run can carry on where this one ended.
class ScanPoller : public QObject {
    Q_OBJECT
public:
    static constexpr int SCAN_POLL_INTERVAL_MS = 5000;
    static constexpr int MAX_PAGES = 20;

    ScanPoller(storage::AppState &state, QString apiBaseUrl, QJsonValue eventId, QObject *parent = nullptr);

    // The list as loaded; polls wait until it is there.
    void setEntries(ScannedTicketIndex entries);
    // Entries that scan-to-print printed already (the journal's word) are not printed again.
    void setAlreadyPrinted(std::function<bool(const BadgeEntry &)> printed) { m_alreadyPrinted = std::move(printed); }
    // Entries this station prints (its ticket types); only they count when a catch-up asks first.
    // The others are still handed out, to be skipped.
    void setPrintsHere(std::function<bool(const BadgeEntry &)> printsHere) { m_printsHere = std::move(printsHere); }
    // The user's switch, whether the screen is shown, whether the network is up.
    void setConditions(bool switchedOn, bool shown, bool online);
    bool isRunning() const { return m_active; }

    // An earlier run ended with the switch on here: resume() carries on from where it stopped.
    bool resumeOffered() const { return m_offer.has_value(); }
    void resume();

    // Since when polls fail, on the station's clock; none while they succeed.
    std::optional<qint64> failingSinceMs() const { return m_failingSinceMs; }

    // The catch-up that waits for an answer: print its badges or not.
    void answerCatchUp(bool print);

    void setIntervalForTest(int ms) { m_timer.setInterval(ms); }
    // The station's clock, ms since the epoch.
    void setClockForTest(std::function<qint64()> now) { m_now = std::move(now); }

Q_SIGNALS:
    void scanned(const lumbra::ui::BadgeEntry &entry);
    void reachChanged();
    void catchUpWaiting(qsizetype count);
    void resumeOfferChanged();

private:
    void tick();
    void stop();
    void noteReach(bool good, qint64 at);
    void catchUpLater(CatchUp cause) { m_catchUp = std::max(m_catchUp, cause); }
    void remember(bool force);
    QCoro::Task<> readMemory();
    QCoro::Task<> takeBaseline(LatestOnly::Ticket run);
    QCoro::Task<> poll(LatestOnly::Ticket run);
    QCoro::Task<> handOut(QList<BadgeEntry> entries);
    qsizetype printedHere(const QList<BadgeEntry> &entries) const;

    storage::AppState &m_state;
    api::ApiContext m_context;
    QJsonValue m_eventId;
    QTimer m_timer;
    ScanTracker m_tracker;
    ScannedTicketIndex m_entries;
    std::function<bool(const BadgeEntry &)> m_alreadyPrinted;
    std::function<bool(const BadgeEntry &)> m_printsHere;
    std::function<qint64()> m_now;
    bool m_listLoaded = false;
    bool m_switchedOn = false;
    bool m_active = false;
    bool m_paused = false;
    CatchUp m_catchUp = CatchUp::None;
    bool m_requestOut = false;
    // Each start and stop begins a new run; a request of an earlier run is dropped when it comes.
    LatestOnly m_runs;
    quint64 m_pauses = 0;
    qint64 m_lastGoodMs = 0;
    std::optional<qint64> m_failingSinceMs;
    std::optional<storage::ScanMemory> m_offer;
    std::optional<storage::ScanMemory> m_resume;
    storage::ScanMemory m_written;
    QList<BadgeEntry> m_held;
};

} // namespace lumbra::ui
