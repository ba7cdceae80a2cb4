#include "support/async.h"

#include <QEventLoop>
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
