// The progress a save shows while its download runs: a time-based estimate from the start,
// handed over to the real fraction once byte counts with a known total arrive, never going back.
#pragma once

#include "pipeline/MonotonicClock.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace stashwick {

class EstimatedProgress {
public:
    // Receives every value shown; called with lock() held, so it must not call back in.
    using Report = std::function<void(double)>;
    // Manual: no ticker thread; the owner calls tick() itself (tests do).
    enum class Ticking { Automatic, Manual };

    static constexpr std::chrono::milliseconds kTickInterval{250};

    explicit EstimatedProgress(Report report, MonotonicClock clock = systemUptime,
                               Ticking ticking = Ticking::Automatic);
    // Stops the ticker and waits for it.
    ~EstimatedProgress();
    EstimatedProgress(const EstimatedProgress &) = delete;
    EstimatedProgress &operator=(const EstimatedProgress &) = delete;

    // Guards the estimate; held around advance() and tick().
    std::mutex &lock() { return m_lock; }

    // Maps a real fraction (0 to 1) onto the part of the bar the estimate has not filled.
    // The first call freezes the estimate as the hand-off value and stops the ticker.
    // The caller holds lock().
    void advance(double fraction);
    // The ticker's step: shows the time-based estimate while no real fraction has arrived.
    // The caller holds lock().
    void tick();

    bool isEstimating();
    // Stops the ticker; stopping twice does nothing more.
    void stop();

    // 0.5 × (1 − e^(−elapsed / 20)): approaches one half and never reaches it.
    static double estimate(double elapsedSeconds);

private:
    void runTicker();
    void report(double value);

    Report m_report;
    MonotonicClock m_clock;
    double m_began;
    std::mutex m_lock;
    std::optional<double> m_handoff;
    double m_shown = 0;
    bool m_tickerStopped = false;
    std::condition_variable m_tickerWake;
    std::thread m_ticker;
};

} // namespace stashwick
