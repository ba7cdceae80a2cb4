#include "ui/participants/scanpoller.h"

#include "api/eventdata.h"
#include "native/detach.h"

#include <QCoro/QCoroTimer>
#include <QPointer>

namespace lumbra::ui {

ScanPoller::ScanPoller(api::ApiContext context, QJsonValue eventId, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_eventId(std::move(eventId))
{
    m_timer.setInterval(SCAN_POLL_INTERVAL_MS);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_pollOut)
            detach(poll(m_generation));
    });
}

void ScanPoller::setEntries(ScannedTicketIndex entries)
{
    m_entries = std::move(entries);
    m_listLoaded = true;
}

void ScanPoller::setRunning(bool running)
{
    if (running == isRunning())
        return;
    ++m_generation;
    if (!running) {
        m_timer.stop();
        return;
    }
    m_tracker.start(QDateTime::currentDateTimeUtc());
    m_timer.start();
    detach(takeBaseline(m_generation));
}

QCoro::Task<> ScanPoller::takeBaseline(quint64 generation)
{
    QPointer<ScanPoller> self(this);
    QJsonArray tickets;
    bool failed = false;
    try {
        tickets = co_await api::fetchScannedTickets(m_context, m_eventId);
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self || generation != m_generation)
        co_return;
    if (failed)
        m_tracker.baselineFailed();
    else
        m_tracker.baselineArrived(tickets);
}

QCoro::Task<> ScanPoller::poll(quint64 generation)
{
    if (!m_tracker.shouldPoll(m_listLoaded))
        co_return;
    QPointer<ScanPoller> self(this);
    QJsonArray tickets;
    m_pollOut = true;
    bool failed = false;
    try {
        tickets = co_await api::fetchScannedTickets(m_context, m_eventId);
    } catch (const std::exception &) {
        failed = true;
    }
    if (self)
        m_pollOut = false;
    if (failed || !self || generation != m_generation)
        co_return;
    QList<BadgeEntry> found;
    for (const QJsonObject &ticket : m_tracker.takeNew(tickets)) {
        // A scan of someone registered after the list was loaded stays seen and is not printed.
        if (const std::optional<BadgeEntry> entry = m_entries.match(ticket))
            found.append(*entry);
    }
    // One scan per turn of the event loop: a crowd scanned in at once (hundreds in one reply) must
    // not freeze the window while each gets its notice and its print started. Those already taken
    // are handed out even if the poller stops meanwhile; they were new scans.
    for (qsizetype i = 0; i < found.size(); ++i) {
        if (i > 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self)
                co_return;
        }
        Q_EMIT scanned(found.at(i));
    }
}

} // namespace lumbra::ui
