// The download stage of a resolved sound: the sound file streamed into the staging folder
// within a budget of its own, re-encoded as MPEG-4 audio, measured and given its cover.
#pragma once

#include "pipeline/DownloadServices.h"
#include "pipeline/SavePipeline.h"

namespace stashwick::SavePipeline {

constexpr std::int64_t kLargestSound = 100'000'000;

// Returns an audio item whose file is a new "<UUID>.m4a" in `folder`. The byte cap is half
// the free space left after the reserve, at most kLargestSound (kLargestSound when the
// free space is unknown); less than the smallest budget fails with insufficientStorage
// before any request. Uses the services' free-space probe and cover only. Throws
// LinkVideoError (a downloaded file without sound is notAVideo; anything unreadable is
// parseFailed("unreadable media")) or CancelledError, leaving none of its files behind.
Downloaded downloadSound(const ResolvedLinkAudio &audio, const Prepared &prepared, const QString &folder,
                         const ProgressCallback &progress, const TransferCallback &transfer,
                         const DownloadServices &services, const CancellationToken &token);

} // namespace stashwick::SavePipeline
