#pragma once

#include <QCoro/QCoroTask>

namespace lumbra {

// Lets a task run on without anyone awaiting it: a QCoro task that is dropped before it finishes
// keeps running and frees itself at the end. Whatever it touches after a suspension must outlive it
// or be checked (a QPointer) first.
inline void detach(QCoro::Task<> task)
{
    Q_UNUSED(task);
}

} // namespace lumbra
