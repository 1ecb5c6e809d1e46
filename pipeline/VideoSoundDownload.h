// The audio-only save of a video post that offers its sound as a separate stream: the
// stream is downloaded as the item itself, with the video's poster and subtitles.
#pragma once

#include "pipeline/DownloadServices.h"
#include "pipeline/EstimatedProgress.h"
#include "pipeline/SavePipeline.h"

namespace stashwick::SavePipeline {

// Streams `audioURL` through the services' `audio` operation (cap: the download budget)
// and returns an audio item whose file is a new "<UUID>.m4a" in `folder`. Only a stream
// sniffed as MPEG-4 audio that plays, with a positive duration, a sound track and no
// picture track, is accepted (otherwise notAVideo). A download cut off by a cap that came
// from the free space is insufficientStorage. The poster comes from the services' `cover`
// beside the download, waited for at most two seconds after it. Throws LinkVideoError or
// CancelledError, leaving none of its files behind.
Downloaded downloadVideoSound(const WebUrl &audioURL, const Prepared &prepared, const ResolvedLinkVideo &video,
                              const QString &folder, EstimatedProgress &progress, const TransferCallback &transfer,
                              const DownloadServices &services, const CancellationToken &token);

} // namespace stashwick::SavePipeline
