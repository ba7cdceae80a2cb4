#pragma once

#include <QtGlobal>

namespace lumbra {

// Only the latest result counts: work takes a ticket when it starts and, when its answer comes,
// uses it only while that ticket is still the latest, so a slow answer never overwrites a newer
// one. Lives on one thread.
class LatestOnly {
public:
    enum class Ticket : quint64 {};

    // A new round: every ticket handed out before is stale.
    Ticket next()
    {
        invalidate();
        return current();
    }
    // The round in force, for work that belongs to it without replacing what it started.
    Ticket current() const { return Ticket(m_latest); }
    bool isLatest(Ticket ticket) const { return ticket == current(); }
    // Every ticket handed out so far is stale.
    void invalidate() { ++m_latest; }

private:
    quint64 m_latest = 0;
};

} // namespace lumbra
