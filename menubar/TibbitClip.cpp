/*
 * Holds the facts of the mascot's clips and the arithmetic that turns elapsed seconds into a
 * frame, and picks the reaction to a click. Names, lengths and looping come from one table, which
 * the other functions read, so a clip's timing is changed in one place.
 */
#include "menubar/TibbitClip.h"

#include "platform/Random.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace stashwick::tibbit {

namespace {

struct ClipFacts {
    const char *rawValue;
    int frames;
    bool loops;
};

// The switch has no default, so a compiler can warn when a new clip lacks a row; the return after
// it covers values outside the enum.
ClipFacts facts(TibbitClip clip)
{
    switch (clip) {
    case TibbitClip::Walk: return {"walk", 24, true};
    case TibbitClip::Save: return {"save", 72, false};
    case TibbitClip::Failure: return {"failure", 66, false};
    case TibbitClip::Idle: return {"idle", 96, true};
    case TibbitClip::Sleep: return {"sleep", 96, true};
    case TibbitClip::Attention: return {"attention", 48, false};
    case TibbitClip::Success: return {"success", 36, false};
    case TibbitClip::TapJump: return {"tap-jump", 42, false};
    case TibbitClip::TapSurprise: return {"tap-surprise", 51, false};
    case TibbitClip::FootTap: return {"foot-tap", 81, false};
    case TibbitClip::Thinking: return {"thinking", 87, false};
    case TibbitClip::Stretch: return {"stretch", 96, false};
    }
    return {"idle", 96, true};
}

} // namespace

QString rawValue(TibbitClip clip)
{
    return QString::fromLatin1(facts(clip).rawValue);
}

std::optional<TibbitClip> clipFromRawValue(const QString &text)
{
    for (TibbitClip clip : kAllClips) {
        if (rawValue(clip) == text)
            return clip;
    }
    return std::nullopt;
}

int frameCount(TibbitClip clip)
{
    return facts(clip).frames;
}

int stillFrame(TibbitClip clip)
{
    // A looping clip rests on its first frame, a one-pass clip on its last: 71 for Save with its
    // 72 frames.
    return loops(clip) ? 0 : frameCount(clip) - 1;
}

bool loops(TibbitClip clip)
{
    return facts(clip).loops;
}

double speed(TibbitClip clip)
{
    return clip == TibbitClip::Walk ? 1.5 : 1.0;
}

double duration(TibbitClip clip)
{
    // Walk's 24 frames at speed 1.5 take as long as 16 frames at normal speed.
    return frameCount(clip) / (kFramesPerSecond * speed(clip));
}

int frameAt(TibbitClip clip, double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    const double position = seconds * kFramesPerSecond * speed(clip);
    const int frames = frameCount(clip);
    // Beyond the clip's last frame the exact count no longer matters; clamping first keeps a
    // huge time from overflowing the conversion.
    const auto n = static_cast<std::int64_t>(std::min(position, 1e15));
    // At a count of 30, Walk wraps to frame 6; at a count of 80, Save stays on its last frame, 71.
    if (loops(clip))
        return static_cast<int>(n % frames);
    return static_cast<int>(std::min<std::int64_t>(n, frames - 1));
}

TibbitClip randomReaction(std::optional<TibbitClip> excluding, Random &random)
{
    std::vector<TibbitClip> reactions = {TibbitClip::TapJump, TibbitClip::TapSurprise, TibbitClip::FootTap,
                                         TibbitClip::Thinking, TibbitClip::Stretch};
    // Leaving out one clip, such as the previous reaction, still leaves at least four to choose
    // from.
    if (excluding)
        std::erase(reactions, *excluding);
    if (reactions.empty())
        return TibbitClip::TapJump;
    return reactions[randomIndex(reactions.size(), random)];
}

// Returns an index below count, each equally likely if the random words are uniform. The count
// must not be 0, for which the result 0 would be no valid index.
std::uint64_t randomIndex(std::uint64_t count, Random &random)
{
    // Multiply-and-take-the-high-word, rejecting only the few draws that would favour the
    // low values.
    auto product = static_cast<unsigned __int128>(random.nextWord()) * count;
    auto low = static_cast<std::uint64_t>(product);
    // The threshold is 2^64 modulo count and so below count; testing low against count first
    // avoids the division for most draws when count is small. For a count of 5 the threshold is 1,
    // so only a low word of 0 is drawn again.
    if (low < count) {
        const std::uint64_t threshold = (0 - count) % count;
        while (low < threshold) {
            product = static_cast<unsigned __int128>(random.nextWord()) * count;
            low = static_cast<std::uint64_t>(product);
        }
    }
    return static_cast<std::uint64_t>(product >> 64);
}

} // namespace stashwick::tibbit
