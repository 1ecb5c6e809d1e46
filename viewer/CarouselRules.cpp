/*
 * Plain arithmetic on a slide's index, the slide count and a few flags, with no widget or player
 * involved. An index outside the post falls to the soundtrack's side: space toggles it and it
 * starts at once, while a change of slide leaves it as it is.
 */
#include "viewer/CarouselRules.h"

#include <QFileInfo>

namespace stashwick::CarouselRules {

namespace {

bool inRange(int index, int count)
{
    return index >= 0 && index < count;
}

} // namespace

bool isVideoSlide(const QString &path)
{
    return QFileInfo(path).suffix() == QLatin1String("mp4");
}

std::optional<int> steppedSlide(int index, int delta, int count)
{
    const int target = index + delta;
    return inRange(target, count) ? std::optional(target) : std::nullopt;
}

std::vector<int> slidesInReach(int index, int count)
{
    if (!inRange(index, count))
        return {};
    std::vector<int> reach{index};
    // The next slide goes in ahead of the previous one: index 1 of 3 gives {1, 2, 0}, and index 2
    // of 3 gives {2, 1}.
    for (const int delta : {+1, -1}) {
        if (const std::optional<int> neighbour = steppedSlide(index, delta, count))
            reach.push_back(*neighbour);
    }
    return reach;
}

SpaceTarget spaceTarget(int index, int count, bool currentIsVideo)
{
    return inRange(index, count) && currentIsVideo ? SpaceTarget::SlideVideo : SpaceTarget::Soundtrack;
}

bool soundtrackStartsAtOnce(int index, int count, bool currentIsVideo)
{
    return !(inRange(index, count) && currentIsVideo);
}

SoundtrackChange soundtrackOnSlideChange(int newIndex, int count, bool newIsVideo, bool soundtrackPlaying)
{
    if (!inRange(newIndex, count))
        return SoundtrackChange::None;
    if (newIsVideo)
        return SoundtrackChange::Pause;
    return soundtrackPlaying ? SoundtrackChange::None : SoundtrackChange::Play;
}

QString counterText(int index, int count)
{
    // The index counts from 0 and the text from 1, so index 1 of 5 reads "2 / 5".
    return QString::number(index + 1) + QStringLiteral(" / ") + QString::number(count);
}

} // namespace stashwick::CarouselRules
