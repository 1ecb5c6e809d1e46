// When a stream that played stops with an error, the player loads its file again and goes on
// from where it stood. Qt 6.4's GStreamer video sink hands each frame to the window's thread
// and waits for it there at most 300 ms, reporting the frame to the stream as failed until it
// has been handed on: a frame taken just as that wait runs out fails the stream for good
// ("Internal data stream error"). On a busy machine a video stopped so mid-clip, its clock
// standing still while it said it played, and Pause and Play did not bring it back. A file
// that fails again before it has got a second further keeps its error; a clip that loops, or is
// moved, starts a new pass, on which it may fail anywhere.
#pragma once

#include <optional>

namespace stashwick {

class StreamRestart {
public:
    // The stream failed with its clock at `position` seconds: whether to load it again and go
    // on from there.
    bool failedAt(double position);
    // Its file has been handed to the backend again: the next load is the stream's.
    void reloading();
    // Asked to go to `position` seconds: while a restart is under way, where the stream goes on
    // from, since the backend drops a seek while it loads. Whether a restart took it. Otherwise
    // the stream is on a new pass, and may fail and restart anywhere again.
    bool movedTo(double position);
    // Where the stream goes on from once loaded again; none while no restart is under way.
    std::optional<double> resumingAt() const { return m_resumingAt; }
    // The media has loaded: where to go on from, once, when it is the stream loaded again. The
    // backend reports the failed stream loaded as it lets it go, before the new one loads.
    std::optional<double> loaded();

private:
    // Where the last restart went on from.
    std::optional<double> m_lastResumedAt;
    std::optional<double> m_resumingAt;
    bool m_reloading = false;
};

} // namespace stashwick
