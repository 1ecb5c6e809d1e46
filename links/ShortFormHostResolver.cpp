#include "links/ShortFormHostResolver.h"

#include "links/InstagramReelResolver.h"
#include "links/PageJson.h"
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
constexpr qsizetype kMaxPhotos = 100;

LinkVideoError parseFailed(const char *reason)
{
    return LinkVideoError::parseFailed(QString::fromLatin1(reason));
}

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

std::optional<QByteArray> documentAfter(const QString &html, const QString &marker)
{
    const qsizetype at = html.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const qsizetype open = html.indexOf(u'>', at + marker.size());
    if (open < 0)
        return std::nullopt;
    const qsizetype close = html.indexOf(QStringLiteral("</script>"), open + 1);
    if (close < 0)
        return std::nullopt;
    return QStringView(html).mid(open + 1, close - open - 1).trimmed().toUtf8();
}

bool hasLetterOrNumber(const QString &text)
{
    const QList<uint> scalars = text.toUcs4();
    return std::any_of(scalars.begin(), scalars.end(), [](uint c) { return QChar::isLetterOrNumber(char32_t(c)); });
}

// The BCP 47 tag of a locale identifier such as "eng-US" (which gives "en-US").
QString languageTag(const QString &identifier)
{
    const QByteArray id = identifier.toUtf8();
    char canonical[ULOC_FULLNAME_CAPACITY];
    char tag[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    uloc_canonicalize(id.constData(), canonical, sizeof canonical, &status);
    uloc_toLanguageTag(canonical, tag, sizeof tag, false, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return identifier;
    return QString::fromUtf8(tag);
}

std::optional<std::int64_t> pixels(const QJsonValue &value)
{
    const auto n = ShortFormHostResolver::number(value);
    if (!n || std::trunc(*n) > kMaxPixels)
        return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(*n));
}

std::optional<std::int64_t> count(const QJsonValue &value)
{
    const auto n = ShortFormHostResolver::number(value);
    // 2^63 itself does not fit.
    if (!n || std::trunc(*n) >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(*n));
}

std::optional<QString> creator(const QJsonObject &item)
{
    const auto author = PageJson::object(item, QStringLiteral("author"));
    return author ? PageJson::string(*author, QStringLiteral("uniqueId")) : std::nullopt;
}

std::optional<WebUrl> firstHttpsOf(const std::optional<QStringList> &texts)
{
    for (const QString &text : texts.value_or(QStringList()))
        if (auto address = ShortFormHostResolver::httpsURL(text))
            return address;
    return std::nullopt;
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
    return ResolvedLinkPhotos(post.imageURLs, pageHeaders(), post.id, page.finalURL, post.creator, post.caption,
                              post.stats, post.audioURL, {});
}

std::optional<QByteArray> ShortFormHostResolver::rehydrationJSON(const QString &html)
{
    return documentAfter(html, QStringLiteral("__UNIVERSAL_DATA_FOR_REHYDRATION__"));
}

std::optional<QByteArray> ShortFormHostResolver::scriptJSON(const QString &html, const QString &id)
{
    return documentAfter(html, QStringLiteral("id=\"") + id + u'"');
}

QJsonObject ShortFormHostResolver::itemStruct(const QString &html)
{
    const auto rehydration = rehydrationJSON(html);
    const auto apiData = scriptJSON(html, QStringLiteral("api-data"));
    if (!rehydration && !apiData)
        throw parseFailed("rehydration script not found");
    const auto rehydrationObject = rehydration ? PageJson::parseObject(*rehydration) : std::nullopt;
    const auto scope =
        rehydrationObject ? PageJson::object(*rehydrationObject, QStringLiteral("__DEFAULT_SCOPE__")) : std::nullopt;
    const auto apiObject = apiData ? PageJson::parseObject(*apiData) : std::nullopt;
    if (!scope && !apiObject)
        throw parseFailed("scope missing");

    std::optional<QJsonObject> detail;
    if (scope)
        detail = PageJson::object(*scope, QStringLiteral("webapp.reflow.video.detail"));
    if (!detail && scope)
        detail = PageJson::object(*scope, QStringLiteral("webapp.video-detail"));
    if (!detail && apiObject)
        detail = PageJson::object(*apiObject, QStringLiteral("videoDetail"));
    if (!detail)
        throw parseFailed("video detail missing");

    const auto status = PageJson::integer(*detail, QStringLiteral("statusCode"));
    if (status && *status != 0)
        throw LinkVideoError::videoUnavailable();
    const auto itemInfo = PageJson::object(*detail, QStringLiteral("itemInfo"));
    const auto item = itemInfo ? PageJson::object(*itemInfo, QStringLiteral("itemStruct")) : std::nullopt;
    if (!item)
        throw parseFailed("itemStruct missing");
    return *item;
}

ShortFormHostResolver::ParsedVideoDetail ShortFormHostResolver::parseVideoDetail(const QString &html)
{
    const QJsonObject item = itemStruct(html);
    // A photo post is not a video: the dispatcher moves on, the pipeline asks for photos.
    if (item.contains(QStringLiteral("imagePost")))
        throw LinkVideoError::unsupportedLink();
    const auto video = PageJson::object(item, QStringLiteral("video"));
    if (!video)
        throw parseFailed("video object missing");
    const auto media = playableURL(*video);
    if (!media)
        throw parseFailed("no playable url");

    ParsedVideoDetail detail;
    detail.mediaURL = *media;
    const QString rawID =
        PageJson::string(item, QStringLiteral("id"))
            .value_or(PageJson::string(*video, QStringLiteral("id")).value_or(QStringLiteral("video")));
    detail.id = hasLetterOrNumber(rawID) ? rawID : QStringLiteral("video");
    if (const auto cover = PageJson::string(*video, QStringLiteral("cover")))
        detail.posterURL = WebUrl::parse(*cover);
    detail.duration = number(video->value(QStringLiteral("duration")));
    if (detail.duration > kMaxDurationSeconds)
        detail.duration.reset();
    detail.width = pixels(video->value(QStringLiteral("width")));
    detail.height = pixels(video->value(QStringLiteral("height")));
    detail.creator = creator(item);
    detail.caption = PageJson::string(item, QStringLiteral("desc"));
    detail.stats = stats(item);
    detail.subtitle = subtitle(*video);
    return detail;
}

ShortFormHostResolver::ParsedPhotoPost ShortFormHostResolver::parsePhotoPost(const QString &html)
{
    const QJsonObject item = itemStruct(html);
    const auto imagePost = PageJson::object(item, QStringLiteral("imagePost"));
    if (!imagePost)
        throw LinkVideoError::unsupportedLink();
    const auto images = PageJson::objects(*imagePost, QStringLiteral("images"));
    if (!images || images->isEmpty() || images->size() > kMaxPhotos)
        throw parseFailed("incomplete photo set");

    ParsedPhotoPost post;
    for (const QJsonObject &image : *images)
        post.imageURLs << imageURL(image);
    if (const auto music = PageJson::object(item, QStringLiteral("music")))
        if (const auto playUrl = PageJson::string(*music, QStringLiteral("playUrl")))
            post.audioURL = httpsURL(*playUrl);
    post.id = PageJson::string(item, QStringLiteral("id")).value_or(QStringLiteral("photos"));
    post.creator = creator(item);
    post.caption = PageJson::string(item, QStringLiteral("desc"));
    post.stats = stats(item);
    return post;
}

std::optional<WebUrl> ShortFormHostResolver::playableURL(const QJsonObject &video)
{
    for (const char16_t *key : {u"playAddr", u"downloadAddr"})
        if (const auto text = PageJson::string(video, QString::fromUtf16(key)))
            if (auto address = httpsURL(*text))
                return address;
    for (const QJsonObject &rate :
         PageJson::objects(video, QStringLiteral("bitrateInfo")).value_or(QList<QJsonObject>())) {
        const auto playAddr = PageJson::object(rate, QStringLiteral("PlayAddr"));
        if (!playAddr)
            continue;
        if (auto address = firstHttpsOf(PageJson::strings(*playAddr, QStringLiteral("UrlList"))))
            return address;
    }
    return std::nullopt;
}

WebUrl ShortFormHostResolver::imageURL(const QJsonObject &image)
{
    // "imageURL" decides alone whenever it is present, whatever its value.
    const QJsonValue candidate = image.contains(QStringLiteral("imageURL"))
                                     ? image.value(QStringLiteral("imageURL"))
                                     : image.value(QStringLiteral("displayImage"));
    const auto object = PageJson::object(candidate);
    const auto address = object ? firstHttpsOf(PageJson::strings(*object, QStringLiteral("urlList"))) : std::nullopt;
    if (!address)
        throw parseFailed("incomplete photo set");
    return *address;
}

std::optional<WebUrl> ShortFormHostResolver::httpsURL(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    auto address = WebUrl::parse(text);
    if (!address || address->scheme().toLower() != u"https")
        return std::nullopt;
    return address;
}

std::optional<LinkSubtitle> ShortFormHostResolver::subtitle(const QJsonObject &video)
{
    for (const QJsonObject &info :
         PageJson::objects(video, QStringLiteral("subtitleInfos")).value_or(QList<QJsonObject>())) {
        if (PageJson::string(info, QStringLiteral("Source")) != u"ASR" ||
            PageJson::string(info, QStringLiteral("Format")) != u"webvtt")
            continue;
        const auto address = httpsURL(PageJson::string(info, QStringLiteral("Url")).value_or(QString()));
        const auto language = PageJson::string(info, QStringLiteral("LanguageCodeName"));
        if (address && language)
            return LinkSubtitle{*address, languageTag(*language)};
    }
    return std::nullopt;
}

std::optional<double> ShortFormHostResolver::number(const QJsonValue &value)
{
    std::optional<double> result;
    if (value.isDouble()) {
        result = value.toDouble();
    } else if (value.isString()) {
        const QByteArray text = value.toString().toUtf8();
        double parsed = 0;
        const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), parsed);
        if (error == std::errc() && end == text.constData() + text.size() && !text.isEmpty())
            result = parsed;
    }
    if (!result || !std::isfinite(*result) || *result < 0)
        return std::nullopt;
    return result;
}

std::optional<LinkPostStats> ShortFormHostResolver::stats(const QJsonObject &item)
{
    // "statsV2" stands in only when "stats" is absent, not when it is malformed.
    const QJsonValue counts = item.contains(QStringLiteral("stats")) ? item.value(QStringLiteral("stats"))
                                                                     : item.value(QStringLiteral("statsV2"));
    const auto object = PageJson::object(counts);
    if (!object)
        return std::nullopt;
    return LinkPostStats::ifAnyCount({
        .likes = count(object->value(QStringLiteral("diggCount"))),
        .comments = count(object->value(QStringLiteral("commentCount"))),
        .views = count(object->value(QStringLiteral("playCount"))),
    });
}

} // namespace stashwick
