// Seconds on a clock that never goes back, as a value that tests can replace.
#pragma once

#include <chrono>
#include <functional>

namespace stashwick {

using MonotonicClock = std::function<double()>;

// Seconds of the system's monotonic clock.
inline double systemUptime()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace stashwick
