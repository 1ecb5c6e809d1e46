/*
 * Builds the live inspect stage by handing liveInspect two web-view parts: a factory that makes a
 * new page fetcher per call, and the sound capture function.
 */
#include "pipeline/webview/LiveInspection.h"

#include "pipeline/webview/ShortFormSoundCapture.h"
#include "pipeline/webview/WebViewPageFetcher.h"

namespace stashwick::SavePipeline {

Operations::Inspect liveInspectWithWebViews(std::optional<WebUrl> serviceBase)
{
    return liveInspect(
        std::move(serviceBase),
        [](double timeoutSeconds) -> std::unique_ptr<WebPageFetching> {
            return std::make_unique<WebViewPageFetcher>(timeoutSeconds);
        },
        captureSound);
}

} // namespace stashwick::SavePipeline
