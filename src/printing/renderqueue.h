#pragma once

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>

namespace lumbra::printing {

// Badges printed side by side take turns here. At most `limit` of them render at once and at most
// `limit` are with print dispatch at once; renders start in the order the badges came, and each
// badge goes on to dispatch only after every earlier one has. A burst of a thousand scans then
// holds a few badges in memory rather than a thousand, and still prints in scan order.
// Used on the interface thread only.
class RenderQueue {
    struct Entry;

public:
    explicit RenderQueue(int limit);
    RenderQueue(const RenderQueue &) = delete;
    RenderQueue &operator=(const RenderQueue &) = delete;

    // The program's queue: as many renders at once as the machine has cores.
    static RenderQueue &shared();

    // One badge's place. Letting go of it, on any path, passes its turn and frees what it holds.
    class Place {
    public:
        Place(Place &&other) noexcept;
        Place &operator=(Place &&other) = delete;
        ~Place();

        // Waits until the badge may render.
        QCoro::Task<> slot();
        // Waits until every earlier badge has gone on to dispatch (or been let go of) and dispatch
        // has room for this one.
        QCoro::Task<> turn();
        // After turn(): the render is over and the badge is with dispatch until the place is let go of.
        void passTurn();

    private:
        friend class RenderQueue;
        Place(RenderQueue &queue, std::shared_ptr<Entry> entry);

        RenderQueue *m_queue;
        std::shared_ptr<Entry> m_entry;
    };

    // A place at the end of the line, taken at once.
    Place join();

    int limit() const { return m_limit; }
    int rendering() const { return m_rendering; }
    int dispatching() const { return m_dispatching; }
    // Badges still waiting to render.
    int waiting() const { return int(m_slotLine.size()); }
    // No badge anywhere in the line.
    bool idle() const { return m_rendering == 0 && m_dispatching == 0 && m_turnLine.empty(); }

private:
    void pass(const std::shared_ptr<Entry> &entry);
    void leave(const std::shared_ptr<Entry> &entry);
    void moveOn();

    int m_limit;
    int m_rendering = 0;
    int m_dispatching = 0;
    std::deque<std::shared_ptr<Entry>> m_slotLine; // waiting to render, oldest first
    std::deque<std::shared_ptr<Entry>> m_turnLine; // not yet with dispatch, oldest first
};

} // namespace lumbra::printing
