/*
 * Decides which scanned tickets in the platform's replies are new, by remembering ticket keys and
 * comparing scan times. After start(), baselineArrived() files each scan as seen or undecided;
 * resume() needs no baseline and relies on a time floor instead. Each poll then calls readClock()
 * before takePage(), because the clock bounds decide the scans still open, and takePage() settles
 * those before it looks at the page.
 */
#include "ui/participants/scantracker.h"

#include "api/eventdata.h"
#include "records/records.h"
#include "ui/participants/badgeentries.h"

#include <QTimeZone>

namespace lumbra::ui {

namespace {

// Ticket ids are numbers or texts; the number 7 and the text "7" are different tickets.
QString seenKey(const QJsonValue &id)
{
    // An id of another kind gives an empty key, and such tickets are skipped.
    return id.isDouble() || id.isString() ? idKey(id).value_or(QString()) : QString();
}

QDateTime scannedAt(const QJsonObject &ticket)
{
    // Invalid when the text is no ISO time, so callers check isValid(): a scan without a time is
    // never old by the floor and never becomes the newest.
    return QDateTime::fromString(records::ticketScannedAt(ticket), Qt::ISODateWithMs);
}

} // namespace

// m_offset is kept, as the difference of the two clocks does not depend on the switch.
void ScanTracker::start(qint64 switchedAtMs)
{
    m_seen.clear();
    m_undecided.clear();
    m_floor.reset();
    m_newest.reset();
    m_switchedAtMs = switchedAtMs;
    m_baseline = BaselineState::Pending;
}

void ScanTracker::resume(const QDateTime &newestSeen)
{
    m_seen.clear();
    m_undecided.clear();
    m_floor = newestSeen;
    // Gives resumePoint() a value before this run has seen any scan.
    m_newest = newestSeen;
    m_baseline = BaselineState::Done;
}

bool ScanTracker::isOld(const QJsonObject &ticket) const
{
    const QDateTime at = scannedAt(ticket);
    return m_floor && at.isValid() && at < *m_floor;
}

void ScanTracker::noteSeen(const QJsonObject &ticket)
{
    const QDateTime at = scannedAt(ticket);
    if (at.isValid() && (!m_newest || at > *m_newest))
        m_newest = at;
}

void ScanTracker::readClock(const ClockReading &clock)
{
    if (!clock.platformTime)
        return;
    // The reply was made at a moment within [Date, Date + 1 s), and that moment lies between sending and
    // receiving on the station's clock.
    const qint64 date = clock.platformTime->toMSecsSinceEpoch();
    // The lowest difference pairs the earliest platform time with the latest station time, the
    // highest the reverse. With date 10000, sent 9400 and received 9700 the bounds are 300 and
    // 1599: 999 plus the round trip of 300.
    const std::pair<qint64, qint64> reading { date - clock.receivedMs, date + 999 - clock.sentMs };
    // Overlapping readings narrow each other: 300 to 1599 and 900 to 2100 leave 900 to 1599.
    if (m_offset && reading.first <= m_offset->second && m_offset->first <= reading.second)
        m_offset = std::pair { std::max(m_offset->first, reading.first), std::min(m_offset->second, reading.second) };
    else
        m_offset = reading; // the first reading, or a clock that was set meanwhile
    settle(false);
}

void ScanTracker::settle(bool force)
{
    // Bounds this close tell the switch's moment to about a second.
    constexpr qint64 CLOSE_ENOUGH_MS = 2500;
    if (m_undecided.isEmpty() || !m_offset)
        return;
    // A single reading is 999 ms plus its round trip wide, so a reply within 1501 ms is quick
    // enough.
    if (!force && m_offset->second - m_offset->first > CLOSE_ENOUGH_MS)
        return;
    // The upper bound is taken, so a doubtful scan counts as from before the switch and is not
    // printed.
    const QDateTime latestSwitch = QDateTime::fromMSecsSinceEpoch(m_switchedAtMs + m_offset->second, QTimeZone::utc());
    for (auto it = m_undecided.cbegin(); it != m_undecided.cend(); ++it) {
        if (it.value() <= latestSwitch) {
            m_seen.insert(it.key());
            if (!m_newest || it.value() > *m_newest)
                m_newest = it.value();
        }
    }
    // Scans later than that are just forgotten here; as their keys are not in m_seen, takePage()
    // finds them new.
    m_undecided.clear();
}

void ScanTracker::baselineArrived(const QJsonArray &tickets, const ClockReading &clock)
{
    m_seen.clear();
    m_undecided.clear();
    m_floor.reset();
    readClock(clock);
    // Surely before the switch: scans before the earliest moment it can have been.
    std::optional<QDateTime> earliestSwitch;
    if (m_offset && clock.platformTime)
        earliestSwitch = QDateTime::fromMSecsSinceEpoch(m_switchedAtMs + m_offset->first, QTimeZone::utc());
    std::optional<QDateTime> oldest;
    for (const QJsonValue &value : tickets) {
        const QJsonObject ticket = value.toObject();
        const QString key = seenKey(ticket.value(QLatin1String("id")));
        if (key.isEmpty() || !records::isScanned(ticket))
            continue;
        const QDateTime at = scannedAt(ticket);
        if (at.isValid() && (!oldest || at < *oldest))
            oldest = at;
        if (earliestSwitch && at.isValid() && at >= *earliestSwitch) {
            // Left out of noteSeen(), so the resume point does not move past a scan that may still
            // have to be printed.
            m_undecided.insert(key, at);
            continue;
        }
        m_seen.insert(key);
        noteSeen(ticket);
    }
    // A full page hides older scans; those never count as new.
    if (tickets.size() >= api::SCANNED_PAGE_SIZE)
        m_floor = oldest;
    m_baseline = BaselineState::Done;
    // readClock() above ran while m_undecided was still empty, so a quick baseline settles its own
    // scans only here.
    settle(false);
}

void ScanTracker::baselineFailed()
{
    if (m_baseline == BaselineState::Pending)
        m_baseline = BaselineState::Failed;
}

bool ScanTracker::shouldPoll(bool listLoaded) const
{
    return listLoaded && m_baseline == BaselineState::Done;
}

// Marks scans as seen while reading, so a caller whose later page fails must put back a copy of
// the tracker from before the poll, as ScanPoller::poll() does.
ScanTracker::Page ScanTracker::takePage(const QJsonArray &tickets, QSet<QString> &round)
{
    // Scans the baseline left undecided are decided now, at the latest.
    settle(true);
    Page page;
    bool anyScan = false;
    bool allRepeated = true;
    for (const QJsonValue &value : tickets) {
        const QJsonObject ticket = value.toObject();
        const QString key = seenKey(ticket.value(QLatin1String("id")));
        if (key.isEmpty() || !records::isScanned(ticket))
            continue;
        anyScan = true;
        // New scans between two requests can push tickets onto the next page. They are in m_seen
        // by now and would wrongly set reachedSeen, ending the paging early.
        if (round.contains(key))
            continue;
        allRepeated = false;
        round.insert(key);
        if (m_seen.contains(key) || isOld(ticket)) {
            page.reachedSeen = true;
            m_seen.insert(key);
            continue;
        }
        // Not marked seen, so the ticket is new if a later reply shows it no longer revoked.
        if (records::isRevoked(ticket))
            continue;
        m_seen.insert(key);
        noteSeen(ticket);
        page.fresh.append(ticket);
    }
    // A page without any scan does not count as repeated.
    page.repeated = anyScan && allRepeated;
    return page;
}

QList<QJsonObject> ScanTracker::takeNew(const QJsonArray &tickets)
{
    QSet<QString> round;
    return takePage(tickets, round).fresh;
}

std::optional<QDateTime> ScanTracker::resumePoint() const
{
    if (m_newest)
        return m_newest;
    if (m_offset)
        return QDateTime::fromMSecsSinceEpoch(m_switchedAtMs + m_offset->second, QTimeZone::utc());
    return std::nullopt;
}

bool ScanTracker::isSeen(const QJsonValue &id) const
{
    return m_seen.contains(seenKey(id));
}

} // namespace lumbra::ui
