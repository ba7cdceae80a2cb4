#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lumbra::printing {

// A value that arrives later and that any number of coroutines can wait for. Waiters are resumed
// from the event loop, never from inside resolve(), so a socket handler that resolves a reply is
// not re-entered by the code that was waiting for it.
template<typename T> class Completion {
public:
    bool isResolved() const { return m_value.has_value(); }

    // Only the first value counts; later calls are ignored.
    void resolve(T value)
    {
        if (m_value)
            return;
        m_value = std::move(value);
        for (std::coroutine_handle<> waiter : std::exchange(m_waiters, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<Completion> completion) : m_completion(std::move(completion)) { }
        bool await_ready() const noexcept { return m_completion->m_value.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) { m_completion->m_waiters.push_back(waiter); }
        T await_resume() { return *m_completion->m_value; }

    private:
        std::shared_ptr<Completion> m_completion;
    };

    // The completion is kept alive by the waiter, whoever else lets go of it.
    static Awaiter wait(std::shared_ptr<Completion> completion) { return Awaiter(std::move(completion)); }

private:
    std::optional<T> m_value;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace lumbra::printing
