#include "links/InstagramReelPage.h"

#include "links/PageData.h"
#include "links/PageScraping.h"
#include "links/PageTags.h"
#include "net/LinkVideoError.h"
#include "web/PublicWebUrl.h"

namespace stashwick {
namespace {

// Undoing "&amp;" shortens a text at most fivefold: a longer one can never become an address
// the program asks for.
constexpr qsizetype kMaxEscapedLength = 5 * PublicWebUrl::kMaxLength;

// Only "https" addresses are taken from a page. A text too long to be one is refused before
// it is copied.
std::optional<WebUrl> httpsAddress(std::optional<QStringView> text)
{
    if (!text || text->size() > kMaxEscapedLength)
        return std::nullopt;
    return httpsUrl(unescapedAmpersands(text->toString()));
}

// For a video's text too long to become any address the program asks for: an "https" one is
// an address too long to fetch; any other names no video.
std::nullopt_t tooLongVideo(QStringView text)
{
    if (text.startsWith(u"https:", Qt::CaseInsensitive))
        throw LinkVideoError::addressTooLong();
    return std::nullopt;
}

// The same for the video's address, which fails with LinkVideoError::addressTooLong when it
// is too long to fetch.
std::optional<WebUrl> videoAddress(std::optional<QStringView> text)
{
    if (!text)
        return std::nullopt;
    if (text->size() > kMaxEscapedLength)
        return tooLongVideo(*text);
    return httpsVideoUrl(unescapedAmpersands(text->toString()));
}

std::optional<WebUrl> metaVideo(const PageTags &tags)
{
    // A secure-address tag that is present decides alone, even when it is refused.
    if (const auto secure = tags.metaContent(u"og:video:secure_url"))
        return videoAddress(secure);
    return videoAddress(tags.metaContent(u"og:video"));
}

// The first "video_url" string written in the page, its escapes undone; a text that is no
// JSON string body has only its escaped slashes undone.
std::optional<WebUrl> escapedVideoUrl(const QString &html)
{
    const auto text = PageData::stringAfter(html, u"video_url", PageData::StringEnd::NextQuote);
    // A JSON escape ("\u0026") is at most six characters for one: a longer text is too long
    // before it is decoded.
    if (!text)
        return std::nullopt;
    if (text->size() > 6 * kMaxEscapedLength)
        return tooLongVideo(*text);
    const auto decoded = PageData::decodedStringBody(*text);
    return videoAddress(decoded ? *decoded : QString(*text).replace(QStringLiteral("\\/"), QStringLiteral("/")));
}

std::optional<std::int64_t> count(const std::optional<PageValue> &value)
{
    return value ? value->integer("count") : std::nullopt;
}

std::optional<QString> caption(const PageValue &media)
{
    const auto captions = media.object("edge_media_to_caption");
    const auto edges = captions ? captions->objects("edges") : std::nullopt;
    if (!edges || edges->isEmpty())
        return std::nullopt;
    const auto node = edges->first().object("node");
    return node ? node->string("text") : std::nullopt;
}

// A count of 0 likes stands for a hidden count.
std::optional<std::int64_t> shownLikes(std::optional<std::int64_t> likes)
{
    return likes == 0 ? std::nullopt : likes;
}

std::optional<WebUrl> itemVideo(const PageValue &item)
{
    const auto url = item.at("video_versions.0.url");
    return videoAddress(url ? url->asString() : std::nullopt);
}

// The item that shows the video: the post itself, or a carousel's first item with one.
std::optional<PageValue> videoItem(const PageValue &post)
{
    QList<PageValue> items{post};
    items << post.objects("carousel_media").value_or(QList<PageValue>());
    for (const PageValue &item : items)
        if (itemVideo(item))
            return item;
    return std::nullopt;
}

// Reels whose record gives no duration still carry it in their DASH manifest.
std::optional<double> itemDuration(const PageValue &item)
{
    if (const auto seconds = item.number("video_duration"))
        return seconds;
    const auto manifest = item.string("video_dash_manifest");
    return manifest ? manifestSeconds(*manifest) : std::nullopt;
}

std::optional<QString> stringAt(const PageValue &value, std::string_view path)
{
    const auto found = value.at(path);
    return found ? found->asString() : std::nullopt;
}

LinkPostDetails itemDetails(const PageValue &post)
{
    const PageValue shown = videoItem(post).value_or(post);
    LinkPostDetails details;
    details.stats = LinkPostStats::ifAnyCount({
        .likes = shownLikes(post.integer("like_count")),
        .comments = post.integer("comment_count"),
        .views = std::nullopt,
    });
    details.posterURL = httpsAddress(stringAt(shown, "image_versions2.candidates.0.url"));
    details.creator = stringAt(post, "user.username");
    details.caption = stringAt(post, "caption.text");
    details.duration = itemDuration(shown);
    details.pixelWidth = shown.integer("original_width");
    details.pixelHeight = shown.integer("original_height");
    return details;
}

LinkPostDetails mediaDetails(const PageValue &media)
{
    LinkPostDetails details;
    details.stats = LinkPostStats::ifAnyCount({
        .likes = shownLikes(count(media.member("edge_liked_by"))),
        .comments = count(media.member("edge_media_to_comment")),
        .views = media.integer("video_view_count"),
    });
    details.posterURL = httpsAddress(media.string("display_url"));
    if (const auto owner = media.object("owner"))
        details.creator = owner->string("username");
    details.caption = caption(media);
    details.duration = media.number("video_duration");
    if (const auto dimensions = media.object("dimensions")) {
        details.pixelWidth = dimensions->integer("width");
        details.pixelHeight = dimensions->integer("height");
    }
    return details;
}

} // namespace

std::optional<WebUrl> InstagramReelPage::videoURL() const
{
    if (auto media = metaVideo(tags()))
        return media;
    if (auto media = escapedVideoUrl(m_html))
        return media;
    if (auto media = videoAddress(tags().attribute(u"video", u"src")))
        return media;
    if (const auto &record = contextMedia())
        if (auto media = videoAddress(record->string("video_url")))
            return media;
    const auto &item = pageItem();
    const auto shown = item ? videoItem(*item) : std::nullopt;
    return shown ? itemVideo(*shown) : std::nullopt;
}

std::optional<LinkPostDetails> InstagramReelPage::details() const
{
    const auto &media = contextMedia();
    if (!media) {
        if (const auto &image = embeddedImage()) {
            LinkPostDetails details;
            details.posterURL = image;
            return details;
        }
        if (const auto &item = pageItem())
            return itemDetails(*item);
        return std::nullopt;
    }
    LinkPostDetails details = mediaDetails(*media);
    if (!details.posterURL)
        details.posterURL = embeddedImage();
    return details;
}

// The embed page's media record: a document written as the JSON string "contextJSON".
const std::optional<PageValue> &InstagramReelPage::contextMedia() const
{
    return m_contextMedia.get([this]() -> std::optional<PageValue> {
        const auto text = PageData::stringAfter(m_html, u"contextJSON", PageData::StringEnd::ClosingQuote);
        const auto document = text ? PageData::decodedStringBody(*text) : std::nullopt;
        const auto context = document ? PageValue::parse(*document) : std::nullopt;
        const auto data = context ? context->object("gql_data") : std::nullopt;
        return data ? data->object("shortcode_media") : std::nullopt;
    });
}

// The post's media record on the post's own page. Logged-out post and reel pages carry no
// video address of their own, only the record that their scripts start from, inside a
// prefetched-stream entry.
const std::optional<PageValue> &InstagramReelPage::pageItem() const
{
    return m_pageItem.get([this] {
        return PageValue::firstObjectAt(PageData::scriptsOfType(m_html, u"application/json"),
                                        "result.data.xdt_api__v1__media__shortcode__web_info.items.0",
                                        "RelayPrefetchedStreamCache");
    });
}

const PageTags &InstagramReelPage::tags() const
{
    return *m_tags.get([this] { return PageTags::ofResolverPage(m_html); });
}

const std::optional<WebUrl> &InstagramReelPage::embeddedImage() const
{
    // Read tag by tag: a pattern scanning for the class and then the source backtracked over
    // every unclosed <img> of a hostile page.
    return m_embeddedImage.get(
        [this] { return httpsAddress(tags().attributeOfTagWith(u"img", u"class", u"EmbeddedMediaImage", u"src")); });
}

} // namespace stashwick
