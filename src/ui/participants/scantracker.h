#pragma once

#include <QDateTime>
#include <QHash>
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
// A scan missing from the baseline but newer than its oldest one came after it, so after the switch.
// The baseline's own reply may hold scans from after the switch (a platform that reads it late): they
// are told apart by their time, which is the platform's and only ever compared with the platform's
// clock. The moment of the switch is the station's, moved onto the platform's clock by the replies'
// Date headers, each of which bounds the difference of the two clocks from both sides; that tells it
// to about a second, and a scan within that second counts as before. A baseline that took long
// leaves its newest scans undecided until a quicker reply pins the moment down. Until a baseline has
// succeeded polls print nothing and the baseline is taken again.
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
    // Where a later run carries on: the newest scan dealt with, else the latest moment the switch can
    // have been on the platform's clock.
    std::optional<QDateTime> resumePoint() const;

private:
    bool isOld(const QJsonObject &ticket) const;
    void noteSeen(const QJsonObject &ticket);
    void settle(bool force);

    QSet<QString> m_seen;
    // Scans before this moment (the platform's clock) are old whether or not a reply showed them.
    std::optional<QDateTime> m_floor;
    std::optional<QDateTime> m_newest;
    qint64 m_switchedAtMs = 0;
    // The platform's clock less the station's lies within these bounds (ms), as far as the replies tell.
    std::optional<std::pair<qint64, qint64>> m_offset;
    QHash<QString, QDateTime> m_undecided; // scans of the baseline that may be from after the switch
    BaselineState m_baseline = BaselineState::Pending;
};

} // namespace lumbra::ui
