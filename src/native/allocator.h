#pragma once

#include <QObject>

#include <functional>

namespace lumbra::native {

// Sets the C library's allocator up for a program that stays open all day: called first in main,
// before any thread starts.
void tuneAllocatorForLongRuns();

// Every half minute while `idle` says so, hands the memory the allocator holds free back to the
// system, on a worker thread. Stops with `owner`.
void returnFreeMemoryWhileIdle(QObject *owner, std::function<bool()> idle);

} // namespace lumbra::native
