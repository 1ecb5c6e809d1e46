// Runs blocking work on a worker thread and hands its value or its exception back to a
// coroutine on the GUI thread, without letting an exception cross the future.
// Await a named future through awaitFor() (`auto work = offThread(...);
// co_await awaitFor(this, work);`): g++ 12 destroys the temporaries of a co_await
// expression twice, captured shared pointers included.
#pragma once

#include "platform/WorkerPool.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace stashwick {

// What a piece of work left behind: its value, or the exception it threw.
template <typename T> class WorkOutcome {
public:
    static WorkOutcome of(T value) { return WorkOutcome(std::move(value), nullptr); }
    static WorkOutcome failure(std::exception_ptr error) { return WorkOutcome(std::nullopt, std::move(error)); }

    bool failed() const { return bool(m_error); }
    const std::exception_ptr &error() const { return m_error; }
    // The value; rethrows the work's exception.
    T take()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return std::move(*m_value);
    }

private:
    WorkOutcome(std::optional<T> value, std::exception_ptr error) : m_value(std::move(value)), m_error(std::move(error))
    {
    }
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

// Work without a value of its own.
struct Done {};

template <typename F>
using WorkValue = std::conditional_t<std::is_void_v<std::invoke_result_t<F &>>, Done, std::invoke_result_t<F &>>;

// Runs `work` on `pool` (our worker pool by default); the future always finishes normally.
template <typename F> QFuture<WorkOutcome<WorkValue<F>>> offThread(F work, QThreadPool *pool = workerPool())
{
    using Outcome = WorkOutcome<WorkValue<F>>;
    return QtConcurrent::run(pool, [work = std::move(work)]() mutable -> Outcome {
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F &>>) {
                work();
                return Outcome::of(Done{});
            } else {
                return Outcome::of(work());
            }
        } catch (...) {
            return Outcome::failure(std::current_exception());
        }
    });
}

} // namespace stashwick
