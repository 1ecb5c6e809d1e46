// Turns a downloaded video file into the library item the model commits: its facts, a
// poster, and for the audio format the video's sound as MPEG-4 audio.
#pragma once

#include "pipeline/SavePipeline.h"

namespace stashwick::SavePipeline {

// The item of the downloaded `file` with the post's facts from `prepared`. The poster is
// the given one, else a frame of the video. With Format::Audio the sound is extracted into
// a new ".m4a" in `folder`, which becomes the result's file, and the video is removed.
// Throws the media checks' LinkVideoError (notAVideo), noAudio for a video without sound,
// insufficientStorage when the sound would not fit the volume, or CancelledError. Removes
// nothing on failure: the file stays the caller's.
Downloaded finishItem(const QString &file, const Prepared &prepared, Format format, const QString &folder,
                      const std::optional<QByteArray> &poster, const CancellationToken &token);

} // namespace stashwick::SavePipeline
