#include "ui/participants/scantracker.h"

#include "api/records.h"
#include "ui/participants/badgeentries.h"

#include <QTimeZone>

namespace lumbra::ui {

namespace {

// Ticket ids are numbers or texts; the number 7 and the text "7" are different tickets.
QString seenKey(const QJsonValue &id)
{
    return id.isDouble() || id.isString() ? idKey(id).value_or(QString()) : QString();
}

QDateTime scannedAt(const QJsonObject &ticket)
{
    return QDateTime::fromString(api::ticketScannedAt(ticket), Qt::ISODateWithMs);
}

} // namespace

void ScanTracker::start(qint64 switchedAtMs)
{
    m_floorSettled = true;
    m_seen.clear();
    m_floor.reset();
    m_newest.reset();
    m_switchedAtMs = switchedAtMs;
    m_baseline = BaselineState::Pending;
}

void ScanTracker::resume(const QDateTime &newestSeen)
{
    m_seen.clear();
    m_floor = newestSeen;
    m_newest = newestSeen;
    m_floorSettled = true;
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
    const std::pair<qint64, qint64> reading { date - clock.receivedMs, date + 999 - clock.sentMs };
    if (m_offset && reading.first <= m_offset->second && m_offset->first <= reading.second)
        m_offset = std::pair { std::max(m_offset->first, reading.first), std::min(m_offset->second, reading.second) };
    else
        m_offset = reading; // the first reading, or a clock that was set meanwhile
    settleFloor(false);
}

void ScanTracker::settleFloor(bool force)
{
    // Bounds this close tell the switch's moment to about a second: a scan within the second before it
    // counts as before, rather than a scan from before printing.
    constexpr qint64 CLOSE_ENOUGH_MS = 2500;
    if (m_floorSettled || !m_offset)
        return;
    if (!force && m_offset->second - m_offset->first > CLOSE_ENOUGH_MS)
        return;
    m_floor = QDateTime::fromMSecsSinceEpoch(m_switchedAtMs + m_offset->second + 1, QTimeZone::utc());
    m_floorSettled = true;
}

void ScanTracker::baselineArrived(const QJsonArray &tickets, const ClockReading &clock)
{
    m_seen.clear();
    m_floor.reset();
    m_floorSettled = true;
    readClock(clock);
    if (m_offset) {
        // Surely before the switch: scans before the earliest moment it can have been.
        m_floor = QDateTime::fromMSecsSinceEpoch(m_switchedAtMs + m_offset->first, QTimeZone::utc());
        m_floorSettled = false;
        settleFloor(false);
    }
    for (const QJsonValue &value : tickets) {
        const QJsonObject ticket = value.toObject();
        const QString key = seenKey(ticket.value(QLatin1String("id")));
        if (key.isEmpty() || !api::isScanned(ticket))
            continue;
        if (m_floor && !isOld(ticket))
            continue;
        m_seen.insert(key);
        noteSeen(ticket);
    }
    if (!m_floor)
        m_floor = m_newest;
    m_baseline = BaselineState::Done;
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

ScanTracker::Page ScanTracker::takePage(const QJsonArray &tickets, QSet<QString> &round)
{
    // Scans the baseline left undecided are decided now, at the latest.
    settleFloor(true);
    Page page;
    bool anyScan = false;
    bool allRepeated = true;
    for (const QJsonValue &value : tickets) {
        const QJsonObject ticket = value.toObject();
        const QString key = seenKey(ticket.value(QLatin1String("id")));
        if (key.isEmpty() || !api::isScanned(ticket))
            continue;
        anyScan = true;
        if (round.contains(key))
            continue;
        allRepeated = false;
        round.insert(key);
        if (m_seen.contains(key) || isOld(ticket)) {
            page.reachedSeen = true;
            m_seen.insert(key);
            continue;
        }
        if (api::isRevoked(ticket))
            continue;
        m_seen.insert(key);
        noteSeen(ticket);
        page.fresh.append(ticket);
    }
    page.repeated = anyScan && allRepeated;
    return page;
}

QList<QJsonObject> ScanTracker::takeNew(const QJsonArray &tickets)
{
    QSet<QString> round;
    return takePage(tickets, round).fresh;
}

bool ScanTracker::isSeen(const QJsonValue &id) const
{
    return m_seen.contains(seenKey(id));
}

} // namespace lumbra::ui
