// The carousel's rules, apart from its widgets: which slides are videos, where a step lands,
// what the space key toggles and what a change of slide does to the soundtrack.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace stashwick::CarouselRules {

// A slide file whose extension is exactly "mp4" (in lower case) is a video; any other is a photo.
bool isVideoSlide(const QString &path);

// The slide a step of `delta` from `index` lands on; none when that leaves 0 ..< count.
std::optional<int> steppedSlide(int index, int delta, int count);

// The slides one step from `index` can reach: that one, the next, then the one before, each in
// 0 ..< count. A person sees no other slide next, so no other slide's still is drawn ahead.
std::vector<int> slidesInReach(int index, int count);

enum class SpaceTarget { SlideVideo, Soundtrack };
// The slide's own video while a video slide is on show, else the soundtrack.
SpaceTarget spaceTarget(int index, int count, bool currentIsVideo);

// Whether the soundtrack starts when it is made: not under a video slide on show.
bool soundtrackStartsAtOnce(int index, int count, bool currentIsVideo);

enum class SoundtrackChange { None, Pause, Play };
// After a change of slide: a video slide pauses the soundtrack, a photo slide starts it
// unless it is playing already.
SoundtrackChange soundtrackOnSlideChange(int newIndex, int count, bool newIsVideo, bool soundtrackPlaying);

// "2 / 5".
QString counterText(int index, int count);

} // namespace stashwick::CarouselRules
