#include "viewer/media/ClipEnd.h"

#include <algorithm>
#include <utility>

namespace stashwick {

namespace {

// The clock stops short of the length by up to a frame of the sound (an AAC frame is 21 ms,
// a Vorbis one up to 46): an exact comparison with the length never saw the end.
constexpr double kEndWindowSeconds = 0.1;
// The backend tells of its own end a few hundredths of a second after its clock got there; a
// busy window thread hears of it later still. The clock waits this long for it.
constexpr double kGraceSeconds = 0.5;

} // namespace

ClipEnd::ClipEnd(Scheduler &scheduler, std::function<void()> endByClock)
    : m_scheduler(scheduler), m_endByClock(std::move(endByClock))
{
}

void ClipEnd::clockRead(double position, std::optional<double> duration, double rate)
{
    const bool nearEnd = duration && rate > 0 && position >= *duration - kEndWindowSeconds;
    if (!nearEnd || m_atEnd) {
        m_due.cancel();
        return;
    }
    if (!m_due.isPending())
        m_due = m_scheduler.after(std::max(0.0, *duration - position) / rate + kGraceSeconds, [this] { endByClock(); });
}

bool ClipEnd::backendEnded()
{
    m_due.cancel();
    return !std::exchange(m_atEnd, true);
}

void ClipEnd::left()
{
    m_due.cancel();
    m_atEnd = false;
}

void ClipEnd::endByClock()
{
    m_atEnd = true;
    m_endByClock();
}

} // namespace stashwick
