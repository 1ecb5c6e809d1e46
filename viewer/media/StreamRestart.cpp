#include "viewer/media/StreamRestart.h"

#include <utility>

namespace stashwick {

namespace {

// How far a restarted stream must get before it may fail and restart again: a file whose own
// data fails at one place fails there each time, a few frames on.
constexpr double kProgressSeconds = 1.0;

} // namespace

bool StreamRestart::failedAt(double position)
{
    // Failing again while it loads, or before it got any further, the file keeps its error.
    m_reloading = false;
    if (std::exchange(m_resumingAt, std::nullopt) ||
        (m_lastResumedAt && position < *m_lastResumedAt + kProgressSeconds))
        return false;
    m_resumingAt = position;
    return true;
}

void StreamRestart::reloading()
{
    m_reloading = m_resumingAt.has_value();
}

bool StreamRestart::movedTo(double position)
{
    if (!m_resumingAt) {
        // The stream plays on from elsewhere, a looping clip from its start again: a failure
        // from there on is a new one, wherever the last restart went on from.
        m_lastResumedAt.reset();
        return false;
    }
    m_resumingAt = position;
    return true;
}

std::optional<double> StreamRestart::loaded()
{
    if (!std::exchange(m_reloading, false))
        return std::nullopt;
    m_lastResumedAt = m_resumingAt;
    return std::exchange(m_resumingAt, std::nullopt);
}

} // namespace stashwick
