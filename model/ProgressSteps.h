// Passes on only the fractions of a save's progress that move it by a step someone could see.
// A download reports after every chunk, some six thousand times for 100 MB, and every report
// handed to the application's thread wakes it; no bar or percentage shows a step finer than a
// thousandth, so the smaller ones end on the downloading thread.
#pragma once

#include "pipeline/SavePipeline.h"

namespace stashwick {

// The smallest rise that is passed on.
inline constexpr double kVisibleProgressStep = 0.001;

// The returned callback may be called on several threads. A fall (a new estimate), the end
// (1 or more) and an unknown fraction are always passed on, so the last value shown is the
// end's or the last one that mattered.
SavePipeline::ProgressCallback inVisibleSteps(SavePipeline::ProgressCallback next);

} // namespace stashwick
