#pragma once

#include <QCoro/QCoroTask>

namespace lumbra {

// Lets a task run on without anyone awaiting it, the one way this program starts such a task: a
// QCoro task that is dropped before it finishes keeps running and frees itself at the end, and
// what it gives back is dropped with it. Whatever it touches after a suspension must outlive it or
// be checked (a QPointer) first.
template<typename T> void detach(QCoro::Task<T> task)
{
    Q_UNUSED(task);
}

} // namespace lumbra
