#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace lumbra::ui {

// What one reply tells of the platform's clock: its Date header (whole seconds) and when, on the
// station's clock, the request was sent and its reply received.
struct ClockReading {
    std::optional<QDateTime> platformTime;
    qint64 sentMs = 0;
    qint64 receivedMs = 0;
};

// Which scanned tickets are new, for scan-to-print. Started anew each time the user switches it on:
// the baseline marks every scan from before the switch as seen, so no flood of old scans is printed.
// Times of scans are the platform's own and are only ever compared with the platform's clock: the
// moment of the switch is the station's, moved onto the platform's clock by the replies' Date
// headers, each of which bounds the difference of the two clocks from both sides. A baseline that
// took long leaves its newest scans undecided until a quicker reply pins the moment of the switch
// down. Until a baseline has succeeded polls print nothing and the baseline is taken again.
class ScanTracker {
public:
    enum class BaselineState { Pending, Failed, Done };

    // Switched on at `switchedAtMs` on the station's clock (only differences of it are used).
    void start(qint64 switchedAtMs);
    // Carries on from an earlier run: scans at or after `newestSeen` are new, older ones are not.
    void resume(const QDateTime &newestSeen);
    BaselineState baselineState() const { return m_baseline; }

    // Scans after the switch stay new even when the reply already holds them. Without the platform's
    // clock every scan of the reply counts as one from before the switch.
    void baselineArrived(const QJsonArray &tickets, const ClockReading &clock);
    // What a poll's reply tells of the platform's clock; before its page is taken.
    void readClock(const ClockReading &clock);
    void baselineFailed();

    // Whether a poll that starts now should be sent: only after a baseline, with the list loaded.
    bool shouldPoll(bool listLoaded) const;

    struct Page {
        QList<QJsonObject> fresh; // to print, in reply order, each already marked seen
        bool reachedSeen = false; // it holds a scan known before this poll: older pages hold no new ones
        bool repeated = false; // every scan in it came in an earlier page of this poll
    };
    // One page of a poll's reply. `round` collects the keys taken by this poll's pages so far.
    Page takePage(const QJsonArray &tickets, QSet<QString> &round);
    QList<QJsonObject> takeNew(const QJsonArray &tickets);

    bool isSeen(const QJsonValue &id) const;
    // The newest scan time among the scans dealt with; none before the first.
    std::optional<QDateTime> newestSeen() const { return m_newest; }
    // Where a later run carries on: the newest scan dealt with or the moment of the switch, the later.
    std::optional<QDateTime> resumePoint() const
    {
        if (m_newest && m_floor)
            return std::max(*m_newest, *m_floor);
        return m_newest ? m_newest : m_floor;
    }

private:
    bool isOld(const QJsonObject &ticket) const;
    void noteSeen(const QJsonObject &ticket);
    void settleFloor(bool force);

    QSet<QString> m_seen;
    // Scans before this moment (the platform's clock) are old whether or not a reply showed them.
    std::optional<QDateTime> m_floor;
    std::optional<QDateTime> m_newest;
    qint64 m_switchedAtMs = 0;
    // The platform's clock less the station's lies within these bounds (ms), as far as the replies tell.
    std::optional<std::pair<qint64, qint64>> m_offset;
    bool m_floorSettled = true;
    BaselineState m_baseline = BaselineState::Pending;
};

} // namespace lumbra::ui
