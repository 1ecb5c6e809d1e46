// Subtitles made on this computer: the sound of a saved video or sound turned into timed cues
// by the speech engine, and the bookkeeping of the languages whose models the user keeps.
#pragma once

#include "core/Transcript.h"
#include "platform/Cancellation.h"
#include "viewer/speech/CueSegmentation.h"
#include "viewer/speech/SpeechEngine.h"
#include "viewer/speech/TranscriberFailure.h"

#include <QString>
#include <functional>

namespace stashwick::Transcriber {

// Takes fractions of the sound read, from the transcribing thread.
using Progress = std::function<void(double fraction)>;

// Whether the locale's model must be installed first: true unless it is installed, also for
// a language the engine does not know.
bool needsModel(const SpeechModelInventory &inventory, const QString &locale);

// Keeps the locale among the reserved ones, releasing the oldest reservation when the list
// is full. Never fails: a reservation that cannot be made is only bookkeeping lost.
void reserve(SpeechModelInventory &inventory, const QString &locale);

// Transcribes the first audio track of the file at `path`, spoken in `locale`. Blocks; run
// it on a worker thread. `duration` (seconds) serves only the progress, which rises in steps
// of at least 0.01 and ends with 1.0; none is reported before the end when the duration is
// not above 0. Cue times are on the file's own clock. Throws Failure NoAudioTrack or
// Unreadable, the engine's errors, and CancelledError when the token is cancelled.
Transcript transcribe(SpeechEngine &engine, const QString &path, const QString &locale, double duration,
                      const Progress &progress, const CancellationToken &token);

} // namespace stashwick::Transcriber
