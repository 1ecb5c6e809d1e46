/*
 * Reads video and photo posts out of the JSON that a post's web page embeds in its scripts.
 * resolve and resolvePhotos each fetch the page themselves, then pass its HTML to parseVideoDetail
 * or parsePhotoPost, which both start from itemStruct. What a post cannot do without, such as its
 * item record or a media address, throws LinkVideoError with a reason, while details such as size,
 * duration or counts are simply left out when unusable. The parsing needs no network and keeps no
 * state.
 */
#include "links/ShortFormHostResolver.h"

#include "links/InstagramReelResolver.h"
#include "links/PageData.h"
#include "links/PageScraping.h"
#include "net/LinkVideoError.h"
#include "web/ServiceHosts.h"
#include "web/ShortFormSoundLink.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unicode/uloc.h>

namespace stashwick {
namespace {

constexpr double kMaxDurationSeconds = 604800; // seven days
constexpr double kMaxPixels = 16384;
// The limits act differently: a set of 101 photos fails as a whole, while a duration or pixel size
// over its limit is only dropped.
constexpr qsizetype kMaxPhotos = 100;

LinkVideoError parseFailed(const char *reason)
{
    return LinkVideoError::parseFailed(QString::fromLatin1(reason));
}

// The same header fields serve the page request and the media downloads, with the site's root
// address handed to mobileHeaders.
HeaderMap pageHeaders()
{
    return InstagramReelResolver::mobileHeaders(ServiceHosts::siteRoot(ServiceHosts::kShortFormWww));
}

FetchedWebPage fetchPost(const WebUrl &url, const WebPageFetching &fetcher, const CancellationToken &cancel)
{
    return fetcher.fetch(url, pageHeaders(), cancel);
}

// The page's cookies go only with a download from a host they were set for.
HeaderMap downloadHeaders(const FetchedWebPage &page, const WebUrl &media)
{
    HeaderMap headers = pageHeaders();
    if (const std::optional<QString> cookies = page.cookies.cookieHeader(media))
        headers.insert(QStringLiteral("Cookie"), *cookies);
    return headers;
}

bool hasLetterOrNumber(const QString &text)
{
    // Testing whole code points matters for letters outside the basic plane, whose two UTF-16
    // halves would each fail the test on their own.
    const QList<uint> scalars = text.toUcs4();
    return std::any_of(scalars.begin(), scalars.end(), [](uint c) { return QChar::isLetterOrNumber(char32_t(c)); });
}

// The BCP 47 tag of a locale identifier such as "eng-US" (which gives "en-US").
QString languageTag(const QString &identifier)
{
    const QByteArray id = identifier.toUtf8();
    char canonical[ULOC_FULLNAME_CAPACITY];
    char tag[ULOC_FULLNAME_CAPACITY];
    // One status serves both calls: ICU functions do nothing when they receive a failure, so
    // checking once after the second call also covers the first.
    UErrorCode status = U_ZERO_ERROR;
    uloc_canonicalize(id.constData(), canonical, sizeof canonical, &status);
    uloc_toLanguageTag(canonical, tag, sizeof tag, false, &status);
    // The missing terminator is only a warning to ICU, so U_FAILURE does not catch it, yet
    // fromUtf8 reads up to a terminator. In both cases the identifier is returned unchanged.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return identifier;
    return QString::fromUtf8(tag);
}

// A non-negative finite number from a JSON number or a numeric text.
std::optional<double> number(const std::optional<PageValue> &value)
{
    std::optional<double> result = value ? value->asNumber() : std::nullopt;
    if (const auto text = value ? value->asString() : std::nullopt) {
        const QByteArray utf8 = text->toUtf8();
        double parsed = 0;
        const auto [end, error] = std::from_chars(utf8.constData(), utf8.constData() + utf8.size(), parsed);
        // The whole text has to be consumed: "12.5" is taken, while "12s" stops early and " 12"
        // does not start as a number.
        if (error == std::errc() && end == utf8.constData() + utf8.size() && !utf8.isEmpty())
            result = parsed;
    }
    // The finite test is needed for texts too, since from_chars accepts "inf" and "nan".
    if (!result || !std::isfinite(*result) || *result < 0)
        return std::nullopt;
    return result;
}

// The fraction is cut off before the limit is applied, so 16384.9 gives 16384 and 16385 gives
// nothing.
std::optional<std::int64_t> pixels(const std::optional<PageValue> &value)
{
    const auto n = number(value);
    if (!n || std::trunc(*n) > kMaxPixels)
        return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(*n));
}

std::optional<std::int64_t> count(const std::optional<PageValue> &value)
{
    const auto n = number(value);
    // 2^63 itself does not fit.
    if (!n || std::trunc(*n) >= 9223372036854775808.0)
        return std::nullopt;
    // Converting a double outside the target's range is undefined, so the check has to come first.
    // The largest double below 2^63 is 2^63 - 1024, which still fits.
    return static_cast<std::int64_t>(std::trunc(*n));
}

std::optional<QString> creator(const PageValue &item)
{
    const auto author = item.object("author");
    return author ? author->string("uniqueId") : std::nullopt;
}

std::optional<WebUrl> firstHttpsOf(const std::optional<QStringList> &texts)
{
    for (const QString &text : texts.value_or(QStringList()))
        if (auto address = httpsUrl(text))
            return address;
    return std::nullopt;
}

// The video detail of the rehydration document's scope, or of the API data block.
std::optional<PageValue> videoDetail(const QString &html)
{
    const auto rehydration = PageData::scriptAfter(html, u"__UNIVERSAL_DATA_FOR_REHYDRATION__");
    const auto apiData = PageData::scriptWithId(html, u"api-data");
    // Either script is enough on its own; only a page with neither fails at this point.
    if (!rehydration && !apiData)
        throw parseFailed("rehydration script not found");
    const auto rehydrationDocument = rehydration ? PageValue::parse(*rehydration) : std::nullopt;
    const auto scope = rehydrationDocument ? rehydrationDocument->object("__DEFAULT_SCOPE__") : std::nullopt;
    auto apiDocument = apiData ? PageValue::parse(*apiData) : std::nullopt;
    // Data that parses to something other than an object counts as absent, so that the check below
    // reports it instead of a later lookup.
    if (apiDocument && !apiDocument->isObject())
        apiDocument.reset();
    if (!scope && !apiDocument)
        throw parseFailed("scope missing");
    // The order sets the priority: both entries of the scope come before the API block, which is
    // also used when a scope exists but holds neither. Finding none of them returns nullopt, which
    // itemStruct turns into its own error.
    if (auto detail = scope ? scope->object("webapp.reflow.video.detail") : std::nullopt)
        return detail;
    if (auto detail = scope ? scope->object("webapp.video-detail") : std::nullopt)
        return detail;
    return apiDocument ? apiDocument->object("videoDetail") : std::nullopt;
}

// The post's item record; throws LinkVideoError with the reason of what is missing.
PageValue itemStruct(const QString &html)
{
    const auto detail = videoDetail(html);
    if (!detail)
        throw parseFailed("video detail missing");
    // A missing status code counts as success. A nonzero one is checked before the item is looked
    // up, since a post that is unavailable and has no item would otherwise be reported as a parse
    // failure.
    const auto status = detail->integer("statusCode");
    if (status && *status != 0)
        throw LinkVideoError::videoUnavailable();
    const auto item = detail->at("itemInfo.itemStruct");
    if (!item || !item->isObject())
        throw parseFailed("itemStruct missing");
    return *item;
}

// Tries playAddr, then downloadAddr, then the addresses of each bitrateInfo entry. The first one
// httpsVideoUrl accepts wins, so the entries are taken in the page's order and not compared by bit
// rate.
std::optional<WebUrl> playableURL(const PageValue &video)
{
    for (const std::string_view key : {"playAddr", "downloadAddr"})
        if (const auto text = video.string(key))
            if (auto address = httpsVideoUrl(*text))
                return address;
    for (const PageValue &rate : video.objects("bitrateInfo").value_or(QList<PageValue>())) {
        const auto playAddr = rate.object("PlayAddr");
        if (!playAddr)
            continue;
        for (const QString &text : playAddr->strings("UrlList").value_or(QStringList()))
            if (auto address = httpsVideoUrl(text))
                return address;
    }
    return std::nullopt;
}

WebUrl imageURL(const PageValue &image)
{
    // "imageURL" decides alone whenever it is present, whatever its value.
    const auto candidate = image.member(image.has("imageURL") ? "imageURL" : "displayImage");
    const auto address =
        candidate && candidate->isObject() ? firstHttpsOf(candidate->strings("urlList")) : std::nullopt;
    // One image without a usable address fails the whole post, because parsePhotoPost lets this
    // error through; a set is never returned with gaps.
    if (!address)
        throw parseFailed("incomplete photo set");
    return *address;
}

} // namespace

bool ShortFormHostResolver::matches(const QString &host) const
{
    return ServiceHosts::isDomainOrSubdomain(host, ServiceHosts::kShortFormDomain);
}

ResolvedLinkVideo ShortFormHostResolver::resolve(const WebUrl &url, const WebPageFetching &fetcher,
                                                 const CancellationToken &cancel) const
{
    const FetchedWebPage page = fetchPost(url, fetcher, cancel);
    // A short link that redirects to a sound page is a sound, not a post.
    if (ShortFormSoundLink::from(page.finalURL))
        throw LinkVideoError::soundPage(page.finalURL);
    const ParsedVideoDetail detail = parseVideoDetail(page.html);
    // The cookies are chosen for the media address, not the page's. The canonical address is the
    // one the fetch ended at, so a short link is recorded by its target.
    return ResolvedLinkVideo{
        .mediaURL = detail.mediaURL,
        .httpHeaders = downloadHeaders(page, detail.mediaURL),
        .suggestedFilename = safeVideoFilename(QStringLiteral("video-") + detail.id),
        .contentType = QStringLiteral("public.mpeg-4"),
        .posterURL = detail.posterURL,
        .duration = detail.duration,
        .pixelWidth = detail.width,
        .pixelHeight = detail.height,
        .sourceID = detail.id,
        .canonicalURL = page.finalURL,
        .creator = detail.creator,
        .caption = detail.caption,
        .stats = detail.stats,
        .subtitle = detail.subtitle,
    };
}

ResolvedLinkPhotos ShortFormHostResolver::resolvePhotos(const WebUrl &url, const WebPageFetching &fetcher,
                                                        const CancellationToken &cancel) const
{
    const FetchedWebPage page = fetchPost(url, fetcher, cancel);
    const ParsedPhotoPost post = parsePhotoPost(page.html);
    // One header map covers all the images, whose hosts may differ, so the page's cookies are left
    // out here. The empty last argument says that no member of the set is a video.
    return ResolvedLinkPhotos(post.imageURLs, pageHeaders(), post.id, page.finalURL, post.creator, post.caption,
                              post.stats, post.audioURL, {});
}

// Only the item, its video object and a playable address are required; the fields filled in after
// that may stay empty without failing the post.
ShortFormHostResolver::ParsedVideoDetail ShortFormHostResolver::parseVideoDetail(const QString &html)
{
    const PageValue item = itemStruct(html);
    // A photo post is not a video: the dispatcher moves on, the pipeline asks for photos.
    if (item.has("imagePost"))
        throw LinkVideoError::unsupportedLink();
    const auto video = item.object("video");
    if (!video)
        throw parseFailed("video object missing");
    const auto media = playableURL(*video);
    if (!media)
        throw parseFailed("no playable url");

    ParsedVideoDetail detail;
    detail.mediaURL = *media;
    const QString rawID = item.string("id").value_or(video->string("id").value_or(QStringLiteral("video")));
    // The id ends up in the suggested file name, so one without any letter or digit, such as "--",
    // is replaced as a missing one is. With the id "7123" resolve suggests "video-7123".
    detail.id = hasLetterOrNumber(rawID) ? rawID : QStringLiteral("video");
    if (const auto cover = video->string("cover"))
        detail.posterURL = WebUrl::parse(*cover);
    detail.duration = number(video->member("duration"));
    // An empty optional compares less than any number, so a missing duration needs no check of its
    // own. Exactly 604800 seconds is still kept.
    if (detail.duration > kMaxDurationSeconds)
        detail.duration.reset();
    detail.width = pixels(video->member("width"));
    detail.height = pixels(video->member("height"));
    detail.creator = creator(item);
    detail.caption = item.string("desc");
    detail.stats = stats(item);
    detail.subtitle = subtitle(*video);
    return detail;
}

ShortFormHostResolver::ParsedPhotoPost ShortFormHostResolver::parsePhotoPost(const QString &html)
{
    const PageValue item = itemStruct(html);
    const auto imagePost = item.object("imagePost");
    if (!imagePost)
        throw LinkVideoError::unsupportedLink();
    const auto images = imagePost->objects("images");
    // An empty list is refused as well as an oversized one, so a returned post has between 1 and
    // 100 images.
    if (!images || images->isEmpty() || images->size() > kMaxPhotos)
        throw parseFailed("incomplete photo set");

    ParsedPhotoPost post;
    for (const PageValue &image : *images)
        post.imageURLs << imageURL(image);
    // The sound is optional: without music, a playUrl or an https address the photos are returned
    // without one.
    if (const auto music = item.object("music"))
        if (const auto playUrl = music->string("playUrl"))
            post.audioURL = httpsUrl(*playUrl);
    post.id = item.string("id").value_or(QStringLiteral("photos"));
    post.creator = creator(item);
    post.caption = item.string("desc");
    post.stats = stats(item);
    return post;
}

// Returns the first automatic WebVTT entry that has both an https address and a language. An entry
// lacking either is passed over and the search goes on, so a bad first entry does not hide a good
// second one.
std::optional<LinkSubtitle> ShortFormHostResolver::subtitle(const PageValue &video)
{
    for (const PageValue &info : video.objects("subtitleInfos").value_or(QList<PageValue>())) {
        // A missing field compares unequal to the text, so entries without a source or format are
        // skipped too.
        if (info.string("Source") != u"ASR" || info.string("Format") != u"webvtt")
            continue;
        const auto address = httpsUrl(info.string("Url").value_or(QString()));
        const auto language = info.string("LanguageCodeName");
        if (address && language)
            return LinkSubtitle{*address, languageTag(*language)};
    }
    return std::nullopt;
}

std::optional<LinkPostStats> ShortFormHostResolver::stats(const PageValue &item)
{
    // "statsV2" stands in only when "stats" is absent, not when it is malformed.
    const auto counts = item.member(item.has("stats") ? "stats" : "statsV2");
    if (!counts || !counts->isObject())
        return std::nullopt;
    // Each count is read on its own: numeric text such as "1200" is accepted, and an unusable
    // value leaves only its own field empty.
    return LinkPostStats::ifAnyCount({
        .likes = count(counts->member("diggCount")),
        .comments = count(counts->member("commentCount")),
        .views = count(counts->member("playCount")),
    });
}

} // namespace stashwick
