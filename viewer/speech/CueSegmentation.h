// Cutting one recognised result into subtitle cues short enough to read over a video.
#pragma once

#include "core/Transcript.h"
#include "viewer/speech/SpeechEngine.h"

#include <QList>

namespace stashwick::Transcriber {

// A cue holds at most 60 user-perceived characters, counting the spaces the recogniser puts
// before words, and spans at most 4 seconds from its first word's start to its last word's
// end (one longer word alone excepted); it lasts at least 0.2 seconds. `offset` is added to
// every time. Pieces without a time, or of white space only, make no cue; a result without
// any timed piece becomes one cue over its whole range.
QList<TranscriptCue> cues(const RecognitionResult &result, double offset);

} // namespace stashwick::Transcriber
