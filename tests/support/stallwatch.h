#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace lumbra::test {

// The longest time the calling thread's event loop could not react, for benchmarks: a 1 ms timer
// on it records the longest gap between its ticks.
class StallWatch {
public:
    StallWatch()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed());
            m_sinceTick.start();
        });
        m_sinceTick.start();
        m_ticker.start();
    }

    // The longest gap since the start or the last call, the one still open included; then starts over.
    qint64 takeLongestNs()
    {
        const qint64 longest = std::max(m_longest, m_sinceTick.nsecsElapsed());
        m_longest = 0;
        m_sinceTick.start();
        return longest;
    }

private:
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
    QTimer m_ticker;
};

} // namespace lumbra::test
