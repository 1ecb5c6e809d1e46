/*
 * Asks the service for one story item and accepts the answer only if it describes the requested
 * link. resolve parses the link first, so an unsupported address fails before any request, and
 * then hands the exchange to ResolverService::resolveChecked with story as the body's checker.
 * story decodes all fields, then compares source, item and media address in turn, and a mismatch
 * ends in the route's invalid error.
 */
#include "links/ServerStoryResolver.h"

#include "links/ResolverService.h"
#include "links/ServerAudioResolver.h"
#include "net/LinkVideoError.h"

namespace stashwick {
namespace {

const ResolverService::CheckedRoute kRoute{
    ServerStoryResolver::kMaxAnswerBytes,
    ServerStoryResolver::kTimeoutSeconds,
    QStringLiteral("oversized story response"),
    QStringLiteral("invalid story response"),
    {{404, QStringLiteral("instagram.story_not_found")}, {403, QStringLiteral("instagram.private_account")}},
};

struct Item {
    QString id, url, filename, contentType;
    ResolvedLinkStory::Kind kind;
};

// A kind that is unknown here is reported as a decode error, like a missing or mistyped field, so
// story() handles only the kinds it can check.
Item decodeItem(const JsonReader &object)
{
    const auto kind = ResolvedLinkStory::kindFromRawValue(object.string(QStringLiteral("type")));
    if (!kind)
        throw JsonDecodeError(QStringLiteral("\"type\" is not a story kind"));
    return {object.string(QStringLiteral("id")), object.string(QStringLiteral("url")),
            object.string(QStringLiteral("filename")), object.string(QStringLiteral("contentType")), *kind};
}

ResolvedLinkStory story(const QByteArray &body, const InstagramStoryLink &link, const std::optional<WebUrl> &endpoint)
{
    const JsonReader reply = ResolverService::readAnswer(body);
    const JsonReader source = reply.object(QStringLiteral("source"));
    const QString platform = source.string(QStringLiteral("platform"));
    const QString kind = source.string(QStringLiteral("kind"));
    const QString username = source.string(QStringLiteral("username"));
    const QString id = source.string(QStringLiteral("id"));
    const QString sourceUrl = source.string(QStringLiteral("url"));
    // All items are decoded before anything is compared, so a malformed item is a decode error
    // even if the source would not match either.
    QList<Item> items;
    for (const JsonReader &item : reply.objects(QStringLiteral("items")))
        items.append(decodeItem(item));

    // Only the answer's user name is lowercased here; the comparison relies on link.username()
    // being lowercase already.
    if (platform != u"instagram" || kind != u"story" || id != link.id() || username.toLower() != link.username())
        throw kRoute.invalid();
    // The reported address goes through the same link parser as the requested one, so the parsed
    // links are compared rather than the texts.
    const auto reported = WebUrl::parse(sourceUrl);
    if (!reported || InstagramStoryLink::from(*reported) != link)
        throw kRoute.invalid();
    // This must come before first(), which needs a non-empty list.
    if (items.size() != 1)
        throw kRoute.invalid();
    const Item &item = items.first();
    const bool video = item.kind == ResolvedLinkStory::Kind::Video;
    const QString expectedName =
        QStringLiteral("instagram_") + link.id() + (video ? QStringLiteral(".mp4") : QStringLiteral(".jpg"));
    if (item.id != link.id() || item.contentType != (video ? u"video/mp4" : u"image/jpeg") ||
        item.filename != expectedName)
        throw kRoute.invalid();
    // The endpoint is passed along because media on the service's own host is judged against it.
    const auto address = WebUrl::parse(item.url);
    if (!address || !isTrustedMediaUrl(*address, endpoint))
        throw kRoute.invalid();
    return {link, item.kind, *address, item.filename};
}

} // namespace

ServerStoryResolver::ServerStoryResolver(std::optional<WebUrl> serviceBase, HttpExchangeFunction transport)
    : m_endpoint(ResolverService::endpoint(serviceBase, ResolverService::kStoryRoute)),
      m_transport(transport ? std::move(transport) : ServerAudioResolver::defaultTransport())
{
}

ResolvedLinkStory ServerStoryResolver::resolve(const WebUrl &url, const CancellationToken &cancel) const
{
    const auto link = InstagramStoryLink::from(url);
    if (!link)
        throw LinkVideoError::unsupportedLink();
    // The request carries the parsed link's own address, not the text the caller passed in.
    return ResolverService::resolveChecked(kRoute, m_endpoint, m_transport, link->url(), cancel,
                                           [&](const QByteArray &body) { return story(body, *link, m_endpoint); });
}

} // namespace stashwick
