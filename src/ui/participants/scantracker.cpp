#include "ui/participants/scantracker.h"

#include "api/records.h"
#include "ui/participants/badgeentries.h"

namespace lumbra::ui {

namespace {

// Ticket ids are numbers or texts; the number 7 and the text "7" are different tickets.
QString seenKey(const QJsonValue &id)
{
    return id.isDouble() || id.isString() ? idKey(id).value_or(QString()) : QString();
}

bool scannedAfter(const QJsonObject &ticket, const QDateTime &moment)
{
    const QDateTime scannedAt = QDateTime::fromString(api::ticketScannedAt(ticket), Qt::ISODateWithMs);
    return scannedAt.isValid() && scannedAt > moment;
}

} // namespace

void ScanTracker::start(const QDateTime &startedAt)
{
    m_startedAt = startedAt;
    m_baseline = BaselineState::Pending;
}

void ScanTracker::baselineArrived(const QJsonArray &tickets)
{
    m_seen.clear();
    for (const QJsonValue &value : tickets) {
        const QJsonObject ticket = value.toObject();
        const QString key = seenKey(ticket.value(QLatin1String("id")));
        if (!key.isEmpty() && api::isScanned(ticket))
            m_seen.insert(key);
    }
    m_baseline = BaselineState::Done;
}

void ScanTracker::baselineFailed()
{
    if (m_baseline == BaselineState::Pending)
        m_baseline = BaselineState::Failed;
}

bool ScanTracker::shouldPoll(bool listLoaded) const
{
    return listLoaded && m_baseline != BaselineState::Pending;
}

QList<QJsonObject> ScanTracker::takeNew(const QJsonArray &tickets)
{
    const bool lateBaseline = m_baseline != BaselineState::Done;
    QList<QJsonObject> fresh;
    for (const QJsonValue &value : tickets) {
        const QJsonObject ticket = value.toObject();
        const QString key = seenKey(ticket.value(QLatin1String("id")));
        if (key.isEmpty() || !api::isScanned(ticket) || m_seen.contains(key))
            continue;
        if (lateBaseline && !scannedAfter(ticket, m_startedAt)) {
            m_seen.insert(key);
            continue;
        }
        if (api::isRevoked(ticket))
            continue;
        m_seen.insert(key);
        fresh.append(ticket);
    }
    if (lateBaseline)
        m_baseline = BaselineState::Done;
    return fresh;
}

bool ScanTracker::isSeen(const QJsonValue &id) const
{
    return m_seen.contains(seenKey(id));
}

} // namespace lumbra::ui
