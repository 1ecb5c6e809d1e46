/*
 * Connects the download routes to the network: each transfer runs on a downloader made for that
 * one call, while inspection, resolver service and cover fetch are whatever the caller passes in.
 */
#include "pipeline/DownloadServices.h"

#include "links/ServerLinkResolver.h"
#include "net/WebVideoDownloader.h"

namespace stashwick::SavePipeline {

DownloadServices liveDownloadServices(DownloadServices::Refresh refresh, DownloadServices::Server server,
                                      CoverFetch cover)
{
    DownloadServices services;
    services.fetch = [](const ResolvedLinkVideo &video, const QString &destination, std::int64_t maxBytes,
                        const TransferCallback &received, const CancellationToken &token) {
        WebVideoDownloader().download(video, destination, maxBytes, received, token);
    };
    services.server = std::move(server);
    services.refresh = std::move(refresh);
    services.cover = std::move(cover);
    services.audio = [](const WebUrl &address, const QString &destination, std::int64_t maxBytes,
                        const TransferCallback &received, const CancellationToken &token) {
        return WebVideoDownloader().downloadAudio(address, {}, destination, maxBytes, received, token);
    };
    // `freeSpace` is not assigned here, so it keeps the default probe given in its declaration.
    return services;
}

DownloadServices::Server liveServer(const std::optional<WebUrl> &serviceBase)
{
    // An empty function tests false; the video route checks that and rethrows its failure, where
    // calling it would throw std::bad_function_call.
    if (!serviceBase)
        return {};
    return [client = ServerLinkResolver(serviceBase)](const WebUrl &address, const CancellationToken &token) {
        return client.resolve(address, token);
    };
}

} // namespace stashwick::SavePipeline
