/*
 * Turns a link into a Prepared save by trying resolvers in turn. inspect() tests the link for a
 * story, an audio page and a sound, in that order, and leaves the rest to deviceRoute(). A route
 * hands the link on through an empty optional or a caught LinkVideoError of a chosen kind; other
 * errors end the inspection. When the device fails, afterDeviceFailure() picks the next route by
 * the error's kind, down to serviceFallback(), where DetailsTask fetches the page beside the
 * service's request. The outside is reached through the functions in InspectServices, which
 * liveInspectServices() fills.
 */
#include "pipeline/Inspection.h"

#include "links/ServerAudioResolver.h"
#include "links/ServerLinkResolver.h"
#include "links/ServerStoryResolver.h"
#include "net/HttpPageFetcher.h"
#include "net/LinkVideoError.h"
#include "web/InstagramAudioLink.h"
#include "web/InstagramStoryLink.h"

#include <QChar>
#include <future>

namespace stashwick::SavePipeline {

namespace {

using Case = LinkVideoError::Case;

// Joins several lambdas into one object with all their call operators, so std::visit picks the
// lambda by the type the variant holds.
template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
// clang 14 lacks the aggregate deduction that makes this guide implicit.
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// usedServer is true for the story, audio and general routes of the service, and false for what
// the device resolved or the sound capture returned.
Prepared prepared(SourceLink source, Media media, bool usedServer)
{
    return Prepared{std::move(source), std::move(media), usedServer, std::nullopt};
}

// The page's details, fetched on a thread of their own while the service works. Leaving
// without taking them cancels the fetch and waits for it, so nothing outlives the inspection.
class DetailsTask {
public:
    // The caller's token is linked to the task's own one, so cancelling the inspection cancels the
    // fetch, while the destructor can cancel the fetch without touching the caller's token.
    DetailsTask(const InspectServices &services, const WebUrl &url, const CancellationToken &cancel)
        : m_registration(cancel.onCancel([token = m_token] { token.cancel(); }))
    {
        // The thread works on copies of the services, the address and the token, so it does not
        // depend on the constructor's arguments staying alive.
        m_result = std::async(std::launch::async, [services, url, token = m_token] {
            try {
                const auto fetcher = services.pageFetcher(kPageTimeoutSeconds);
                return services.details(url, *fetcher, token);
            } catch (...) {
                // Details are an extra: a failure here, even in making the fetcher, becomes an
                // empty result, so take() does not pass on an error of the fetch.
                return std::optional<LinkPostDetails>();
            }
        });
    }
    DetailsTask(const DetailsTask &) = delete;
    DetailsTask &operator=(const DetailsTask &) = delete;

    ~DetailsTask()
    {
        // take() uses up the future, so this holds only when the details were not collected, for
        // example because the service threw.
        if (m_result.valid()) {
            m_token.cancel();
            m_result.wait();
        }
    }

    // Blocks until the fetch has ended. Call it once at most, since get() leaves the future
    // without a result.
    std::optional<LinkPostDetails> take() { return m_result.get(); }

private:
    // Declared before the registration, whose callback copies it while the members are being
    // initialised in this order.
    CancellationToken m_token;
    CancellationToken::Registration m_registration;
    std::future<std::optional<LinkPostDetails>> m_result;
};

// The general route of the resolver service, with the page's details beside it. Without
// the service the inspection ends with the error that led here.
Prepared serviceFallback(const SourceLink &link, const LinkVideoError &leadingError, const InspectServices &services,
                         const CancellationToken &cancel)
{
    // An empty function means that no service is set up, and the user then sees the failure of the
    // earlier route.
    if (!services.service)
        throw leadingError;
    // Started before the service call, which runs on this thread, so the two waits overlap instead
    // of adding up.
    DetailsTask details(services, link.url(), cancel);
    ResolvedLinkPost post = services.service(link.url(), cancel);
    return std::visit(Overloaded{[&](ResolvedLinkVideo &video) {
                                     mergeDetails(video, details.take());
                                     return prepared(link, std::move(video), true);
                                 },
                                 [&](ResolvedLinkPhotos &photos) {
                                     mergeDetails(photos, details.take());
                                     // The identifier is read before the photos are moved into the
                                     // result on the next line.
                                     SourceLink source = identifiedSource(link, photos.sourceID);
                                     return prepared(std::move(source), std::move(photos), true);
                                 }},
                      post);
}

Prepared soundRoute(const ShortFormSoundLink &sound, const InspectServices &services, const CancellationToken &cancel)
{
    SourceLink source = SourceLink::fromUrl(sound.url());
    return prepared(std::move(source), services.soundCapture(sound, cancel), false);
}

// The result of `attempt`, or nothing when it failed with anything but `handedOn`, which
// hands the link to a later route.
template <class Attempt> auto unless(Case handedOn, Attempt attempt) -> std::optional<decltype(attempt())>
{
    try {
        return attempt();
    } catch (const LinkVideoError &error) {
        // Only the kind in `handedOn` turns into an empty result. Other LinkVideoErrors go on to
        // the caller, and exceptions of other types are not caught here at all.
        if (!error.is(handedOn))
            throw;
    }
    return std::nullopt;
}

std::optional<Prepared> storyRoute(const SourceLink &link, const InspectServices &services,
                                   const CancellationToken &cancel)
{
    // Thrown outside unless(), so without the service a story link ends here and the later routes
    // are not tried. The same error from the service itself, below, does hand the link on.
    if (!services.story)
        throw LinkVideoError::unsupportedLink();
    const SourceLink source = SourceLink::fromUrl(link.url());
    auto story = unless(Case::UnsupportedLink, [&] { return services.story(source.url(), cancel); });
    if (story)
        return preparedStory(*story, source);
    // A cancelled inspection must stop here instead of starting the next route.
    cancel.throwIfCancelled();
    return std::nullopt;
}

std::optional<Prepared> audioRoute(const SourceLink &link, const InspectServices &services,
                                   const CancellationToken &cancel)
{
    // As with stories, a missing service ends the inspection, while an unsupported answer from it
    // lets inspect() go on.
    if (!services.audio)
        throw LinkVideoError::unsupportedLink();
    SourceLink source = SourceLink::fromUrl(link.url());
    auto audio = unless(Case::UnsupportedLink, [&] { return services.audio(source.url(), cancel); });
    if (audio)
        return prepared(std::move(source), std::move(*audio), true);
    cancel.throwIfCancelled();
    return std::nullopt;
}

// Reached when the device's video resolver called the link unsupported. If the photo resolver says
// the same, the service is asked last; a different error from the photo resolver, such as a parse
// failure, is final.
Prepared photoRoute(const SourceLink &link, const InspectServices &services, const CancellationToken &cancel)
{
    cancel.throwIfCancelled();
    auto photos = unless(Case::UnsupportedLink, [&] {
        const auto fetcher = services.pageFetcher(kPageTimeoutSeconds);
        return services.resolvePhotos(link.url(), *fetcher, cancel);
    });
    if (photos) {
        SourceLink source = identifiedSource(link, photos->sourceID);
        return prepared(std::move(source), std::move(*photos), false);
    }
    cancel.throwIfCancelled();
    return serviceFallback(link, LinkVideoError::unsupportedLink(), services, cancel);
}

// Chooses the next route by what went wrong: an unsupported link may be a photo post, a sound page
// names its own address in the error, and a page that failed to load, parse or show a video goes
// to the service. Any other kind is thrown again unchanged.
Prepared afterDeviceFailure(const SourceLink &link, const LinkVideoError &error, const InspectServices &services,
                            const CancellationToken &cancel)
{
    switch (error.kind()) {
    case Case::UnsupportedLink: return photoRoute(link, services, cancel);
    case Case::SoundPage: {
        const auto sound = ShortFormSoundLink::from(error.soundPageUrl());
        if (!sound)
            throw LinkVideoError::unsupportedLink();
        return soundRoute(*sound, services, cancel);
    }
    case Case::ParseFailed:
    case Case::HttpStatus:
    case Case::NotAVideo: cancel.throwIfCancelled(); return serviceFallback(link, error, services, cancel);
    default: throw error;
    }
}

Prepared deviceRoute(const SourceLink &link, const InspectServices &services, const CancellationToken &cancel)
{
    std::optional<LinkVideoError> failure;
    try {
        ResolvedLinkVideo video = resolveOnDevice(link, services, cancel);
        // Made before the video is moved away, because it reads the video's sourceID.
        SourceLink source = identifiedSource(link, video.sourceID);
        return prepared(std::move(source), std::move(video), false);
    } catch (const LinkVideoError &error) {
        failure = error;
    }
    return afterDeviceFailure(link, *failure, services, cancel);
}

// Works for videos and photo sets alike. A field the page lacks leaves the service's value in
// place.
void mergeCommon(auto &answer, const LinkPostDetails &details)
{
    if (details.creator)
        answer.creator = details.creator;
    if (details.caption)
        answer.caption = details.caption;
    if (details.stats)
        answer.stats = details.stats;
}

} // namespace

std::unique_ptr<WebPageFetching> InspectServices::httpPageFetcher(double timeoutSeconds)
{
    return std::make_unique<HttpPageFetcher>(timeoutSeconds);
}

// The story and audio routes return a save, throw, or come back empty so that the next test runs;
// the sound and device routes return a save or throw.
Prepared inspect(const SourceLink &link, const InspectServices &services, const CancellationToken &cancel)
{
    if (InstagramStoryLink::from(link.url())) {
        if (auto story = storyRoute(link, services, cancel))
            return std::move(*story);
    }
    if (InstagramAudioLink::from(link.url())) {
        if (auto audio = audioRoute(link, services, cancel))
            return std::move(*audio);
    }
    if (const auto sound = ShortFormSoundLink::from(link.url()))
        return soundRoute(*sound, services, cancel);
    return deviceRoute(link, services, cancel);
}

// Makes up to three fetches: plain HTTP, the same again after 700 milliseconds, then the web view.
// Only ParseFailed leads to the next one; an HTTP status error, for instance, leaves at once. A
// ParseFailed from the web view reaches the caller, and deviceRoute() then turns to the service.
ResolvedLinkVideo resolveOnDevice(const SourceLink &link, const InspectServices &services,
                                  const CancellationToken &cancel)
{
    // Each try makes a fetcher of its own, with its own 15-second limit.
    const auto overHttp = [&] {
        const auto fetcher = services.pageFetcher(kPageTimeoutSeconds);
        return services.resolve(link.url(), *fetcher, cancel);
    };
    if (auto video = unless(Case::ParseFailed, overHttp))
        return std::move(*video);
    services.pause(kParseRetryPause, cancel);
    if (auto video = unless(Case::ParseFailed, overHttp))
        return std::move(*video);
    const auto fetcher = services.webViewFetcher(kWebViewTimeoutSeconds);
    return services.resolve(link.url(), *fetcher, cancel);
}

Prepared preparedStory(const ResolvedLinkStory &story, const SourceLink &source)
{
    const QString creator = story.source.username();
    // Any kind other than Photo is saved as a video.
    if (story.kind == ResolvedLinkStory::Kind::Photo) {
        ResolvedLinkPhotos photos({story.mediaURL}, {}, source.identity(), source.url(), creator, std::nullopt,
                                  std::nullopt, std::nullopt, {});
        return prepared(source, std::move(photos), true);
    }
    ResolvedLinkVideo video{
        .mediaURL = story.mediaURL,
        .httpHeaders = {},
        .suggestedFilename = story.filename,
        .contentType = story.contentType(),
        .sourceID = source.identity(),
        .canonicalURL = source.url(),
        .creator = creator,
    };
    return prepared(source, std::move(video), true);
}

SourceLink identifiedSource(const SourceLink &link, const std::optional<QString> &sourceID)
{
    if (!sourceID || sourceID->isEmpty())
        return link;
    // Checked by whole code points, so a character stored as a surrogate pair is not judged by its
    // halves. "7311" names the link, while "7311_2" leaves it as it was.
    for (const char32_t c : sourceID->toUcs4()) {
        if (!QChar::isNumber(c))
            return link;
    }
    return link.identifying(*sourceID);
}

void mergeDetails(ResolvedLinkVideo &video, const std::optional<LinkPostDetails> &details)
{
    if (!details)
        return;
    mergeCommon(video, *details);
    if (!video.posterURL)
        video.posterURL = details->posterURL;
    if (!video.duration)
        video.duration = details->duration;
    // Width and height are replaced together, so they come from one source: an answer with width
    // 1080 and no height, beside a page that says 720 x 1280, ends as 720 x 1280.
    if (!video.pixelWidth || !video.pixelHeight) {
        video.pixelWidth = details->pixelWidth;
        video.pixelHeight = details->pixelHeight;
    }
}

void mergeDetails(ResolvedLinkPhotos &photos, const std::optional<LinkPostDetails> &details)
{
    if (details)
        mergeCommon(photos, *details);
}

InspectServices liveInspectServices(const std::optional<WebUrl> &serviceBase,
                                    InspectServices::FetcherFactory webViewFetcher,
                                    InspectServices::SoundCapture soundCapture)
{
    InspectServices services;
    services.webViewFetcher = std::move(webViewFetcher);
    services.soundCapture = std::move(soundCapture);
    // The three service functions stay empty, which the routes test for; sound capture and the
    // device's resolvers work without a base address.
    if (!serviceBase)
        return services;
    services.story = [client = ServerStoryResolver(serviceBase)](const WebUrl &url, const CancellationToken &cancel) {
        return client.resolve(url, cancel);
    };
    services.audio = [client = ServerAudioResolver(serviceBase)](const WebUrl &url, const CancellationToken &cancel) {
        return client.resolve(url, cancel);
    };
    services.service = [client = ServerLinkResolver(serviceBase)](const WebUrl &url, const CancellationToken &cancel) {
        return client.resolvePost(url, cancel);
    };
    return services;
}

Operations::Inspect liveInspect(std::optional<WebUrl> serviceBase, InspectServices::FetcherFactory webViewFetcher,
                                InspectServices::SoundCapture soundCapture)
{
    return [serviceBase = std::move(serviceBase), webViewFetcher = std::move(webViewFetcher),
            soundCapture = std::move(soundCapture)](const SourceLink &link, const CancellationToken &cancel) {
        // The captured values are const in this lambda, so each call passes copies and the next
        // call finds them intact.
        return inspect(link, liveInspectServices(serviceBase, webViewFetcher, soundCapture), cancel);
    };
}

} // namespace stashwick::SavePipeline
