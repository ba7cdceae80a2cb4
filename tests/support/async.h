#pragma once

#include "native/error.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>

namespace lumbra::test {

// A check that cannot go on. Guarded test functions (testmain.h) report it as their failure at the
// place it names and carry on with the next function.
class TestFailure : public std::exception {
public:
    TestFailure(std::string message, std::source_location where) : m_message(std::move(message)), m_where(where) { }
    const char *what() const noexcept override { return m_message.c_str(); }
    const std::source_location &where() const { return m_where; }

private:
    std::string m_message;
    std::source_location m_where;
};

// How long a test waits for one task: well inside the per-function time-out, so that a task that
// never finishes fails its own function instead of ending the program.
inline constexpr std::chrono::seconds taskTimeLimit { 30 };
// How long a started task that was never awaited (its test failed first) may take to finish
// before its test lets go of it.
inline constexpr std::chrono::seconds settleTimeLimit { 10 };

// Lets the requests and QZ Tray connection attempts still under way when the test functions have
// run come to their end, so that no task is left suspended when the program exits (LeakSanitizer
// would report its frame). Call after QTest::qExec.
void drainPendingWork();

namespace detail {

// Shared by the waiting test and the coroutine that runs the task, so that either may go first.
struct Progress {
    bool done = false;
    std::exception_ptr error;
    QEventLoop *loop = nullptr;
};

template<typename T> struct Outcome : Progress {
    std::optional<T> value;
};

template<> struct Outcome<void> : Progress {
};

void finish(Progress &progress);
// Runs the event loop until the task has finished or `limit` has passed; true when it finished.
bool settle(Progress &progress, std::chrono::milliseconds limit);

template<typename T> QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    finish(*outcome);
}

} // namespace detail

// A task a test starts now and awaits later, with checks in between. Should a check fail first, the
// task is run to its end before the function returns, so it never resumes into a fixture that
// cleanup() has already torn down.
template<typename T> class Started {
public:
    explicit Started(QCoro::Task<T> task)
        : m_outcome(std::make_shared<detail::Outcome<T>>()), m_runner(detail::run(std::move(task), m_outcome))
    {
    }
    Started(Started &&) noexcept = default;
    Started &operator=(Started &&) noexcept = default;
    ~Started()
    {
        if (m_outcome && !m_outcome->done && !detail::settle(*m_outcome, settleTimeLimit))
            qWarning("A started task was still running when its test function ended");
    }

    // The task's result, or its error rethrown; a TestFailure when it does not finish in time.
    T result(std::source_location where)
    {
        const std::shared_ptr<detail::Outcome<T>> outcome = std::exchange(m_outcome, nullptr);
        if (!outcome)
            throw TestFailure("the task was already awaited", where);
        if (!detail::settle(*outcome, taskTimeLimit))
            throw TestFailure("the task did not finish within " + std::to_string(taskTimeLimit.count()) + " s", where);
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*outcome->value);
    }

private:
    std::shared_ptr<detail::Outcome<T>> m_outcome;
    QCoro::Task<> m_runner;
};

template<typename T> Started<T> start(QCoro::Task<T> task)
{
    return Started<T>(std::move(task));
}

// Runs a task to completion in a nested event loop and returns its result or rethrows its error
// (QCoro::waitFor alone hangs when the task throws). A task that does not finish in time fails the
// test function at the await.
template<typename T> T await(Started<T> started, std::source_location where = std::source_location::current())
{
    return started.result(where);
}

template<typename T> T await(QCoro::Task<T> task, std::source_location where = std::source_location::current())
{
    return Started<T>(std::move(task)).result(where);
}

// The message of the Error a task fails with, or "<completed>" when it does not fail.
inline constexpr QLatin1StringView completed("<completed>");

template<typename T> QString errorOf(Started<T> started, std::source_location where = std::source_location::current())
{
    try {
        started.result(where);
    } catch (const Error &error) {
        return error.message();
    }
    return completed;
}

template<typename T> QString errorOf(QCoro::Task<T> task, std::source_location where = std::source_location::current())
{
    return errorOf(Started<T>(std::move(task)), where);
}

} // namespace lumbra::test
