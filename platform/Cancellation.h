// The one cancellation error of the program and the token that carries a cancel request
// from the model to the worker that runs a pipeline stage.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace stashwick {

// Thrown by every blocking stage whose token was cancelled; never reported to users.
class CancelledError : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

// A shared cancel flag. Copies observe the same flag; cancel() is sticky and wakes every
// waiter and callback once. A default-made token is never cancelled unless someone
// holding a copy cancels it.
class CancellationToken {
public:
    CancellationToken();

    void cancel() const;
    bool isCancelled() const;
    void throwIfCancelled() const;

    // Sleeps for the duration, or less when cancelled; throws CancelledError then.
    void sleepFor(std::chrono::milliseconds duration) const;

    // Runs the callback once when the token is cancelled (at once when it already is).
    // Once the returned registration is gone the callback no longer runs: dropping it
    // waits for a callback running on another thread to return. The callback must not throw.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration &&other) noexcept;
        Registration &operator=(Registration &&other) noexcept;
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;
        ~Registration();

    private:
        friend class CancellationToken;
        struct State;
        std::shared_ptr<State> m_state;
        std::uint64_t m_id = 0;
    };
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

private:
    std::shared_ptr<Registration::State> m_state;
};

} // namespace stashwick
