#include "ui/participants/scanpoller.h"

#include "api/eventdata.h"
#include "native/detach.h"
#include "records/records.h"
#include "storage/appstate.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QPointer>

#include <algorithm>

namespace lumbra::ui {

namespace {

constexpr qsizetype ASK_ABOVE_BADGES = 25;
constexpr qint64 ASK_AFTER_MS = 10 * 60 * 1000;
// How often the time of the last good poll is written when nothing else changed.
constexpr qint64 REMEMBER_EVERY_MS = 60 * 1000;

} // namespace

bool printedByScan(const PrintMark *mark)
{
    if (!mark)
        return false;
    return std::any_of(mark->prints.cbegin(), mark->prints.cend(), [](const MarkedPrint &print) {
        return print.source == storage::PrintSource::Scan && print.outcome != storage::PrintOutcome::Failed
            && print.outcome != storage::PrintOutcome::Skipped;
    });
}

bool catchUpAsks(CatchUp cause, qsizetype count, qint64 awayMs)
{
    if (cause != CatchUp::AfterOffline && cause != CatchUp::AfterRestart)
        return false;
    return count > 0 && (count > ASK_ABOVE_BADGES || awayMs > ASK_AFTER_MS);
}

ScanPoller::ScanPoller(storage::AppState &state, QString apiBaseUrl, QJsonValue eventId, QObject *parent)
    : QObject(parent), m_state(state), m_context { state, std::move(apiBaseUrl) }, m_eventId(std::move(eventId)),
      m_now([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_timer.setInterval(SCAN_POLL_INTERVAL_MS);
    connect(&m_timer, &QTimer::timeout, this, &ScanPoller::tick);
    detach(readMemory());
}

void ScanPoller::setEntries(ScannedTicketIndex entries)
{
    m_entries = std::move(entries);
    m_listLoaded = true;
}

void ScanPoller::setConditions(bool switchedOn, bool shown, bool online)
{
    const bool switchedOff = m_switchedOn && !switchedOn;
    m_switchedOn = switchedOn;
    if (switchedOn && m_offer) {
        m_offer.reset();
        Q_EMIT resumeOfferChanged();
    }
    if (switchedOff) {
        m_resume.reset();
        m_written.switchedOn = false;
        remember(true);
    }
    if (!switchedOn || !shown) {
        stop();
        return;
    }
    if (!online) {
        // Paused, not forgotten: what was scanned meanwhile is caught up on when the network is back.
        if (m_active) {
            m_timer.stop();
            m_active = false;
            m_paused = true;
            catchUpLater(CatchUp::AfterOffline);
            ++m_pauses;
        }
        return;
    }
    if (m_active)
        return;
    m_active = true;
    m_timer.start();
    if (std::exchange(m_paused, false)) {
        catchUpLater(CatchUp::AfterOffline);
        tick();
        return;
    }
    m_runs.invalidate();
    m_requestOut = false;
    m_held.clear();
    const std::optional<storage::ScanMemory> resume = std::exchange(m_resume, std::nullopt);
    const QDateTime point = resume ? QDateTime::fromString(resume->resumePoint, Qt::ISODateWithMs) : QDateTime();
    if (point.isValid()) {
        m_tracker.resume(point);
        m_lastGoodMs = resume->lastPollMs;
        m_catchUp = CatchUp::AfterRestart;
    } else {
        m_tracker.start(m_now());
        m_lastGoodMs = 0;
        m_catchUp = CatchUp::None;
    }
    m_written.switchedOn = true;
    remember(true);
    tick();
}

void ScanPoller::stop()
{
    m_paused = false;
    m_held.clear();
    if (!m_active)
        return;
    m_runs.invalidate();
    m_timer.stop();
    m_active = false;
    if (m_failingSinceMs) {
        m_failingSinceMs.reset();
        Q_EMIT reachChanged();
    }
}

void ScanPoller::resume()
{
    if (!m_offer)
        return;
    m_resume = m_offer;
    // Switching on takes up the resume instead of a new baseline.
    m_state.setScanToPrint(true);
}

void ScanPoller::tick()
{
    if (!m_active || m_requestOut)
        return;
    if (m_tracker.baselineState() != ScanTracker::BaselineState::Done)
        detach(takeBaseline(m_runs.current()));
    else if (m_tracker.shouldPoll(m_listLoaded))
        detach(poll(m_runs.current()));
}

void ScanPoller::noteReach(bool good, qint64 at)
{
    if (good) {
        m_lastGoodMs = at;
        if (m_failingSinceMs) {
            m_failingSinceMs.reset();
            Q_EMIT reachChanged();
        }
        return;
    }
    // Whatever is scanned while polls fail is a catch-up once they succeed again.
    catchUpLater(CatchUp::AfterFailures);
    if (!m_failingSinceMs) {
        m_failingSinceMs = at;
        Q_EMIT reachChanged();
    }
}

void ScanPoller::remember(bool force)
{
    const std::optional<records::AuthRecord> &auth = m_state.auth();
    if (!auth)
        return;
    storage::ScanMemory memory = m_written;
    memory.appId = auth->appId;
    memory.eventId = records::idText(m_eventId);
    if (const std::optional<QDateTime> point = m_tracker.resumePoint())
        memory.resumePoint = point->toString(Qt::ISODateWithMs);
    memory.lastPollMs = m_lastGoodMs;
    if (!force && memory.resumePoint == m_written.resumePoint
        && memory.lastPollMs < m_written.lastPollMs + REMEMBER_EVERY_MS)
        return;
    m_written = memory;
    detach(storage::PrintJournal::shared().writeScanMemory(memory));
}

QCoro::Task<> ScanPoller::readMemory()
{
    QPointer<ScanPoller> self(this);
    const std::optional<records::AuthRecord> auth = m_state.auth();
    if (!auth)
        co_return;
    const std::optional<storage::ScanMemory> memory
        = co_await storage::PrintJournal::shared().scanMemory(auth->appId, records::idText(m_eventId));
    if (!self || !memory || !memory->switchedOn || m_switchedOn)
        co_return;
    m_written = *memory;
    m_offer = memory;
    Q_EMIT resumeOfferChanged();
}

QCoro::Task<> ScanPoller::takeBaseline(LatestOnly::Ticket run)
{
    QPointer<ScanPoller> self(this);
    m_requestOut = true;
    const qint64 sent = m_now();
    std::optional<api::ScannedPage> page;
    try {
        page = co_await api::fetchScannedPage(m_context, m_eventId, 0);
    } catch (const std::exception &) {
    }
    if (!self || !m_runs.isLatest(run))
        co_return;
    m_requestOut = false;
    const qint64 received = m_now();
    if (!page) {
        // Taken again at the next tick, until one succeeds.
        m_tracker.baselineFailed();
        noteReach(false, received);
        co_return;
    }
    m_tracker.baselineArrived(page->tickets, ClockReading { page->platformTime, sent, received });
    noteReach(true, received);
    // Scans between the switch and the baseline's reply are printed by the next poll, not a tick later.
    m_catchUp = CatchUp::None;
    remember(true);
    tick();
}

QCoro::Task<> ScanPoller::poll(LatestOnly::Ticket run)
{
    QPointer<ScanPoller> self(this);
    m_requestOut = true;
    // A poll that was already out when the network went away does not count as the catch-up.
    const CatchUp catchUp = std::exchange(m_catchUp, CatchUp::None);
    const qint64 lastGood = m_lastGoodMs;
    const quint64 pauses = m_pauses;
    // A page that fails after others were read leaves the older scans unread; the poll counts as
    // failed and the next one reads them all again, so none is marked seen before it is handed out.
    const ScanTracker before = m_tracker;
    QSet<QString> round;
    QList<QJsonObject> fresh;
    bool failed = false;
    for (int index = 0;; ++index) {
        const qint64 sent = m_now();
        std::optional<api::ScannedPage> page;
        try {
            page = co_await api::fetchScannedPage(m_context, m_eventId, index * api::SCANNED_PAGE_SIZE);
        } catch (const std::exception &) {
        }
        if (!self || !m_runs.isLatest(run))
            co_return;
        if (!page) {
            failed = true;
            break;
        }
        m_tracker.readClock(ClockReading { page->platformTime, sent, m_now() });
        const ScanTracker::Page taken = m_tracker.takePage(page->tickets, round);
        if (taken.repeated) {
            qWarning().noquote() << "The platform answered the next page of scans with the same scans; paging stops";
            break;
        }
        fresh += taken.fresh;
        if (taken.reachedSeen || page->tickets.size() < api::SCANNED_PAGE_SIZE)
            break;
        if (index + 1 == MAX_PAGES) {
            qWarning().noquote() << "More scans since the last poll than" << MAX_PAGES * api::SCANNED_PAGE_SIZE
                                 << "; older ones are not printed";
            break;
        }
    }
    m_requestOut = false;
    const qint64 now = m_now();
    // Paused meanwhile: its scans are handed out, but the time away counts from the pause.
    const bool paused = !m_active || pauses != m_pauses;
    if (paused)
        catchUpLater(CatchUp::AfterOffline);
    else
        noteReach(!failed, now);
    if (failed) {
        m_tracker = before;
        catchUpLater(catchUp);
        co_return;
    }
    QList<BadgeEntry> found;
    for (const QJsonObject &ticket : fresh) {
        // A scan of someone registered after the list was loaded stays seen and is not printed.
        const std::optional<BadgeEntry> entry = m_entries.match(ticket);
        if (entry && !(m_alreadyPrinted && m_alreadyPrinted(*entry)))
            found.append(*entry);
    }
    remember(false);
    const bool asking = catchUp == CatchUp::AfterOffline || catchUp == CatchUp::AfterRestart;
    if (!paused && asking
        && (catchUpAsks(catchUp, printedHere(found) + printedHere(m_held), lastGood > 0 ? now - lastGood : 0)
            || !m_held.isEmpty())) {
        m_held += found;
        Q_EMIT catchUpWaiting(printedHere(m_held));
        co_return;
    }
    co_await handOut(std::move(found));
}

void ScanPoller::answerCatchUp(bool print)
{
    QList<BadgeEntry> held = std::exchange(m_held, {});
    if (print && m_active)
        detach(handOut(std::move(held)));
}

qsizetype ScanPoller::printedHere(const QList<BadgeEntry> &entries) const
{
    if (!m_printsHere)
        return entries.size();
    return std::count_if(entries.cbegin(), entries.cend(), m_printsHere);
}

QCoro::Task<> ScanPoller::handOut(QList<BadgeEntry> entries)
{
    QPointer<ScanPoller> self(this);
    // One scan per turn of the event loop: a crowd scanned in at once (hundreds in one reply) must
    // not freeze the window while each gets its notice and its print started. Those already taken
    // are handed out even if the poller stops meanwhile; they were new scans.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self)
                co_return;
        }
        Q_EMIT scanned(entries.at(i));
    }
}

} // namespace lumbra::ui
