#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

namespace lumbra::ui {

// Which scanned tickets are new, for scan-to-print. Started anew each time the poller starts; the
// baseline marks every scan that happened before as seen, so no flood of old scans is printed.
// Until a baseline has arrived polls print nothing; when the baseline request failed, the next
// poll's reply stands in for it, and then only scans after the poller's start count as new.
class ScanTracker {
public:
    enum class BaselineState { Pending, Failed, Done };

    void start(const QDateTime &startedAt);
    BaselineState baselineState() const { return m_baseline; }

    void baselineArrived(const QJsonArray &tickets);
    void baselineFailed();

    // Whether a poll that starts now should be sent at all: not while the baseline is on its way
    // (it will cover those scans) and not before the list is loaded (nothing could be matched).
    bool shouldPoll(bool listLoaded) const;

    // The tickets of a poll reply to print, in reply order, each marked seen before it is returned,
    // so that overlapping polls never hand out a ticket twice.
    QList<QJsonObject> takeNew(const QJsonArray &tickets);

    bool isSeen(const QJsonValue &id) const;

private:
    QSet<QString> m_seen;
    QDateTime m_startedAt;
    BaselineState m_baseline = BaselineState::Pending;
};

} // namespace lumbra::ui
