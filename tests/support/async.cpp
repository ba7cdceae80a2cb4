#include "support/async.h"

#include "native/httpclient.h"
#include "printing/qzclient.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

namespace lumbra::test::detail {

void finish(Progress &progress)
{
    progress.done = true;
    if (progress.loop)
        progress.loop->quit();
}

bool settle(Progress &progress, std::chrono::milliseconds limit)
{
    if (progress.done)
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(limit);
    progress.loop = &loop;
    loop.exec();
    progress.loop = nullptr;
    return progress.done;
}

} // namespace lumbra::test::detail

namespace lumbra::test {

void drainPendingWork()
{
    const auto idle = [] { return HttpClient::requestsInFlight() == 0 && !printing::QzClient::shared().isConnecting(); };
    // A finished request may lead to another step (a cache write, the next request): settle twice.
    for (int round = 0; round < 3; ++round) {
        if (!QTest::qWaitFor(idle, 15000))
            return; // something hangs; the sanitizer will name it
        QTest::qWait(50);
    }
}

} // namespace lumbra::test
