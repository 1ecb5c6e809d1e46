/*
 * Turns addresses and free text into links whose identity is a prefix naming the kind plus a
 * number, name or address. `fromText` tries each address it finds through `fromUrl`, which
 * normalises it, refuses what is not public, and then tries the special links, the short-form
 * posts and last the general cleaning. The first of these that fits decides both address and
 * identity. Links read from storage skip all this and keep their values as they are. The parts
 * never change after construction, so `identifying` makes a new link.
 */
#include "core/SourceLink.h"

#include "core/JsonCoding.h"
#include "core/LinkDetector.h"
#include "core/RecordJson.h"
#include "web/InstagramAudioLink.h"
#include "web/InstagramStoryLink.h"
#include "web/LinkPieces.h"
#include "web/LinkUrlNormalizer.h"
#include "web/PublicWebUrl.h"
#include "web/ServiceHosts.h"
#include "web/ShortFormSoundLink.h"

#include <QStringList>

namespace stashwick {
namespace {

// Identities are stored with their prefix: after a change here, `postId` and `storyId` would no
// longer recognise links saved before.
const QString kVideoPrefix = QStringLiteral("video:");
const QString kStoryPrefix = QStringLiteral("story:");
const QString kLocalPrefix = QStringLiteral("local:");
const QString kUrlPrefix = QStringLiteral("url:");

// The identity without its prefix, so "video:123" gives "123" for the video prefix and nothing for
// the story prefix.
std::optional<QString> payload(const QString &identity, const QString &prefix)
{
    if (!identity.startsWith(prefix))
        return std::nullopt;
    return identity.mid(prefix.size());
}

// The edited components as a parsed address, or the normalised address should they not parse.
WebUrl rebuilt(const WebUrl &components, const WebUrl &normalized)
{
    return WebUrl::parse(components.toString()).value_or(normalized);
}

bool isTrackingParameter(const QString &item)
{
    static const QStringList kNames = {QStringLiteral("fbclid"), QStringLiteral("gclid"), QStringLiteral("igsh"),
                                       QStringLiteral("igshid"), QStringLiteral("si")};
    // Only the part before the first "=" counts, decoded and in lower case, so that
    // "UTM%5FSource=x" is recognised like "utm_source=x".
    const QString name = percentDecoded(item.section(u'=', 0, 0)).toLower();
    return name.startsWith(u"utm_") || kNames.contains(name);
}

// Keeps the remaining items in their order and spelling: "utm_source=x&v=5&si=ab" becomes "v=5".
std::optional<QString> withoutTrackingParameters(const std::optional<QString> &query)
{
    if (!query || query->isEmpty())
        return std::nullopt;
    QStringList kept;
    for (const QString &item : query->split(u'&'))
        if (!isTrackingParameter(item))
            kept.append(item);
    // Empty items alone would leave a bare "?", which the next parse removes: the same link
    // would get two identities.
    const QString rest = kept.join(u'&');
    // A joined text made of separators alone means that only empty items were kept:
    // "&utm_source=x&" leaves two of them, joined to "&", with one separator in a length of one.
    if (kept.isEmpty() || rest.count(u'&') == rest.size())
        return std::nullopt;
    return rest;
}

// The index of the first "video" or "photo" piece, or -1.
qsizetype postKindIndex(const QStringList &pieces)
{
    for (qsizetype i = 0; i < pieces.size(); ++i)
        if (pieces[i] == u"video" || pieces[i] == u"photo")
            return i;
    return -1;
}

} // namespace

SourceLink::SourceLink(WebUrl url, QString identity, std::optional<QString> creatorHint)
    : m_parts(std::make_shared<const Parts>(Parts{std::move(url), std::move(identity), std::move(creatorHint)}))
{
}

SourceLink SourceLink::fromUrl(const WebUrl &url)
{
    const WebUrl normalized = LinkUrlNormalizer::normalize(url);
    if (!PublicWebUrl::allows(normalized))
        throw SourceLinkError::unsupportedLink();
    if (auto special = fromSpecialLink(normalized))
        return std::move(*special);

    // The edits go to a copy, because `rebuilt` falls back on the normalised address should the
    // edited one not parse.
    WebUrl canonical = normalized;
    canonical.setScheme(QStringLiteral("https"));
    canonical.setHost(normalized.lowercaseHost());
    canonical.setFragment(std::nullopt);
    if (ShortFormService::isServiceHost(canonical.lowercaseHost()))
        if (auto link = fromShortFormLink(canonical, normalized))
            return std::move(*link);

    // Only links that reach this point need the filter: the short-form branch drops the whole
    // query.
    canonical.setQuery(withoutTrackingParameters(canonical.query()));
    const WebUrl address = rebuilt(canonical, normalized);
    return SourceLink(address, kUrlPrefix + address.toString(), std::nullopt);
}

std::optional<SourceLink> SourceLink::fromSpecialLink(const WebUrl &normalized)
{
    if (const auto story = InstagramStoryLink::from(normalized))
        return SourceLink(story->url(), kStoryPrefix + story->id(), u'@' + story->username());
    if (const auto audio = InstagramAudioLink::from(normalized))
        return SourceLink(audio->url(), QStringLiteral("audio:") + audio->id(), std::nullopt);
    if (const auto sound = ShortFormSoundLink::from(normalized))
        return SourceLink(sound->url(), QStringLiteral("music:") + sound->id(), std::nullopt);
    return std::nullopt;
}

// Gives nothing for a page on the service's hosts that is neither a numbered post nor a short
// link; `fromUrl` then cleans it like any other address.
std::optional<SourceLink> SourceLink::fromShortFormLink(WebUrl canonical, const WebUrl &normalized)
{
    const QStringList pieces = pathPieces(canonical.path());
    const QString first = pieces.isEmpty() ? QString() : percentDecoded(pieces.first());
    const std::optional<QString> hint = first.startsWith(u'@') ? std::optional(first) : std::nullopt;

    const qsizetype kind = postKindIndex(pieces);
    // The pieces "@ann", "video", "123", "x" give kind 1, so the first three are kept: the path
    // becomes "/@ann/video/123", the identity "video:123" and the hint "@ann". A "photo" piece
    // gives the same "video:" identity. Only the first such piece is looked at, and it must be
    // followed by digits alone.
    if (kind >= 0 && kind + 1 < pieces.size() && !pieces[kind + 1].isEmpty() && !containsNonDigit(pieces[kind + 1])) {
        canonical.setQuery(std::nullopt);
        canonical.setPath(u'/' + pieces.first(kind + 2).join(u'/'));
        canonical.setHost(ServiceHosts::kShortFormWww.toString());
        return SourceLink(rebuilt(canonical, normalized), kVideoPrefix + pieces[kind + 1], hint);
    }
    const bool isShortLink = ShortFormService::isShortLinkHost(canonical.lowercaseHost()) && !pieces.isEmpty();
    // A short link does not show the post's number, so its identity is the address until
    // `identifying` supplies one.
    if (isShortLink || first == u"t") {
        canonical.setQuery(std::nullopt);
        const WebUrl address = rebuilt(canonical, normalized);
        return SourceLink(address, kUrlPrefix + address.toString(), hint);
    }
    return std::nullopt;
}

SourceLink SourceLink::fromText(const QString &text)
{
    const QList<WebUrl> found = LinkDetector::findLinks(QStringView(text).trimmed());
    if (found.isEmpty())
        throw SourceLinkError::missingLink();
    // Holds the first usable link while the search goes on: a post further back in the text still
    // wins over it.
    std::optional<SourceLink> firstParsed;
    for (const WebUrl &url : found) {
        try {
            SourceLink link = fromUrl(url);
            if (link.postId())
                return link;
            if (!firstParsed)
                firstParsed = std::move(link);
        } catch (const SourceLinkError &) {
            // An unusable link among others: the next one may do.
        }
    }
    if (!firstParsed)
        throw SourceLinkError::unsupportedLink();
    return std::move(*firstParsed);
}

SourceLink SourceLink::local(const QUuid &id)
{
    const QString text = uuidText(id);
    // Built without `fromUrl`, which would force the scheme to https. The dereference relies on
    // this fixed form always parsing.
    return SourceLink(*WebUrl::parse(QStringLiteral("stashwick://local/") + text), kLocalPrefix + text, std::nullopt);
}

std::optional<QString> SourceLink::postId() const
{
    return payload(identity(), kVideoPrefix);
}

std::optional<QString> SourceLink::storyId() const
{
    return payload(identity(), kStoryPrefix);
}

// Only the identity changes; address and hint stay. The copy then has the same identity as the
// post's full link, yet the two compare unequal when their addresses differ.
SourceLink SourceLink::identifying(const QString &videoId) const
{
    // Hosts are compared as stored: links made from addresses already have lowercase hosts.
    if (!url().host() || !ShortFormService::isServiceHost(*url().host()) || videoId.isEmpty() ||
        containsNonDigit(videoId))
        return *this;
    return SourceLink(url(), kVideoPrefix + videoId, creatorHint());
}

QJsonObject SourceLink::toJson() const
{
    return records::jsonObject(parts(), {});
}

SourceLink SourceLink::fromJson(const JsonReader &reader)
{
    Parts parts;
    records::readFields(reader, parts, nullptr);
    // The identity is taken as stored, not derived again from the address.
    return fromStored(std::move(parts));
}

SourceLink SourceLink::fromStored(WebUrl url, QString identity, std::optional<QString> creatorHint)
{
    return SourceLink(std::move(url), std::move(identity), std::move(creatorHint));
}

SourceLink SourceLink::fromStored(Parts parts)
{
    return SourceLink(std::move(parts.url), std::move(parts.identity), std::move(parts.creatorHint));
}

size_t qHash(const SourceLink &link, size_t seed)
{
    // Whether there is a hint is hashed as well, since equality tells an absent hint from an empty
    // one.
    return qHashMulti(seed, link.url(), link.identity(), link.creatorHint().value_or(QString()),
                      link.creatorHint().has_value());
}

} // namespace stashwick
