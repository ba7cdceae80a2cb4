#include "native/allocator.h"

#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lumbra::native {

void tuneAllocatorForLongRuns()
{
#if defined(__GLIBC__)
    // By default glibc raises its mmap threshold after the first large buffer is freed, so from then
    // on every badge's PDF, Base64 text and print frame come from the arenas, one per render
    // thread, and leave them fragmented: a station scanning for hours grew by half its memory every
    // few minutes. A fixed threshold hands such buffers back when they are freed, and four arenas
    // shared by all threads reuse the rest. A bulk print loses about a tenth of its speed on 15 cores.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_ARENA_MAX, 4);
#endif
}

void returnFreeMemoryWhileIdle(QObject *owner, std::function<bool()> idle)
{
#if defined(__GLIBC__)
    auto *timer = new QTimer(owner);
    timer->setInterval(std::chrono::seconds(30));
    QObject::connect(timer, &QTimer::timeout, owner, [idle = std::move(idle)] {
        if (idle())
            (void)QtConcurrent::run([] { malloc_trim(0); });
    });
    timer->start();
#else
    Q_UNUSED(owner);
    Q_UNUSED(idle);
#endif
}

} // namespace lumbra::native
