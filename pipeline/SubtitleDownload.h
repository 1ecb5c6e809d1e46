// The subtitles of a prepared video save, fetched with the media and stored as its transcript.
#pragma once

#include "pipeline/SavePipeline.h"

namespace stashwick::SavePipeline {

constexpr std::int64_t kLargestSubtitle = 1'000'000;

// The video's WebVTT subtitle track as a transcript in the track's language; none for a
// photo set, a sound, a video without subtitles, and on every failure of the fetch or the
// text. Subtitles are an extra: only CancelledError is thrown.
std::optional<Transcript> downloadTranscript(const Prepared &prepared, const CancellationToken &token);

} // namespace stashwick::SavePipeline
