#pragma once

#include "api/session.h"
#include "ui/participants/badgeentries.h"
#include "ui/participants/scantracker.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

namespace lumbra::ui {

// Scan-to-print for one event: while running, a baseline at the start and a poll every 5 seconds,
// each handing out the entries of newly scanned tickets in reply order. A tick that finds the last
// poll still out starts none, so a platform that answers slowly never has more than one poll of
// ours open; a reply that arrives after a stop or restart is dropped.
class ScanPoller : public QObject {
    Q_OBJECT
public:
    static constexpr int SCAN_POLL_INTERVAL_MS = 5000;

    ScanPoller(api::ApiContext context, QJsonValue eventId, QObject *parent = nullptr);

    // The list as loaded; polls wait until it is there.
    void setEntries(ScannedTicketIndex entries);
    void setRunning(bool running);
    bool isRunning() const { return m_timer.isActive(); }
    void setIntervalForTest(int ms) { m_timer.setInterval(ms); }

Q_SIGNALS:
    void scanned(const lumbra::ui::BadgeEntry &entry);

private:
    QCoro::Task<> takeBaseline(quint64 generation);
    QCoro::Task<> poll(quint64 generation);

    api::ApiContext m_context;
    QJsonValue m_eventId;
    QTimer m_timer;
    ScanTracker m_tracker;
    ScannedTicketIndex m_entries;
    bool m_listLoaded = false;
    quint64 m_generation = 0;
    bool m_pollOut = false;
};

} // namespace lumbra::ui
