#include "native/detach.h"
#include "printing/completion.h"
#include "printing/renderqueue.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <vector>

using lumbra::detach;
using lumbra::printing::Completion;
using lumbra::printing::RenderQueue;

namespace {

using Signal = std::shared_ptr<Completion<bool>>;

// What the badges did, in the order they did it, and the most the queue held at once.
struct Log {
    QList<int> rendered; // render started
    QList<int> handedOn; // went on to dispatch
    QList<int> finished;
    int mostRendering = 0;
    int mostDispatching = 0;

    void look(const RenderQueue &queue)
    {
        mostRendering = std::max(mostRendering, queue.rendering());
        mostDispatching = std::max(mostDispatching, queue.dispatching());
    }
};

// One badge as printBadge takes it through the queue; the test says when its render and its
// dispatch end. A failed render lets go of its place without a turn.
QCoro::Task<> badge(RenderQueue &queue, int index, Log &log, Signal renderDone, Signal dispatchDone, bool fails)
{
    RenderQueue::Place place = queue.join();
    co_await place.slot();
    log.rendered.append(index);
    log.look(queue);
    co_await Completion<bool>::wait(renderDone);
    if (fails) {
        log.finished.append(index);
        co_return;
    }
    co_await place.turn();
    log.handedOn.append(index);
    place.passTurn();
    log.look(queue);
    co_await Completion<bool>::wait(dispatchDone);
    log.finished.append(index);
}

QList<int> upTo(int count, const QList<int> &without = {})
{
    QList<int> out;
    for (int i = 0; i < count; ++i)
        if (!without.contains(i))
            out.append(i);
    return out;
}

} // namespace

class TestRenderQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Many prints started at once: no more than the limit render at once, and no more than the
    // limit are with dispatch; renders start in order and badges reach dispatch in order, though
    // the renders end newest first; failed renders give up their place without holding anyone up.
    void manyPrintsAtOnce_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QList<int>>("failing");
        QTest::newRow("one at a time") << 1 << QList<int> {};
        QTest::newRow("three at a time") << 3 << QList<int> {};
        QTest::newRow("more slots than badges") << 40 << QList<int> {};
        QTest::newRow("failed renders, the first among them") << 3 << QList<int> { 0, 4, 5, 19 };
    }
    void manyPrintsAtOnce()
    {
        QFETCH(int, limit);
        QFETCH(QList<int>, failing);
        constexpr int BADGES = 20;
        RenderQueue queue(limit);
        Log log;
        std::vector<Signal> renderDone;
        std::vector<Signal> dispatchDone;
        for (int i = 0; i < BADGES; ++i) {
            renderDone.push_back(std::make_shared<Completion<bool>>());
            dispatchDone.push_back(std::make_shared<Completion<bool>>());
            detach(badge(queue, i, log, renderDone.back(), dispatchDone.back(), failing.contains(i)));
        }
        QCOMPARE(queue.rendering(), std::min(limit, BADGES));
        QCOMPARE(queue.waiting(), BADGES - std::min(limit, BADGES));

        // Each round ends the newest render under way and the newest dispatch under way.
        for (int round = 0; round < 10 * BADGES && log.finished.size() < BADGES; ++round) {
            QCoreApplication::processEvents();
            QCOMPARE_LE(queue.rendering(), limit);
            QCOMPARE_LE(queue.dispatching(), limit);
            for (qsizetype at = log.rendered.size() - 1; at >= 0; --at) {
                Signal &done = renderDone[size_t(log.rendered.at(at))];
                if (!done->isResolved()) {
                    done->resolve(true);
                    break;
                }
            }
            for (qsizetype at = log.handedOn.size() - 1; at >= 0; --at) {
                Signal &done = dispatchDone[size_t(log.handedOn.at(at))];
                if (!done->isResolved()) {
                    done->resolve(true);
                    break;
                }
            }
        }
        QCOMPARE(log.finished.size(), BADGES);
        QCOMPARE(log.rendered, upTo(BADGES));
        QCOMPARE(log.handedOn, upTo(BADGES, failing));
        QCOMPARE(log.mostRendering, std::min(limit, BADGES));
        QCOMPARE_LE(log.mostDispatching, limit);
        QCOMPARE(queue.rendering(), 0);
        QCOMPARE(queue.dispatching(), 0);
        QCOMPARE(queue.waiting(), 0);
    }

    // Badges with dispatch hold their room there: with the limit reached, the next badge waits for
    // its turn even though its render is done, and goes on as soon as one dispatch ends.
    void dispatchHasRoomForTheLimitOnly()
    {
        RenderQueue queue(2);
        Log log;
        std::vector<Signal> renderDone;
        std::vector<Signal> dispatchDone;
        for (int i = 0; i < 3; ++i) {
            renderDone.push_back(std::make_shared<Completion<bool>>());
            renderDone.back()->resolve(true);
            dispatchDone.push_back(std::make_shared<Completion<bool>>());
            detach(badge(queue, i, log, renderDone.back(), dispatchDone.back(), false));
        }
        QTRY_COMPARE(log.handedOn, (QList<int> { 0, 1 }));
        QTRY_COMPARE(log.rendered, (QList<int> { 0, 1, 2 }));
        QCoreApplication::processEvents();
        QCOMPARE(log.handedOn, (QList<int> { 0, 1 }));
        QCOMPARE(queue.dispatching(), 2);
        dispatchDone[1]->resolve(true);
        QTRY_COMPARE(log.handedOn, (QList<int> { 0, 1, 2 }));
        dispatchDone[0]->resolve(true);
        dispatchDone[2]->resolve(true);
        QTRY_COMPARE(log.finished.size(), 3);
        QCOMPARE(queue.dispatching(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRenderQueue)
#include "tst_renderqueue.moc"
