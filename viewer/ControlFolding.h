// Which of the player's controls fold away when its row is narrow. The scrubber is the one
// control that shrinks with the row; the others keep their natural width, and when the row
// cannot hold them all beside a usable scrubber the least needed ones leave the row: the
// speeds, picture in picture and full screen go into one "more" menu, then the time shows
// only the moment played without the length, and as a last resort the time is hidden. A
// wide row gets them all back.
#pragma once

namespace stashwick {

// Narrower than this, a scrubber is too short to aim at a moment of a clip.
inline constexpr int kMinimumScrubberWidth = 96;

// Natural widths in pixels; 0 for a control the player does not have.
struct ControlWidths {
    int play = 0;
    // "0:03 / 1:15", and "0:03" alone.
    int time = 0;
    int shortTime = 0;
    int speeds = 0;
    int pictureInPicture = 0;
    int fullScreen = 0;
    int more = 0;
    // Between two controls, and the row's left and right margins together.
    int spacing = 0;
    int margins = 0;
};

struct FoldedControls {
    bool speeds = false;
    bool pictureInPicture = false;
    bool fullScreen = false;
    bool timeShortened = false;
    bool time = false;

    // Whether the "more" menu has anything to offer.
    bool anyInMenu() const { return speeds || pictureInPicture || fullScreen; }
    friend bool operator==(const FoldedControls &, const FoldedControls &) = default;
};

// The fewest folds, in the order speeds, picture in picture, full screen, the time's length,
// the time, that leave the scrubber at least kMinimumScrubberWidth in a row `rowWidth` wide.
// A row too narrow even then folds all of them.
FoldedControls foldControls(int rowWidth, const ControlWidths &widths);

// The scrubber's width in the row once `folded` leave it.
int scrubberWidth(int rowWidth, const ControlWidths &widths, const FoldedControls &folded);

} // namespace stashwick
