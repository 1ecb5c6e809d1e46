// The operations through which a download reaches the network and the resolvers, as one
// record of replaceable functions, so that the download routes can run against others.
#pragma once

#include "net/ResolvedMedia.h"
#include "pipeline/FreeSpace.h"
#include "pipeline/PosterTask.h"
#include "pipeline/SavePipeline.h"
#include "pipeline/TransferRelay.h"
#include "platform/Cancellation.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace stashwick::SavePipeline {

// The free bytes of the volume that holds a folder; none when they cannot be read.
using FreeSpaceProbe = std::function<std::optional<std::int64_t>(const QString &folder)>;

// Each operation may be called from any thread and throws LinkVideoError or CancelledError.
struct DownloadServices {
    // Streams the video's media address (with its header fields) into a new file, within the cap.
    using Fetch = std::function<void(const ResolvedLinkVideo &video, const QString &destination, std::int64_t maxBytes,
                                     const TransferCallback &received, const CancellationToken &token)>;
    // Resolves a post's web address through the resolver service; left empty when no
    // resolver-service address is set.
    using Server = std::function<ResolvedLinkVideo(const WebUrl &address, const CancellationToken &token)>;
    // Inspects a link again, for media addresses that have expired.
    using Refresh = std::function<Prepared(const SourceLink &link, const CancellationToken &token)>;
    // Streams a sound address (no extra header fields) into a new file, within the cap, and
    // returns the media-type name sniffed from its first bytes.
    using Audio = std::function<QString(const WebUrl &address, const QString &destination, std::int64_t maxBytes,
                                        const TransferCallback &received, const CancellationToken &token)>;

    Fetch fetch;
    Server server;
    Refresh refresh;
    CoverFetch cover; // an image address to a 600-pixel JPEG thumbnail, or none
    Audio audio;
    // Where the stages read the staging volume's free space; only tests replace it.
    FreeSpaceProbe freeSpace = SavePipeline::freeSpace;
};

// The services whose transfers are the streaming downloader's, with the inspection, the
// resolver-service client and the cover download that the caller supplies.
DownloadServices liveDownloadServices(DownloadServices::Refresh refresh, DownloadServices::Server server,
                                      CoverFetch cover);

// The resolver service's client under the address; empty when none is set, so that a
// failed download ends with its own error rather than a service that is not there.
DownloadServices::Server liveServer(const std::optional<WebUrl> &serviceBase);

} // namespace stashwick::SavePipeline
