/*
 * Leads badges through two stages, rendering and then dispatch, each capped at the same limit.
 * join() puts one shared entry in both lines; its holder awaits slot(), renders, awaits turn(),
 * calls passTurn() and lets go of the Place once dispatch is done. pass() and leave() correct the
 * counts and lines according to the entry's stage, then call moveOn() so that the freed room
 * reaches the next badge.
 */
#include "printing/renderqueue.h"

#include "printing/completion.h"

#include <QThread>

#include <algorithm>

namespace lumbra::printing {

// The stage tells where an entry is accounted for: Waiting in m_slotLine, Rendering in
// m_rendering, Dispatching in m_dispatching. Until Dispatching it also stands in m_turnLine.
struct RenderQueue::Entry {
    enum class Stage { Waiting, Rendering, Dispatching };
    Stage stage = Stage::Waiting;
    std::shared_ptr<Completion<bool>> slot = std::make_shared<Completion<bool>>();
    std::shared_ptr<Completion<bool>> turn = std::make_shared<Completion<bool>>();
};

namespace {

template<typename T> void removeFrom(std::deque<T> &line, const T &item)
{
    line.erase(std::remove(line.begin(), line.end(), item), line.end());
}

} // namespace

// A limit of zero would grant no slot, and every waiter would hang.
RenderQueue::RenderQueue(int limit) : m_limit(std::max(1, limit)) { }

RenderQueue &RenderQueue::shared()
{
    // Never deleted, so a Place let go of late in shutdown still finds its queue.
    static RenderQueue *queue = new RenderQueue(QThread::idealThreadCount());
    return *queue;
}

RenderQueue::Place RenderQueue::join()
{
    auto entry = std::make_shared<Entry>();
    m_turnLine.push_back(entry);
    m_slotLine.push_back(entry);
    moveOn();
    return Place(*this, entry);
}

// Gives free render slots to the oldest waiting badges, and the turn to the oldest badge not yet
// with dispatch when dispatch has room. Waiters resume from the event loop, not from in here.
void RenderQueue::moveOn()
{
    while (m_rendering < m_limit && !m_slotLine.empty()) {
        const std::shared_ptr<Entry> next = m_slotLine.front();
        m_slotLine.pop_front();
        next->stage = Entry::Stage::Rendering;
        ++m_rendering;
        next->slot->resolve(true);
    }
    // The front entry stays in line until pass() or leave() removes it, so a later moveOn() may
    // resolve the same turn again.
    if (!m_turnLine.empty() && m_dispatching < m_limit)
        m_turnLine.front()->turn->resolve(true);
}

void RenderQueue::pass(const std::shared_ptr<Entry> &entry)
{
    if (entry->stage == Entry::Stage::Dispatching)
        return;
    // A badge that passes without having been given a slot is still in m_slotLine and was never
    // counted as rendering.
    if (entry->stage == Entry::Stage::Rendering)
        --m_rendering;
    else
        removeFrom(m_slotLine, entry);
    entry->stage = Entry::Stage::Dispatching;
    ++m_dispatching;
    removeFrom(m_turnLine, entry);
    moveOn();
}

void RenderQueue::leave(const std::shared_ptr<Entry> &entry)
{
    switch (entry->stage) {
    case Entry::Stage::Waiting:
        removeFrom(m_slotLine, entry);
        removeFrom(m_turnLine, entry);
        break;
    case Entry::Stage::Rendering:
        --m_rendering;
        removeFrom(m_turnLine, entry);
        break;
    case Entry::Stage::Dispatching:
        --m_dispatching;
        break;
    }
    moveOn();
}

RenderQueue::Place::Place(RenderQueue &queue, std::shared_ptr<Entry> entry) : m_queue(&queue), m_entry(std::move(entry))
{
}

// The move leaves the other entry null, so only one of the two destructors calls leave().
RenderQueue::Place::Place(Place &&other) noexcept : m_queue(other.m_queue), m_entry(std::move(other.m_entry)) { }

RenderQueue::Place::~Place()
{
    if (m_entry)
        m_queue->leave(m_entry);
}

QCoro::Task<> RenderQueue::Place::slot()
{
    // The local copy keeps the completion alive if the Place goes away during the wait.
    const std::shared_ptr<Completion<bool>> granted = m_entry->slot;
    co_await Completion<bool>::wait(granted);
}

QCoro::Task<> RenderQueue::Place::turn()
{
    const std::shared_ptr<Completion<bool>> reached = m_entry->turn;
    co_await Completion<bool>::wait(reached);
}

void RenderQueue::Place::passTurn()
{
    m_queue->pass(m_entry);
}

} // namespace lumbra::printing
