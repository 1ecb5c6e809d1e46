// The inspect stage: turns a source link into a prepared save by choosing the resolver for
// the link and falling back from one resolver to the next when a route fails in a known way.
#pragma once

#include "links/LinkVideoResolver.h"
#include "net/ResolvedLinkStory.h"
#include "net/ResolvedMedia.h"
#include "net/WebPageFetching.h"
#include "pipeline/SavePipeline.h"
#include "platform/Cancellation.h"
#include "web/ShortFormSoundLink.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace stashwick::SavePipeline {

constexpr double kPageTimeoutSeconds = 15;
constexpr double kWebViewTimeoutSeconds = 20;
constexpr std::chrono::milliseconds kParseRetryPause{700};

// What an inspection reaches the outside through. Every function may be called from any
// thread and throws LinkVideoError or CancelledError.
struct InspectServices {
    using StoryResolve = std::function<ResolvedLinkStory(const WebUrl &, const CancellationToken &)>;
    using AudioResolve = std::function<ResolvedLinkAudio(const WebUrl &, const CancellationToken &)>;
    using PostResolve = std::function<ResolvedLinkPost(const WebUrl &, const CancellationToken &)>;
    using SoundCapture = std::function<ResolvedLinkAudio(const ShortFormSoundLink &, const CancellationToken &)>;
    // Makes a page fetcher with the given time limit in seconds.
    using FetcherFactory = std::function<std::unique_ptr<WebPageFetching>(double timeoutSeconds)>;
    using PageResolve =
        std::function<ResolvedLinkVideo(const WebUrl &, const WebPageFetching &, const CancellationToken &)>;
    using PhotoResolve =
        std::function<ResolvedLinkPhotos(const WebUrl &, const WebPageFetching &, const CancellationToken &)>;
    // Never throws: nothing on any failure.
    using DetailsFetch = std::function<std::optional<LinkPostDetails>(const WebUrl &, const WebPageFetching &,
                                                                      const CancellationToken &)>;
    using Pause = std::function<void(std::chrono::milliseconds, const CancellationToken &)>;

    // The resolver service's story, audio and general routes. Each is empty while the
    // service's base address is not set: the links only it resolves are then unsupported.
    StoryResolve story;
    AudioResolve audio;
    PostResolve service;
    // Loads a short-form sound page in a web view (on the GUI thread) and captures its sound.
    SoundCapture soundCapture;
    // The last try at a page that could not be parsed: a web view, which runs the page's scripts.
    FetcherFactory webViewFetcher;
    // Plain HTTP for the first tries, the photo-post resolver and the post details.
    FetcherFactory pageFetcher = httpPageFetcher;
    // The page resolvers on the device.
    PageResolve resolve = LinkVideoResolver::resolve;
    PhotoResolve resolvePhotos = LinkVideoResolver::resolvePhotos;
    DetailsFetch details = LinkVideoResolver::details;
    // The wait before a page that could not be parsed is fetched again; ends early with
    // CancelledError when the token is cancelled.
    Pause pause = [](std::chrono::milliseconds duration, const CancellationToken &cancel) {
        cancel.sleepFor(duration);
    };

    static std::unique_ptr<WebPageFetching> httpPageFetcher(double timeoutSeconds);
};

// The routes, in order: story links to the service's story route, Instagram audio links to
// its audio route (either handing a link it does not support to the later routes), sound
// links to the sound capture, and every other link to the page resolvers on the device,
// from whose failures the photo-post resolver, the sound capture of a sound page or the
// service's general route take over. Throws LinkVideoError, SourceLinkError or CancelledError.
Prepared inspect(const SourceLink &link, const InspectServices &services, const CancellationToken &cancel);

// The page resolvers over plain HTTP; a page that cannot be parsed is fetched once more
// after a pause, then through a web view.
ResolvedLinkVideo resolveOnDevice(const SourceLink &link, const InspectServices &services,
                                  const CancellationToken &cancel);

// A story item as a one-video or one-photo save under the story's own link.
Prepared preparedStory(const ResolvedLinkStory &story, const SourceLink &source);

// The link named by the resolved post's identifier when that is all digits and the link
// did not show it; otherwise the link itself.
SourceLink identifiedSource(const SourceLink &link, const std::optional<QString> &sourceID);

// The page's creator, caption and counts win over the service's answer; its poster,
// duration and size only fill what the answer lacks (the size as one pair).
void mergeDetails(ResolvedLinkVideo &video, const std::optional<LinkPostDetails> &details);
void mergeDetails(ResolvedLinkPhotos &photos, const std::optional<LinkPostDetails> &details);

// The live services: the resolver-service clients under `serviceBase` (none when it is
// not set), LinkVideoResolver's page resolvers over HTTP, and the given web-view parts.
InspectServices liveInspectServices(const std::optional<WebUrl> &serviceBase,
                                    InspectServices::FetcherFactory webViewFetcher,
                                    InspectServices::SoundCapture soundCapture);

// The `inspect` field of the application's Operations: every call builds its services anew.
Operations::Inspect liveInspect(std::optional<WebUrl> serviceBase, InspectServices::FetcherFactory webViewFetcher,
                                InspectServices::SoundCapture soundCapture);

} // namespace stashwick::SavePipeline
