// When a playing clip has reached its end. The backend ends a clip only once every stream in
// it has played out; on a machine too busy to decode the picture in time the sound reaches the
// end first and the picture follows seconds or minutes later, so the clock stood at the end on
// one old frame while the player said it played, and the viewer waited that long to replay or
// move on. The clock decides here: once it has stood at the end for a short grace without the
// backend's own end, the clip ends there, and the picture still on its way is dropped.
#pragma once

#include "platform/Scheduler.h"

#include <functional>
#include <optional>

namespace stashwick {

class ClipEnd {
public:
    // `endByClock` stops the backend where it stands and tells of the end.
    ClipEnd(Scheduler &scheduler, std::function<void()> endByClock);

    // The backend's clock: its position and the clip's length in seconds (none while unknown),
    // and its rate while it plays, 0 otherwise.
    void clockRead(double position, std::optional<double> duration, double rate);
    // The backend has ended the clip itself. False when the clock ended it already: the end is
    // told once.
    bool backendEnded();
    // The clip left its end, or the place it was heading for: a seek or a new start.
    void left();
    // Whether the clip stands at its end, by the backend or by the clock.
    bool atEnd() const { return m_atEnd; }

private:
    void endByClock();

    Scheduler &m_scheduler;
    std::function<void()> m_endByClock;
    ScheduledCall m_due;
    bool m_atEnd = false;
};

} // namespace stashwick
