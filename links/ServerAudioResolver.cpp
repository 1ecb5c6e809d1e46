/*
 * Resolves an Instagram audio link to a media address through the resolver service. The link is
 * recognised first, then sent in its canonical form, and the checked answer is accepted only if it
 * names the same audio and its media address passes the host rules. Flaws in the required fields
 * reject the whole answer, while an unusable cover or duration is just left out. The endpoint
 * fixed at construction serves both the request and the media check.
 */
#include "links/ServerAudioResolver.h"

#include "links/ResolverService.h"
#include "net/LinkVideoError.h"
#include "web/InstagramAudioLink.h"
#include "web/ServiceHosts.h"

namespace stashwick {
namespace {

// The photo service's media-delivery domains.
constexpr QStringView kInstagramMediaDomains[] = {u"cdninstagram.com", u"fbcdn.net"};
const QStringList kAudioContentTypes = {QStringLiteral("audio/mp4"), QStringLiteral("audio/mpeg"),
                                        QStringLiteral("audio/aac")};
constexpr double kLongestDuration = 86'400;

// The values follow the field order of CheckedRoute. The two reasons are both strings, so swapping
// them would still compile.
const ResolverService::CheckedRoute kRoute{
    ServerAudioResolver::kMaxAnswerBytes,
    ServerAudioResolver::kTimeoutSeconds,
    QStringLiteral("oversized audio response"),
    QStringLiteral("invalid audio response"),
    {{404, QStringLiteral("instagram.audio_not_found")}},
};

ResolvedLinkAudio audio(const QByteArray &body, const InstagramAudioLink &link, const std::optional<WebUrl> &endpoint)
{
    const JsonReader reply = ResolverService::readAnswer(body);
    const JsonReader source = reply.object(QStringLiteral("source"));
    const JsonReader media = reply.object(QStringLiteral("audio"));
    const QString platform = source.string(QStringLiteral("platform"));
    const QString kind = source.string(QStringLiteral("kind"));
    const QString id = source.string(QStringLiteral("id"));
    const QString sourceUrl = source.string(QStringLiteral("url"));
    const QString mediaUrl = media.string(QStringLiteral("url"));
    const QString contentType = media.string(QStringLiteral("contentType"));
    // Read for its check alone: the filename is part of the answer's form, but its value is not
    // used.
    media.string(QStringLiteral("filename"));
    const auto title = reply.optionalString(QStringLiteral("title"));
    const auto artist = reply.optionalString(QStringLiteral("artist"));
    const auto creator = reply.optionalString(QStringLiteral("creator"));
    const auto cover = reply.optionalString(QStringLiteral("cover"));
    const auto duration = reply.optionalNumber(QStringLiteral("duration"));

    // The answer must be about the audio that was asked for; another id would attach the wrong
    // media to this link.
    if (platform != u"instagram" || kind != u"audio" || id != link.id())
        throw kRoute.invalid();
    const auto reported = WebUrl::parse(sourceUrl);
    // A reported address that is no audio link yields an empty optional, which differs from link
    // and is refused too.
    if (!reported || InstagramAudioLink::from(*reported) != link)
        throw kRoute.invalid();
    const auto address = WebUrl::parse(mediaUrl);
    // The content type must match exactly, so one with parameters, such as "audio/mp4; codecs=x",
    // is refused.
    if (!kAudioContentTypes.contains(contentType) || !address || !isTrustedMediaUrl(*address, endpoint))
        throw kRoute.invalid();

    ResolvedLinkAudio result;
    result.mediaURL = *address;
    // Identity comes from the requested link, not from the answer's own spelling of it.
    result.sourceID = link.id();
    result.canonicalURL = link.url();
    result.title = ResolvedLinkAudio::displayTitle(title, artist);
    result.creator = creator;
    // A missing, unparsable or refused cover leaves the poster unset; the audio is still returned.
    if (const auto poster = cover ? WebUrl::parse(*cover) : std::nullopt;
        poster && isTrustedMediaUrl(*poster, endpoint))
        result.posterURL = poster;
    // Zero, negative and overlong durations are dropped; exactly 86'400 is kept.
    if (duration && *duration > 0 && *duration <= kLongestDuration)
        result.duration = duration;
    return result;
}

} // namespace

ServerAudioResolver::ServerAudioResolver(std::optional<WebUrl> serviceBase, HttpExchangeFunction transport)
    : m_endpoint(ResolverService::endpoint(serviceBase, ResolverService::kAudioRoute)),
      m_transport(transport ? std::move(transport) : defaultTransport())
{
}

HttpExchangeFunction ServerAudioResolver::defaultTransport()
{
    // The cap equals the route's own, so with this transport an oversized body is stopped while
    // reading and gets the oversized reason.
    return ResolverService::boundedTransport(kMaxAnswerBytes, kTimeoutSeconds);
}

ResolvedLinkAudio ServerAudioResolver::resolve(const WebUrl &url, const CancellationToken &cancel) const
{
    const auto link = InstagramAudioLink::from(url);
    if (!link)
        throw LinkVideoError::unsupportedLink();
    // The lambda may capture by reference because resolveChecked calls it before returning.
    return ResolverService::resolveChecked(kRoute, m_endpoint, m_transport, link->url(), cancel,
                                           [&](const QByteArray &body) { return audio(body, *link, m_endpoint); });
}

bool isTrustedMediaUrl(const WebUrl &media, const std::optional<WebUrl> &endpoint)
{
    if (media.scheme() != u"https" || media.user() || media.password())
        return false;
    // This also covers the service's own host: media on another port is refused even when the
    // endpoint uses that port.
    if (media.port() && *media.port() != 443)
        return false;
    if (!media.host())
        return false;
    const QString host = media.lowercaseHost();
    // The service's host counts only for the stream path itself: "/v1/stream" passes, while
    // "/v1/stream/x" must match a media domain instead.
    if (endpoint && endpoint->host() && endpoint->lowercaseHost() == host &&
        media.decodedPath() == ResolverService::kStreamPath)
        return true;
    for (QStringView domain : kInstagramMediaDomains)
        if (ServiceHosts::isDomainOrSubdomain(host, domain))
            return true;
    return false;
}

} // namespace stashwick
