#include "viewer/ControlFolding.h"

#include <array>

namespace stashwick {

namespace {

// A control's share of the row: its width and the spacing before it; nothing when absent.
int share(int width, int spacing)
{
    return width > 0 ? width + spacing : 0;
}

} // namespace

int scrubberWidth(int rowWidth, const ControlWidths &widths, const FoldedControls &folded)
{
    int taken = widths.margins + widths.play;
    if (!folded.time)
        taken += share(folded.timeShortened ? widths.shortTime : widths.time, widths.spacing);
    if (!folded.speeds)
        taken += share(widths.speeds, widths.spacing);
    if (!folded.pictureInPicture)
        taken += share(widths.pictureInPicture, widths.spacing);
    if (!folded.fullScreen)
        taken += share(widths.fullScreen, widths.spacing);
    if (folded.anyInMenu())
        taken += share(widths.more, widths.spacing);
    // The scrubber's own spacing, after the play button.
    return rowWidth - taken - widths.spacing;
}

FoldedControls foldControls(int rowWidth, const ControlWidths &widths)
{
    struct Step {
        bool FoldedControls::*control;
        int width;
    };
    const std::array steps{
        Step{&FoldedControls::speeds, widths.speeds}, Step{&FoldedControls::pictureInPicture, widths.pictureInPicture},
        Step{&FoldedControls::fullScreen, widths.fullScreen},
        Step{&FoldedControls::timeShortened, widths.time - widths.shortTime}, Step{&FoldedControls::time, widths.time}};
    FoldedControls folded;
    for (const Step &step : steps) {
        if (scrubberWidth(rowWidth, widths, folded) >= kMinimumScrubberWidth)
            break;
        // A control the player does not have frees nothing, nor does a time with no length to drop.
        if (step.width > 0)
            folded.*step.control = true;
    }
    return folded;
}

} // namespace stashwick
