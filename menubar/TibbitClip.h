// The mascot's twelve clips and the facts about each that hold wherever it is shown: the
// sheet's resource name, the frame count, the still frame, whether it loops and which frame
// an elapsed time lands on. Also the unbiased random index that every random pick of the
// mascot goes through.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace stashwick {

class Random;

// What a reader of a clip's frames wants: all of them, or the first alone (the pose the clip
// holds where the tray shows only poses).
enum class ClipFrames { All, FirstOnly };

enum class TibbitClip {
    Walk,
    Save,
    Failure,
    Idle,
    Sleep,
    Attention,
    Success,
    TapJump,
    TapSurprise,
    FootTap,
    Thinking,
    Stretch,
};

namespace tibbit {

// In the order every per-clip table uses.
inline constexpr std::array<TibbitClip, 12> kAllClips = {
    TibbitClip::Walk,        TibbitClip::Save,      TibbitClip::Failure,  TibbitClip::Idle,
    TibbitClip::Sleep,       TibbitClip::Attention, TibbitClip::Success,  TibbitClip::TapJump,
    TibbitClip::TapSurprise, TibbitClip::FootTap,   TibbitClip::Thinking, TibbitClip::Stretch,
};

// Every clip plays at this rate, except the walk, which plays half as fast again.
inline constexpr double kFramesPerSecond = 30;

// The resource name ("tap-jump", not "tapJump"); it names the clip's sheet.
QString rawValue(TibbitClip clip);
std::optional<TibbitClip> clipFromRawValue(const QString &text);

int frameCount(TibbitClip clip);
// Shown when motion is reduced or a clip is only shown, not played.
int stillFrame(TibbitClip clip);
bool loops(TibbitClip clip);
double speed(TibbitClip clip);
// Seconds of one pass.
double duration(TibbitClip clip);
// The frame to show after `seconds` of play; 0 for a time that is not positive and finite.
int frameAt(TibbitClip clip, double seconds);

// The next tap reaction, never the one shown last.
TibbitClip randomReaction(std::optional<TibbitClip> excluding, Random &random);

// A uniform integer in 0 ..< count (count at least 1), without modulo bias.
std::uint64_t randomIndex(std::uint64_t count, Random &random);

} // namespace tibbit
} // namespace stashwick
