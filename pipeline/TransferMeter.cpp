/*
 * Keeps the newest byte count plus a short trail of spaced-out marks, from which a reader derives
 * the current rate. record() and reading() take the same lock, so they may run on different
 * threads.
 */
#include "pipeline/TransferMeter.h"

namespace stashwick {

TransferMeter::TransferMeter(MonotonicClock clock) : m_clock(std::move(clock)) {}

void TransferMeter::record(std::int64_t bytes, std::optional<std::int64_t> expected)
{
    std::lock_guard guard(m_lock);
    const double now = m_clock();
    if (bytes < m_latest.bytes)
        m_marks.clear();
    m_latest = {now, bytes};
    m_expected = expected;
    // The trail stays short however often counts arrive: with reports every 0.1 s, about one in
    // five becomes a mark.
    if (m_marks.empty() || now - m_marks.back().time >= kMarkSpacing)
        m_marks.push_back(m_latest);
    std::erase_if(m_marks, [now](const Sample &mark) { return now - mark.time > kWindow; });
}

std::optional<TransferMeter::Reading> TransferMeter::reading() const
{
    std::lock_guard guard(m_lock);
    if (m_latest.bytes < 1)
        return std::nullopt;
    const double now = m_clock();
    Reading reading{m_latest.bytes, m_expected, std::nullopt};
    // Marks run from oldest to newest, so the first one inside the window gives the longest usable
    // span. If it is younger than kShortestSpan, so are the rest, and no rate is given. For
    // example, 6,000,000 bytes now against a mark of 2,000,000 from 4 s ago gives 1,000,000 bytes
    // a second.
    for (const Sample &mark : m_marks) {
        // Age is taken from the present, not from the last report, so the rate of a stalled
        // download sinks.
        const double age = now - mark.time;
        if (age > kWindow)
            continue;
        if (age >= kShortestSpan)
            reading.bytesPerSecond = double(m_latest.bytes - mark.bytes) / age;
        break;
    }
    return reading;
}

} // namespace stashwick
