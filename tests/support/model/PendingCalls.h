// Calls of a fake pipeline stage that block their worker thread until the test answers
// them one by one, so that a test decides the order in which results come back.
#pragma once

#include "platform/Cancellation.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace stashwick::test {

template <typename Input, typename Result> class PendingCalls {
public:
    // On the worker: waits for the test's answer.
    Result wait(Input input, const CancellationToken &token)
    {
        std::unique_lock lock(m_mutex);
        if (m_closed)
            throw CancelledError();
        auto call = std::make_shared<Call>(Call{std::move(input), token, {}, {}, false});
        m_calls.push_back(call);
        // Wakes a test that sleeps in the event loop until the call is there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        m_changed.wait(lock, [&] { return call->answered; });
        if (call->error)
            std::rethrow_exception(call->error);
        return std::move(*call->result);
    }

    int count() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_calls.size());
    }
    Input input(int index) const
    {
        std::lock_guard lock(m_mutex);
        return m_calls.at(index)->input;
    }
    // The position of the call that received `input`; -1 when none did.
    int indexOf(const Input &input) const
    {
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < m_calls.size(); ++i)
            if (m_calls[i]->input == input)
                return int(i);
        return -1;
    }
    bool wasCancelled(int index) const
    {
        std::lock_guard lock(m_mutex);
        return m_calls.at(index)->token.isCancelled();
    }

    void succeed(int index, Result result) { answer(index, std::move(result), nullptr); }
    template <typename Error> void fail(int index, Error error)
    {
        answer(index, std::nullopt, std::make_exception_ptr(error));
    }

    // Ends every call still waiting, and every later one, with the cancellation error.
    void cancelAll()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        for (const auto &call : m_calls) {
            if (!call->answered) {
                call->error = std::make_exception_ptr(CancelledError());
                call->answered = true;
            }
        }
        m_changed.notify_all();
    }

private:
    struct Call {
        Input input;
        CancellationToken token;
        std::optional<Result> result;
        std::exception_ptr error;
        bool answered = false;
    };

    void answer(int index, std::optional<Result> result, std::exception_ptr error)
    {
        std::lock_guard lock(m_mutex);
        const auto &call = m_calls.at(index);
        call->result = std::move(result);
        call->error = std::move(error);
        call->answered = true;
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<Call>> m_calls;
    bool m_closed = false;
};

} // namespace stashwick::test
