// When the next picture of a playing video may be painted: never more often than the screen
// shows pictures, counted over any stretch of time, yet each paint may come up to half a refresh
// after the one before. Measured from the start of the last paint, a wait of one refresh, rounded
// to whole milliseconds and lengthened by the event loop's delay, let through 55 of a 60-frame
// video's 60 frames a second on a 60 Hz screen. Here the paints keep to a grid one refresh
// apart, which a late paint does not push back.
#pragma once

#include <QtGlobal>
#include <optional>

namespace stashwick {

class PaintPacing {
public:
    // Milliseconds from `now` until a picture may be painted, given the screen's refresh
    // `period`; 0 for at once. Both in nanoseconds.
    qint64 waitFrom(qint64 now, qint64 period) const;
    // A paint began at `now`.
    void painted(qint64 now, qint64 period);

private:
    // The place on the grid of the last paint.
    std::optional<qint64> m_slot;
};

} // namespace stashwick
