/*
 * Shows a rising time-based guess until real progress arrives, then fits the real fractions into
 * the rest of the bar. The first `advance` fixes the handoff value and ends the ticking; values
 * not above the last one shown are dropped, so the bar doesn't move back.
 */
#include "pipeline/EstimatedProgress.h"

#include <algorithm>
#include <cmath>

namespace stashwick {

EstimatedProgress::EstimatedProgress(Report report, MonotonicClock clock, Ticking ticking)
    : m_report(std::move(report)), m_clock(std::move(clock)), m_began(m_clock())
{
    if (ticking == Ticking::Automatic)
        m_ticker = std::thread([this] { runTicker(); });
    else
        m_tickerStopped = true;
}

EstimatedProgress::~EstimatedProgress()
{
    // The ticker thread uses this object's members, so it is told to stop and joined before they
    // go.
    stop();
    if (m_ticker.joinable())
        m_ticker.join();
}

double EstimatedProgress::estimate(double elapsedSeconds)
{
    if (elapsedSeconds < 0)
        return 0;
    // After some twelve minutes the formula rounds to exactly one half; the estimate stays below it.
    return std::min(0.5 * (1 - std::exp(-elapsedSeconds / 20)), std::nextafter(0.5, 0.0));
}

void EstimatedProgress::report(double value)
{
    if (value > m_shown) {
        m_shown = value;
        m_report(value);
    }
}

void EstimatedProgress::advance(double fraction)
{
    if (!m_handoff) {
        m_handoff = m_shown;
        m_tickerStopped = true;
        m_tickerWake.notify_all();
    }
    // With 0.3 shown at the handoff, a fraction of 0.5 gives 0.3 + 0.5 * 0.7 = 0.65.
    report(*m_handoff + fraction * (1 - *m_handoff));
}

void EstimatedProgress::tick()
{
    if (!m_handoff)
        report(estimate(m_clock() - m_began));
}

bool EstimatedProgress::isEstimating()
{
    std::lock_guard guard(m_lock);
    return !m_handoff;
}

void EstimatedProgress::stop()
{
    std::lock_guard guard(m_lock);
    m_tickerStopped = true;
    m_tickerWake.notify_all();
}

void EstimatedProgress::runTicker()
{
    std::unique_lock guard(m_lock);
    // A timeout yields false and ticks with the lock held, so the report callback runs under it.
    while (!m_tickerWake.wait_for(guard, kTickInterval, [this] { return m_tickerStopped; }))
        tick();
}

} // namespace stashwick
