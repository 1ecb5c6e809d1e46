// Writes the sound of a local media file as a new MPEG-4 audio file that is known to play.
#pragma once

#include "platform/Cancellation.h"

#include <QString>

namespace stashwick::SavePipeline {

// Writes the first audio track of `source` into `folder` as "<UUID>.m4a" and returns its
// path: an AAC track is copied as it is, any other sound is encoded with FFmpeg's AAC
// encoder. The source is never touched. Throws LinkVideoError::noAudio when the file has
// no audio track, notAVideo when the track cannot be decoded or the result does not play
// (no duration), parseFailed("unreadable media") when the source cannot be read or the
// result cannot be written, CancelledError when cancelled. No file is left behind on failure.
QString extractAudio(const QString &source, const QString &folder, const CancellationToken &token);

} // namespace stashwick::SavePipeline
