// The latest byte count of a save's running download and its rate over the last five
// seconds, for the transfer line of the menu-bar panel.
#pragma once

#include "pipeline/MonotonicClock.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace stashwick {

class TransferMeter {
public:
    struct Reading {
        std::int64_t bytes = 0;
        std::optional<std::int64_t> expected;
        std::optional<double> bytesPerSecond;
        friend bool operator==(const Reading &, const Reading &) = default;
    };

    static constexpr double kMarkSpacing = 0.5;  // seconds between kept samples
    static constexpr double kWindow = 5.0;       // seconds of samples the rate looks at
    static constexpr double kShortestSpan = 1.0; // a rate needs at least this much history

    explicit TransferMeter(MonotonicClock clock = systemUptime);

    // Records the bytes so far and the total, if announced, at the clock's time. A smaller
    // count than before starts a new transfer and with it a new rate window.
    void record(std::int64_t bytes, std::optional<std::int64_t> expected);
    // None before the first byte.
    std::optional<Reading> reading() const;

private:
    struct Sample {
        double time = 0;
        std::int64_t bytes = 0;
    };

    MonotonicClock m_clock;
    mutable std::mutex m_lock;
    Sample m_latest;
    std::optional<std::int64_t> m_expected;
    std::deque<Sample> m_marks;
};

} // namespace stashwick
