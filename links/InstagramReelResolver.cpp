#include "links/InstagramReelResolver.h"

#include "links/MobileBrowser.h"
#include "links/PageJson.h"
#include "links/PageScraping.h"
#include "links/ScriptData.h"
#include "net/LinkVideoError.h"
#include "web/ServiceHosts.h"

namespace stashwick {
namespace {

const QString kVideoUrlPattern = QStringLiteral(R"re("video_url":"([^"]+)")re");
const QString kContextJsonPattern = QStringLiteral(R"re("contextJSON":"((?:[^"\\]++|\\.)*+)")re");

QString siteRoot()
{
    return ServiceHosts::siteRoot(ServiceHosts::kInstagramWww);
}

// Only "https" addresses are taken from a page.
std::optional<WebUrl> httpsAddress(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    auto address = WebUrl::parse(unescapedAmpersands(*text));
    if (!address || address->scheme().toLower() != u"https")
        return std::nullopt;
    return address;
}

std::optional<WebUrl> metaVideo(const QString &html)
{
    // A secure-address tag that is present decides alone, even when it is refused.
    if (const auto secure = metaContent(QStringLiteral("og:video:secure_url"), html))
        return httpsAddress(secure);
    return httpsAddress(metaContent(QStringLiteral("og:video"), html));
}

std::optional<WebUrl> escapedVideoUrl(const QString &html)
{
    const auto capture = firstCaptureFrom(QStringLiteral(R"("video_url":")"), kVideoUrlPattern, html);
    if (!capture)
        return std::nullopt;
    const auto decoded = PageJson::decodedStringBody(*capture);
    return httpsAddress(decoded ? *decoded : QString(*capture).replace(QStringLiteral("\\/"), QStringLiteral("/")));
}

std::optional<WebUrl> embeddedImage(const QString &html)
{
    // Read tag by tag: a pattern scanning for the class and then the source backtracked over
    // every unclosed <img> of a hostile page.
    return httpsAddress(attributeOfTagWith(QStringLiteral("img"), QStringLiteral("class"),
                                           QStringLiteral("EmbeddedMediaImage"), QStringLiteral("src"), html));
}

std::optional<QString> caption(const QJsonObject &media)
{
    const auto captions = PageJson::object(media, QStringLiteral("edge_media_to_caption"));
    const auto edges = captions ? PageJson::objects(*captions, QStringLiteral("edges")) : std::nullopt;
    if (!edges || edges->isEmpty())
        return std::nullopt;
    const auto node = PageJson::object(edges->first(), QStringLiteral("node"));
    return node ? PageJson::string(*node, QStringLiteral("text")) : std::nullopt;
}

// A count of 0 likes stands for a hidden count.
std::optional<LinkPostStats> stats(std::optional<std::int64_t> likes, std::optional<std::int64_t> comments,
                                   std::optional<std::int64_t> views)
{
    if (likes == 0)
        likes.reset();
    return LinkPostStats::ifAnyCount({.likes = likes, .comments = comments, .views = views});
}

std::optional<LinkPostStats> stats(const QJsonObject &media)
{
    return stats(InstagramReelResolver::count(media.value(QStringLiteral("edge_liked_by"))),
                 InstagramReelResolver::count(media.value(QStringLiteral("edge_media_to_comment"))),
                 PageJson::integer(media, QStringLiteral("video_view_count")));
}

// The post's media record on the post's own page. Logged-out post and reel pages carry no
// video address of their own, only the record that their scripts start from, inside a
// prefetched-stream entry.
std::optional<QJsonObject> pageMediaItem(const QString &html)
{
    return ScriptData::firstObjectAt(html, u"result.data.xdt_api__v1__media__shortcode__web_info.items.0",
                                     u"RelayPrefetchedStreamCache");
}

std::optional<WebUrl> itemVideo(const QJsonObject &item)
{
    return httpsAddress(PageJson::string(PageJson::at(item, u"video_versions.0.url")));
}

// The item that shows the video: the post itself, or a carousel's first item with one.
std::optional<QJsonObject> videoItem(const QJsonObject &post)
{
    QList<QJsonObject> items{post};
    items << PageJson::objects(post, QStringLiteral("carousel_media")).value_or(QList<QJsonObject>());
    for (const QJsonObject &item : items)
        if (itemVideo(item))
            return item;
    return std::nullopt;
}

// Reels whose record gives no duration still carry it in their DASH manifest.
std::optional<double> itemDuration(const QJsonObject &item)
{
    if (const auto seconds = PageJson::number(item, QStringLiteral("video_duration")))
        return seconds;
    const auto manifest = PageJson::string(item, QStringLiteral("video_dash_manifest"));
    return manifest ? manifestSeconds(*manifest) : std::nullopt;
}

LinkPostDetails itemDetails(const QJsonObject &post)
{
    const QJsonObject shown = videoItem(post).value_or(post);
    LinkPostDetails details;
    details.stats = stats(PageJson::integer(post, QStringLiteral("like_count")),
                          PageJson::integer(post, QStringLiteral("comment_count")), std::nullopt);
    details.posterURL = httpsAddress(PageJson::string(PageJson::at(shown, u"image_versions2.candidates.0.url")));
    details.creator = PageJson::string(PageJson::at(post, u"user.username"));
    details.caption = PageJson::string(PageJson::at(post, u"caption.text"));
    details.duration = itemDuration(shown);
    details.pixelWidth = PageJson::integer(shown, QStringLiteral("original_width"));
    details.pixelHeight = PageJson::integer(shown, QStringLiteral("original_height"));
    return details;
}

} // namespace

HeaderMap InstagramReelResolver::mobileHeaders(const QString &referer)
{
    return {
        {QStringLiteral("User-Agent"), MobileBrowser::safari17UserAgent()},
        {QStringLiteral("Accept"), QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8")},
        {QStringLiteral("Accept-Language"), QStringLiteral("en-US,en;q=0.9")},
        {QStringLiteral("Referer"), referer},
    };
}

bool InstagramReelResolver::matches(const QString &host) const
{
    return ServiceHosts::isDomainOrSubdomain(host, ServiceHosts::kInstagramDomain);
}

ResolvedLinkVideo InstagramReelResolver::resolve(const WebUrl &url, const WebPageFetching &fetcher,
                                                 const CancellationToken &cancel) const
{
    const HeaderMap headers = mobileHeaders(siteRoot());
    for (const WebUrl &candidate : pageURLs(url)) {
        FetchedWebPage page;
        try {
            page = fetcher.fetch(candidate, headers, cancel);
        } catch (const LinkVideoError &) {
            continue;
        }
        const auto media = videoURL(page.html);
        if (!media)
            continue;
        HeaderMap downloadHeaders = headers;
        if (const std::optional<QString> cookies = page.cookies.cookieHeader(*media))
            downloadHeaders.insert(QStringLiteral("Cookie"), *cookies);
        const LinkPostDetails details = postDetails(page.html).value_or(LinkPostDetails());
        return ResolvedLinkVideo{
            .mediaURL = *media,
            .httpHeaders = downloadHeaders,
            .suggestedFilename =
                safeVideoFilename(QStringLiteral("reel-") + shortcode(url).value_or(QStringLiteral("video"))),
            .contentType = QStringLiteral("public.mpeg-4"),
            .posterURL = details.posterURL,
            .duration = details.duration,
            .pixelWidth = details.pixelWidth,
            .pixelHeight = details.pixelHeight,
            .creator = details.creator,
            .caption = details.caption,
            .stats = details.stats,
        };
    }
    throw LinkVideoError::unsupportedLink();
}

std::optional<LinkPostDetails> InstagramReelResolver::details(const WebUrl &url, const WebPageFetching &fetcher,
                                                              const CancellationToken &cancel) const
{
    if (!shortcode(url))
        return std::nullopt;
    // Logged-out visitors are refused most embed pages; the post's own page then still
    // names its creator and caption.
    const HeaderMap headers = mobileHeaders(siteRoot());
    for (const WebUrl &candidate : pageURLs(url)) {
        try {
            if (auto details = postDetails(fetcher.fetch(candidate, headers, cancel).html))
                return details;
        } catch (const LinkVideoError &) {
            continue;
        } catch (const CancelledError &) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QString> InstagramReelResolver::shortcode(const WebUrl &url)
{
    const QStringList pieces = url.decodedPath().split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString &kind = pieces[i];
        if (kind != u"reel" && kind != u"reels" && kind != u"p" && kind != u"tv")
            continue;
        // Only the first kind piece counts; "reels/audio/<id>" is an audio page.
        if (i + 1 >= pieces.size() || (kind == u"reels" && pieces[i + 1] == u"audio"))
            return std::nullopt;
        return pieces[i + 1];
    }
    return std::nullopt;
}

QList<WebUrl> InstagramReelResolver::pageURLs(const WebUrl &url)
{
    QList<WebUrl> pages;
    if (const auto code = shortcode(url))
        if (auto embed =
                WebUrl::parse(siteRoot() + QStringLiteral("reel/") + *code + QStringLiteral("/embed/captioned/")))
            pages << *embed;
    WebUrl own = url;
    own.setQuery(std::nullopt);
    own.setFragment(std::nullopt);
    pages << own;
    return pages;
}

std::optional<WebUrl> InstagramReelResolver::videoURL(const QString &html)
{
    if (auto media = metaVideo(html))
        return media;
    if (auto media = escapedVideoUrl(html))
        return media;
    if (auto media = httpsAddress(tagAttribute(QStringLiteral("video"), QStringLiteral("src"), html)))
        return media;
    if (const auto record = shortcodeMedia(html))
        if (auto media = httpsAddress(PageJson::string(*record, QStringLiteral("video_url"))))
            return media;
    const auto item = pageMediaItem(html);
    const auto shown = item ? videoItem(*item) : std::nullopt;
    return shown ? itemVideo(*shown) : std::nullopt;
}

std::optional<QJsonObject> InstagramReelResolver::shortcodeMedia(const QString &html)
{
    const auto capture = firstCaptureFrom(QStringLiteral(R"("contextJSON":")"), kContextJsonPattern, html);
    const auto document = capture ? PageJson::decodedStringBody(*capture) : std::nullopt;
    const auto context = document ? PageJson::parseObject(document->toUtf8()) : std::nullopt;
    const auto data = context ? PageJson::object(*context, QStringLiteral("gql_data")) : std::nullopt;
    return data ? PageJson::object(*data, QStringLiteral("shortcode_media")) : std::nullopt;
}

std::optional<std::int64_t> InstagramReelResolver::count(const QJsonValue &value)
{
    const auto object = PageJson::object(value);
    return object ? PageJson::integer(*object, QStringLiteral("count")) : std::nullopt;
}

std::optional<LinkPostDetails> InstagramReelResolver::postDetails(const QString &html)
{
    const auto media = shortcodeMedia(html);
    if (!media) {
        if (const auto image = embeddedImage(html)) {
            LinkPostDetails details;
            details.posterURL = image;
            return details;
        }
        if (const auto item = pageMediaItem(html))
            return itemDetails(*item);
        return std::nullopt;
    }
    LinkPostDetails details;
    details.stats = stats(*media);
    details.posterURL = httpsAddress(PageJson::string(*media, QStringLiteral("display_url")));
    if (!details.posterURL)
        details.posterURL = embeddedImage(html);
    if (const auto owner = PageJson::object(*media, QStringLiteral("owner")))
        details.creator = PageJson::string(*owner, QStringLiteral("username"));
    details.caption = caption(*media);
    details.duration = PageJson::number(*media, QStringLiteral("video_duration"));
    if (const auto dimensions = PageJson::object(*media, QStringLiteral("dimensions"))) {
        details.pixelWidth = PageJson::integer(*dimensions, QStringLiteral("width"));
        details.pixelHeight = PageJson::integer(*dimensions, QStringLiteral("height"));
    }
    return details;
}

} // namespace stashwick
