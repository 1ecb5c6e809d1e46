// The download stage of a save: picks the route by the kind of media, runs a video's
// download itself (rendition, budget, poster beside the media, finishing, subtitles) and
// recovers from expired or refused media addresses by resolving the link again.
#pragma once

#include "pipeline/DownloadServices.h"
#include "pipeline/SavePipeline.h"

namespace stashwick::SavePipeline {

// Downloads the prepared save into `folder` and returns the staged result there. A sound
// and a photo set go to their stages (the format does not matter to them); a 403 answer
// makes one fresh inspection through `services.refresh` (for a photo set only when the
// link is a story). A video is downloaded at most three times: as prepared, as inspected
// again after a 403, and from the resolver service. The caller's `prepared` is never
// changed; nothing of a failed or cancelled call stays in `folder`. Throws LinkVideoError
// or CancelledError (whatever a cancelled download failed with).
Downloaded download(const Prepared &prepared, Format format, const QString &folder, const ProgressCallback &progress,
                    const TransferCallback &transfer, const DownloadServices &services, const CancellationToken &token);

// The `download` field of the live Operations value, over the given services.
Operations::Download downloadOperation(DownloadServices services);

} // namespace stashwick::SavePipeline
