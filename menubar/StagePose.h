// Where the sheet's mascot stands and which frame it shows at a moment: walking back and
// forth across the stage at 27 pixels a second (standing still while it reacts to a click),
// or playing a one-pass clip in the middle, or, with reduced motion, the clip's still frame
// in the middle.
#pragma once

#include "menubar/TibbitClip.h"

#include <optional>

namespace stashwick {

struct StageTimeline {
    struct Reaction {
        TibbitClip clip;
        double since = 0;
        int frameCount = 0; // frames loaded
    };

    TibbitClip clip = TibbitClip::Walk;
    int frameCount = 0;               // frames loaded; 0 before they arrive or when they failed
    std::optional<double> walkStart;  // the sheet's, so that a rebuilt stage walks on
    double since = 0;                 // when the frames arrived
    double stood = 0;                 // seconds stood still for reactions
    std::optional<double> setOff;     // when the walker set off again after a reaction
    std::optional<Reaction> reaction; // the reaction playing
    bool reducesMotion = false;
};

struct StagePose {
    enum class Source { Clip, Reaction };
    Source source = Source::Clip;
    std::optional<int> frame; // none: nothing is drawn
    bool facingLeft = false;
    double offset = 0; // of the sprite's left edge from the stage's
};

inline constexpr double kWalkPointsPerSecond = 27;

// The travel of a stage of this width: what is left beside one sprite.
double stageTravel(double stageWidth);
StagePose stagePose(const StageTimeline &timeline, double now, double travel);

} // namespace stashwick
