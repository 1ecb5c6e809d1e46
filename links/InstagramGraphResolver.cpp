/*
 * Turns an Instagram link into a playable video address and the post's details with two HTTP
 * exchanges. The link gives a shortcode, which gives both the media id and the reel page's
 * address. The page must be fetched first, because the query needs its token and cookies. The
 * query's reply comes in one of two JSON shapes, and each has its own functions for the address
 * and the details. State passes along as return values, so a resolve leaves nothing behind for the
 * next one, and failures are thrown as LinkVideoError.
 */
#include "links/InstagramGraphResolver.h"

#include "links/InstagramReelResolver.h"
#include "links/MobileBrowser.h"
#include "links/PageJson.h"
#include "links/PageScraping.h"
#include "net/BoundedFetch.h"
#include "net/HttpCookieJar.h"
#include "net/LinkVideoError.h"
#include "web/ServiceHosts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <limits>

namespace stashwick {
namespace {

// Fixed values of the photo service's public web client: the service's, sent as it sends them.
namespace WebClient {
const QString kQueryDocumentId = QStringLiteral("27130156389949648");
const QString kQueryName = QStringLiteral("PolarisLoggedOutDesktopWWWPostRootContentQuery");
const QString kCallerClass = QStringLiteral("RelayModern");
const QString kApplicationId = QStringLiteral("936619743392459");
const QString kServerTimestamps = QStringLiteral("true");
} // namespace WebClient

const QStringView kShortcodeAlphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// Captures the characters between the quotes after "token": as the page's token; an empty token
// does not match.
const QString kPageTokenPattern = QStringLiteral(R"re("LSD",\[\],\{"token":"([^"]+)")re");

QString webOrigin()
{
    return QStringLiteral("https://") + ServiceHosts::kInstagramWww.toString();
}

LinkVideoError parseFailed(const char *reason)
{
    return LinkVideoError::parseFailed(QString::fromLatin1(reason));
}

WebUrl queryAddress()
{
    // The parse result is used unchecked, so the host constant and the path must always form a
    // valid address.
    return *WebUrl::parse(webOrigin() + QStringLiteral("/api/graphql"));
}

// What the reel page leaves for the query: the cookies that a jar which took the page's
// "Set-Cookie" fields sends to the query's address, and the "csrftoken" among them.
struct Cookies {
    QString csrfToken;
    std::optional<QString> line;
};

Cookies cookiesFor(const HttpReply &page)
{
    QList<QString> fields;
    // A page may set several cookies in separate fields, so all of them are gathered, whatever the
    // case of the field name.
    for (const auto &[field, value] : page.headers)
        if (field.compare(QStringLiteral("Set-Cookie"), Qt::CaseInsensitive) == 0)
            fields << value;
    HttpCookieJar jar;
    // The jar is filled for the address the page reply names but asked for the query's address, so
    // only cookies that apply there are sent. Without a "csrftoken" cookie the token is an empty
    // string, not an error.
    jar.takeFromResponse(page.url, fields);
    const WebUrl query = queryAddress();
    return {jar.sentValue(query, QStringLiteral("csrftoken")).value_or(QString()), jar.cookieHeader(query)};
}

QByteArray formBody(const QList<QPair<QString, QString>> &fields)
{
    QByteArrayList pairs;
    // Names and values are encoded before they are joined, so an "&" or "=" inside a value cannot
    // be read as a separator. A space becomes %20, not a plus sign: the field "lsd" with the value
    // "a b" gives lsd=a%20b.
    for (const auto &[name, value] : fields)
        pairs << QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    return pairs.join('&');
}

std::optional<QJsonObject> replyObject(QByteArray body)
{
    // The service may put an endless loop before its JSON so that the reply is useless when loaded
    // as a script. The text is not JSON until that prefix is gone: nine characters with the space
    // after "for", eight without it. A body with neither prefix is parsed as it stands.
    if (body.startsWith("for (;;);"))
        body.remove(0, 9);
    else if (body.startsWith("for(;;);"))
        body.remove(0, 8);
    return PageJson::parseObject(body);
}

std::optional<QJsonObject> mediaOf(const QJsonObject &reply)
{
    const auto data = PageJson::object(reply, QStringLiteral("data"));
    // Each step runs only if the one before found an object, so a gap at any level gives nothing
    // and the caller goes on to the other reply shape.
    const auto polaris = data ? PageJson::object(*data, QStringLiteral("xig_polaris_media")) : std::nullopt;
    return polaris ? PageJson::object(*polaris, QStringLiteral("if_not_gated_logged_out")) : std::nullopt;
}

// The address when it parses and its scheme is exactly "https".
std::optional<WebUrl> strictHttps(const std::optional<QString> &text)
{
    auto address = text ? WebUrl::parse(*text) : std::nullopt;
    // A plain "http" address counts as no address. For a poster that only leaves the field empty;
    // for the video the callers throw parseFailed.
    if (!address || address->scheme() != u"https")
        return std::nullopt;
    return address;
}

// Real replies to the post query carry the post in its web-graph shape instead.
std::optional<QJsonObject> shortcodeMediaOf(const QJsonObject &reply)
{
    return PageJson::object(PageJson::at(reply, u"data.xdt_shortcode_media"));
}

// The node that shows the video: the post itself, or a carousel's first child with one.
std::optional<QJsonObject> videoNode(const QJsonObject &media)
{
    // The post's own video wins over its children, so a single video never reaches the carousel
    // loop.
    if (PageJson::string(media, QStringLiteral("video_url")))
        return media;
    // A post without a carousel gives an empty array and the loop does not run. In a carousel of a
    // photo, a video and another video, the second child is returned and the third is ignored.
    for (const QJsonValue &edge : PageJson::at(media, u"edge_sidecar_to_children.edges").toArray()) {
        const auto node = PageJson::object(PageJson::at(edge, u"node"));
        if (node && PageJson::string(*node, QStringLiteral("video_url")))
            return node;
    }
    return std::nullopt;
}

WebUrl polarisVideoAddress(const QJsonObject &media)
{
    const auto versions = PageJson::objects(media, QStringLiteral("video_versions"));
    // No versions at all means that the post is not a video. A version whose address is missing or
    // not https is a reply that could not be read, and gets a different error below.
    if (!versions || versions->isEmpty())
        throw LinkVideoError::notAVideo();
    // Only the first version counts.
    const auto address = strictHttps(PageJson::string(versions->first(), QStringLiteral("url")));
    if (!address)
        throw parseFailed("no video url in graphql reply");
    return *address;
}

WebUrl shortcodeMediaVideoAddress(const QJsonObject &media)
{
    const auto node = videoNode(media);
    // As in the app shape, a post with no video anywhere is notAVideo, while a video with an
    // unusable address is parseFailed.
    if (!node)
        throw LinkVideoError::notAVideo();
    const auto address = strictHttps(PageJson::string(*node, QStringLiteral("video_url")));
    if (!address)
        throw parseFailed("no video url in graphql reply");
    return *address;
}

WebUrl videoAddress(const std::optional<QJsonObject> &reply)
{
    // The three outcomes are kept apart by the error. A body that is not JSON or has no "data"
    // object is parseFailed; a "data" object with neither media shape is videoUnavailable, at the
    // end. This check also lets the code below dereference the reply.
    if (!reply || !PageJson::object(*reply, QStringLiteral("data")))
        throw parseFailed("undecodable graphql reply");
    // The app shape is tried first. resolvedVideo picks the details in the same order, so the
    // address and the details come from the same object; change both together.
    if (const auto media = mediaOf(*reply))
        return polarisVideoAddress(*media);
    if (const auto media = shortcodeMediaOf(*reply))
        return shortcodeMediaVideoAddress(*media);
    throw LinkVideoError::videoUnavailable();
}

std::optional<WebUrl> poster(const QJsonObject &media)
{
    const auto images = PageJson::object(media, QStringLiteral("image_versions2"));
    // Indexing an empty array gives an undefined value, not a crash, so a post without candidates
    // simply has no poster. Only the first candidate is considered.
    const QJsonValue first = images ? images->value(QStringLiteral("candidates")).toArray().at(0) : QJsonValue();
    const auto candidate = PageJson::object(first);
    return candidate ? strictHttps(PageJson::string(*candidate, QStringLiteral("url"))) : std::nullopt;
}

std::optional<double> duration(const QJsonObject &media)
{
    const auto manifest = PageJson::string(media, QStringLiteral("video_dash_manifest"));
    // This shape's length is taken from the streaming manifest's text, so without a manifest the
    // duration stays unknown.
    return manifest ? manifestSeconds(*manifest) : std::nullopt;
}

// The service's answers carry no view count.
std::optional<LinkPostStats> stats(std::optional<std::int64_t> likes, std::optional<std::int64_t> comments)
{
    return LinkPostStats::ifAnyCount({.likes = likes, .comments = comments, .views = std::nullopt});
}

LinkPostDetails polarisDetails(const QJsonObject &media)
{
    LinkPostDetails details;
    details.posterURL = poster(media);
    details.duration = duration(media);
    details.pixelWidth = PageJson::integer(media, QStringLiteral("original_width"));
    details.pixelHeight = PageJson::integer(media, QStringLiteral("original_height"));
    details.creator = PageJson::string(PageJson::at(media, u"user.username"));
    details.caption = PageJson::string(PageJson::at(media, u"caption.text"));
    details.stats = stats(PageJson::integer(media, QStringLiteral("like_count")),
                          PageJson::integer(media, QStringLiteral("comment_count")));
    return details;
}

// Size, duration and poster are the video node's; the rest is the post's.
LinkPostDetails shortcodeMediaDetails(const QJsonObject &media)
{
    // Falls back to the post when no node has a video. In a carousel the size and length therefore
    // describe the same child whose address shortcodeMediaVideoAddress returned.
    const QJsonObject shown = videoNode(media).value_or(media);
    LinkPostDetails details;
    details.posterURL = strictHttps(PageJson::string(shown, QStringLiteral("display_url")));
    details.duration = PageJson::number(shown, QStringLiteral("video_duration"));
    details.pixelWidth = PageJson::integer(PageJson::at(shown, u"dimensions.width"));
    details.pixelHeight = PageJson::integer(PageJson::at(shown, u"dimensions.height"));
    details.creator = PageJson::string(PageJson::at(media, u"owner.username"));
    details.caption = PageJson::string(PageJson::at(media, u"edge_media_to_caption.edges.0.node.text"));
    details.stats = stats(PageJson::integer(PageJson::at(media, u"edge_media_preview_like.count")),
                          PageJson::integer(PageJson::at(media, u"edge_media_to_parent_comment.count")));
    return details;
}

// The reel a link names: its shortcode, the media id that the query asks for and the reel
// page that hands out the query's token and cookies.
struct Reel {
    QString shortcode;
    QString mediaID;
    WebUrl page;
};

Reel reelOf(const WebUrl &url)
{
    // Foreign hosts are turned away here, before any request is made.
    if (!ServiceHosts::isDomainOrSubdomain(url.lowercaseHost(), ServiceHosts::kInstagramDomain))
        throw LinkVideoError::unsupportedLink();
    const auto shortcode = InstagramReelResolver::shortcode(url);
    // Each value is worked out only if the previous one exists, so a link without a shortcode, or
    // with one that gives no id, ends in the same unsupportedLink error.
    const auto id = shortcode ? InstagramGraphResolver::mediaID(*shortcode) : std::nullopt;
    // The page address is built anew from the shortcode, so nothing else of the given link, such
    // as its query string, is carried over. It later serves as the query's Referer and as the
    // canonical address of the result.
    const auto page = id ? WebUrl::parse(webOrigin() + QStringLiteral("/reel/") + *shortcode + u'/') : std::nullopt;
    if (!page)
        throw LinkVideoError::unsupportedLink();
    return {*shortcode, *id, *page};
}

HttpRequest pageRequest(const WebUrl &reelPage)
{
    HttpRequest request(reelPage);
    // The query and the headers handed out with the video name the same browser; keep the three
    // alike.
    request.setHeader(QStringLiteral("User-Agent"), MobileBrowser::safari18UserAgent());
    request.setHeader(QStringLiteral("Accept-Language"), QStringLiteral("en-US,en;q=0.9"));
    return request;
}

// What the reel page gives the query: its page token and the cookies it set.
struct PageSession {
    QString token;
    Cookies cookies;
};

bool isSuccess(const HttpReply &reply)
{
    return reply.statusCode >= 200 && reply.statusCode <= 299;
}

// Logged-out visitors get a "not found" page for many posts that the query still serves,
// and that page hands out a token as every other page does: only a page without a token
// ends the resolve, by its status when that is an error.
PageSession pageSession(const HttpReply &page)
{
    // The token is looked for before the status is judged. A 404 page with a token goes on to the
    // query, a 404 without one throws httpStatus(404), and a 200 without one throws parseFailed.
    const auto token = firstCapture(kPageTokenPattern, QString::fromUtf8(page.body));
    if (!token && !isSuccess(page))
        throw LinkVideoError::httpStatus(page.statusCode);
    if (!token)
        throw parseFailed("no lsd token");
    return {*token, cookiesFor(page)};
}

std::optional<QJsonObject> queryReply(const HttpReply &reply)
{
    // Unlike the page, the query's reply is judged by its status first: an error status throws
    // even if the body holds JSON.
    if (!isSuccess(reply))
        throw LinkVideoError::httpStatus(reply.statusCode);
    return replyObject(reply.body);
}

QByteArray queryForm(const QString &mediaID, const QString &token)
{
    // The variables are a JSON object sent as text inside one form field, for example
    // {"media_id":"129"}. The id stays a string because it can use all 64 bits, and a JSON number
    // held as a double would lose digits above 2^53.
    const QString variables =
        QString::fromUtf8(QJsonDocument(QJsonObject{{"media_id", mediaID}}).toJson(QJsonDocument::Compact));
    return formBody({{QStringLiteral("lsd"), token},
                     {QStringLiteral("fb_api_caller_class"), WebClient::kCallerClass},
                     {QStringLiteral("fb_api_req_friendly_name"), WebClient::kQueryName},
                     {QStringLiteral("server_timestamps"), WebClient::kServerTimestamps},
                     {QStringLiteral("variables"), variables},
                     {QStringLiteral("doc_id"), WebClient::kQueryDocumentId}});
}

HttpRequest mediaQuery(const Reel &reel, const PageSession &session)
{
    // The token travels twice, in the X-FB-LSD header and in the form's "lsd" field, and so does
    // the query's name. Both copies come from the same source and must stay equal.
    HttpRequest query(queryAddress());
    query.method = QStringLiteral("POST");
    query.setHeader(QStringLiteral("User-Agent"), MobileBrowser::safari18UserAgent());
    query.setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
    query.setHeader(QStringLiteral("X-IG-App-ID"), WebClient::kApplicationId);
    query.setHeader(QStringLiteral("X-FB-Friendly-Name"), WebClient::kQueryName);
    query.setHeader(QStringLiteral("X-CSRFToken"), session.cookies.csrfToken);
    query.setHeader(QStringLiteral("X-FB-LSD"), session.token);
    query.setHeader(QStringLiteral("X-Requested-With"), QStringLiteral("XMLHttpRequest"));
    query.setHeader(QStringLiteral("Origin"), webOrigin());
    query.setHeader(QStringLiteral("Referer"), reel.page.toString());
    // The header is left out altogether when the page set no cookie that applies to the query's
    // address, whereas X-CSRFToken above is set even when it is empty.
    if (session.cookies.line)
        query.setHeader(QStringLiteral("Cookie"), *session.cookies.line);
    query.body = queryForm(reel.mediaID, session.token);
    return query;
}

ResolvedLinkVideo resolvedVideo(const std::optional<QJsonObject> &reply, const Reel &reel)
{
    // This call must come first: it throws when the reply is empty or holds no media, which is
    // what makes the dereferences below valid.
    const WebUrl media = videoAddress(reply);
    // The reply holds one of the two shapes, or videoAddress would have thrown.
    const auto polaris = mediaOf(*reply);
    const LinkPostDetails details =
        polaris ? polarisDetails(*polaris) : shortcodeMediaDetails(*shortcodeMediaOf(*reply));
    // The file name comes from the shortcode, so it does not depend on the reply's shape. The
    // source id is filled only from the app shape's "pk" and stays empty for a web-graph reply.
    return ResolvedLinkVideo{
        .mediaURL = media,
        .httpHeaders = {{QStringLiteral("User-Agent"), MobileBrowser::safari18UserAgent()}},
        .suggestedFilename = safeVideoFilename(QStringLiteral("reel-") + reel.shortcode),
        .contentType = QStringLiteral("public.mpeg-4"),
        .posterURL = details.posterURL,
        .duration = details.duration,
        .pixelWidth = details.pixelWidth,
        .pixelHeight = details.pixelHeight,
        .sourceID = polaris ? PageJson::string(*polaris, QStringLiteral("pk")) : std::nullopt,
        .canonicalURL = reel.page,
        .creator = details.creator,
        .caption = details.caption,
        .stats = details.stats,
    };
}

} // namespace

// An empty function is replaced by the default here, so resolve() can call m_transport without
// checking it.
InstagramGraphResolver::InstagramGraphResolver(HttpExchangeFunction transport)
    : m_transport(transport ? std::move(transport) : HttpExchangeFunction(&InstagramGraphResolver::defaultTransport))
{
}

HttpReply InstagramGraphResolver::defaultTransport(const HttpRequest &request, const CancellationToken &cancel)
{
    // Each exchange keeps its own cookies: only the explicit "Cookie" field carries the
    // page's cookies to the query.
    HttpCookieJar cookies;
    // The jar lives for this one call and is dropped on return. The page's cookies reach the query
    // only because cookiesFor reads them from the reply's header fields.
    return BoundedFetch::read(request, BoundedFetch::pageLimit, 30, cancel, false, &cookies);
}

std::optional<QString> InstagramGraphResolver::mediaID(const QString &shortcode)
{
    if (shortcode.isEmpty())
        return std::nullopt;
    // Reads the shortcode as a base-64 number, most significant digit first. "CB" has the digits 2
    // and 1, so the id goes from 0 to 2 and then to 2 * 64 + 1 = 129. A leading "A" is a zero and
    // does not change the value.
    std::uint64_t id = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (QChar c : shortcode) {
        const qsizetype digit = kShortcodeAlphabet.indexOf(c);
        // A character outside the alphabet gives -1 and ends the conversion. The range is tested
        // before multiplying, because unsigned arithmetic would wrap round silently and yield the
        // id of another post.
        if (digit < 0 || id > kMax / 64 || id * 64 > kMax - std::uint64_t(digit))
            return std::nullopt;
        id = id * 64 + std::uint64_t(digit);
    }
    return QString::number(id);
}

ResolvedLinkVideo InstagramGraphResolver::resolve(const WebUrl &url, const CancellationToken &cancel) const
{
    // The order is fixed: the link is checked without network use, the page yields the session,
    // and the query can be built only from both. Each step throws on failure, so a later request
    // is never sent after an earlier one failed.
    const Reel reel = reelOf(url);
    const PageSession session = pageSession(exchange(m_transport, pageRequest(reel.page), cancel));
    const auto reply = queryReply(exchange(m_transport, mediaQuery(reel, session), cancel));
    return resolvedVideo(reply, reel);
}

} // namespace stashwick
