/*
 * Computes the mascot's pose from a timeline and the current time alone, so the same input gives
 * the same pose and nothing accumulates between frames.
 */
#include "menubar/StagePose.h"

#include "menubar/TibbitSheet.h"

#include <algorithm>
#include <cmath>

namespace stashwick {

namespace {

std::optional<int> frameIn(int frameCount, int index)
{
    // An index beyond the loaded frames yields no frame, which also covers a clip with none
    // loaded.
    if (index < 0 || index >= frameCount)
        return std::nullopt;
    return index;
}

} // namespace

double stageTravel(double stageWidth)
{
    return std::max(0.0, stageWidth - tibbit::kCellWidth);
}

StagePose stagePose(const StageTimeline &timeline, double now, double travel)
{
    const TibbitClip clip = timeline.clip;
    if (timeline.reducesMotion)
        return {StagePose::Source::Clip, frameIn(timeline.frameCount, tibbit::stillFrame(clip)), false, travel / 2};
    if (!tibbit::loops(clip))
        return {StagePose::Source::Clip, frameIn(timeline.frameCount, tibbit::frameAt(clip, now - timeline.since)),
                false, travel / 2};

    const double start = timeline.walkStart.value_or(timeline.since);
    const double end = timeline.reaction ? timeline.reaction->since : now;
    // A playing reaction stops the clock at its start, and time stood for earlier ones is taken
    // off.
    const double walked = end - start - timeline.stood;
    StagePose pose;
    if (travel > 0 && std::isfinite(walked)) {
        const double lap = 2 * travel;
        // With a travel of 100 a lap is 200; after 5 seconds the position is 135, so the sprite
        // faces left at offset 65.
        const double position = std::fmod(std::max(walked, 0.0) * kWalkPointsPerSecond, lap);
        pose.facingLeft = position > travel;
        pose.offset = pose.facingLeft ? lap - position : position;
    }
    if (const auto &reaction = timeline.reaction) {
        pose.source = StagePose::Source::Reaction;
        pose.frame = frameIn(reaction->frameCount, tibbit::frameAt(reaction->clip, now - reaction->since));
    } else {
        // After a reaction the step cycle starts anew, while the position above goes on from the
        // walk's start.
        pose.frame = frameIn(timeline.frameCount, tibbit::frameAt(clip, now - timeline.setOff.value_or(start)));
    }
    return pose;
}

} // namespace stashwick
