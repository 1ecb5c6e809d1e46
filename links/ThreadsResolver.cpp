#include "links/ThreadsResolver.h"

#include "links/MobileBrowser.h"
#include "links/PageJson.h"
#include "links/PageScraping.h"
#include "links/ScriptData.h"
#include "net/BoundedFetch.h"
#include "net/LinkVideoError.h"
#include "web/Regex.h"
#include "web/ServiceHosts.h"

#include <cctype>

namespace stashwick {
namespace {

// Path characters that may stand unescaped: RFC 3986 pchar plus "/".
QString encodedPath(const QString &decoded)
{
    static const QStringView unescaped = u"-._~!$&'()*+,;=:@/";
    QString out;
    for (const char byte : decoded.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if (std::isalnum(c) || (c < 0x80 && unescaped.contains(QChar(c))))
            out += QChar(c);
        else
            out += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

HttpRequest pageRequest(const WebUrl &url)
{
    HttpRequest request(url);
    request.timeoutSeconds = 60;
    request.setHeader(QStringLiteral("User-Agent"), MobileBrowser::safari18UserAgent());
    request.setHeader(QStringLiteral("Accept-Language"), QStringLiteral("en-US,en;q=0.9"));
    request.setHeader(
        QStringLiteral("Accept"),
        QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8"));
    request.setHeader(QStringLiteral("sec-ch-ua"), QStringLiteral(R"("Chromium";v="149", "Not)A;Brand";v="24")"));
    request.setHeader(QStringLiteral("sec-ch-ua-mobile"), QStringLiteral("?0"));
    request.setHeader(QStringLiteral("sec-ch-ua-platform"), QStringLiteral(R"("iOS")"));
    request.setHeader(QStringLiteral("Upgrade-Insecure-Requests"), QStringLiteral("1"));
    return request;
}

// The post the page is about. A post page's data block lists the thread first and its
// replies after it, and every post without a video writes "video_versions":null, so only
// this post may be read for the video.
std::optional<QJsonObject> rootPost(const QString &html)
{
    return ScriptData::firstObjectAt(html, u"edges.0.node.thread_items.0.post");
}

// The versions of a post's video, or of its carousel's videos in item order.
QList<QJsonObject> postVersions(const QJsonObject &post)
{
    QList<QJsonObject> media{post};
    media << PageJson::objects(post, QStringLiteral("carousel_media")).value_or(QList<QJsonObject>());
    QList<QJsonObject> versions;
    for (const QJsonObject &item : media)
        versions << PageJson::objects(item, QStringLiteral("video_versions")).value_or(QList<QJsonObject>());
    return versions;
}

WebUrl firstHttpsVersion(const QStringList &urls)
{
    for (const QString &text : urls) {
        const auto address = WebUrl::parse(text);
        if (address && address->scheme().toLower() == u"https")
            return *address;
    }
    throw LinkVideoError::parseFailed(QStringLiteral("no video url in versions"));
}

} // namespace

ThreadsResolver::ThreadsResolver(HttpExchangeFunction transport)
    : m_transport(transport ? std::move(transport) : HttpExchangeFunction(&ThreadsResolver::defaultTransport))
{
}

HttpReply ThreadsResolver::defaultTransport(const HttpRequest &request, const CancellationToken &cancel)
{
    // Cookies set along redirects go back on the next hop, and nowhere after the exchange.
    HttpCookieJar cookies;
    return BoundedFetch::read(request, BoundedFetch::pageLimit, 30, cancel, true, &cookies);
}

bool ThreadsResolver::matches(const QString &host)
{
    for (QStringView domain : ServiceHosts::kThreadsDomains)
        if (ServiceHosts::isDomainOrSubdomain(host, domain))
            return true;
    return false;
}

ResolvedLinkVideo ThreadsResolver::resolve(const WebUrl &url, const CancellationToken &cancel) const
{
    if (!matches(url.lowercaseHost()))
        throw LinkVideoError::unsupportedLink();
    const HttpReply reply = exchange(m_transport, pageRequest(canonicalURL(url)), cancel);
    const WebUrl media = videoURL(QString::fromUtf8(reply.body));
    return ResolvedLinkVideo{
        .mediaURL = media,
        .httpHeaders = {{QStringLiteral("User-Agent"), MobileBrowser::safari18UserAgent()}},
        .suggestedFilename = safeVideoFilename(QStringLiteral("post-") + postID(url).value_or(QStringLiteral("video"))),
        .contentType = QStringLiteral("public.mpeg-4"),
    };
}

WebUrl ThreadsResolver::canonicalURL(const WebUrl &url)
{
    WebUrl canonical = url;
    canonical.setQuery(std::nullopt);
    canonical.setFragment(std::nullopt);
    static const Regex postPrefix(QStringLiteral("^.*/post/[^/]+"));
    // Greedy: with two "post" segments the later one counts.
    if (const auto match = postPrefix.firstMatch(url.decodedPath()))
        canonical.setPath(encodedPath(match->groups[0]));
    return canonical;
}

std::optional<QString> ThreadsResolver::postID(const WebUrl &url)
{
    const QStringList pieces = url.decodedPath().split(u'/', Qt::SkipEmptyParts);
    const qsizetype post = pieces.indexOf(QStringLiteral("post"));
    if (post < 0 || post + 1 >= pieces.size())
        return std::nullopt;
    return pieces[post + 1];
}

WebUrl ThreadsResolver::videoURL(const QString &html)
{
    if (const auto post = rootPost(html)) {
        const QList<QJsonObject> versions = postVersions(*post);
        if (versions.isEmpty())
            throw LinkVideoError::notAVideo();
        QStringList urls;
        for (const QJsonObject &version : versions)
            urls << PageJson::string(version, QStringLiteral("url")).value_or(QString());
        return firstHttpsVersion(urls);
    }
    // A page without the post's data block: the first versions array anywhere in it.
    const auto versions = videoVersions(html);
    if (!versions)
        throw LinkVideoError::notAVideo();
    return firstHttpsVersion(versionURLs(*versions));
}

std::optional<QString> ThreadsResolver::videoVersions(const QString &html)
{
    static const QString key = QStringLiteral("\"video_versions\"");
    const qsizetype at = html.indexOf(key);
    if (at < 0)
        return std::nullopt;
    const qsizetype open = html.indexOf(u'[', at + key.size());
    if (open < 0)
        return std::nullopt;
    qsizetype depth = 0;
    for (qsizetype i = open; i < html.size(); ++i) {
        if (html[i] == u'[')
            ++depth;
        else if (html[i] == u']' && --depth == 0)
            return html.mid(open, i - open + 1);
    }
    return std::nullopt;
}

QStringList ThreadsResolver::versionURLs(const QString &versions)
{
    static const Regex urlMember(QStringLiteral(R"re("url":"([^"]+)")re"));
    QStringList urls;
    for (const Regex::Match &match : urlMember.allMatches(versions)) {
        // Pages escape "%" and "@" too; any escape left over would end up percent-encoded
        // in the address.
        if (const auto decoded = PageJson::decodedStringBody(match.groups[1])) {
            urls << *decoded;
            continue;
        }
        QString text = match.groups[1];
        text.replace(QStringLiteral("\\/"), QStringLiteral("/"));
        text.replace(QStringLiteral("\\u0026"), QStringLiteral("&"));
        text.replace(QStringLiteral("\\u002F"), QStringLiteral("/"));
        urls << text;
    }
    return urls;
}

bool ThreadsPageResolver::matches(const QString &host) const
{
    return ThreadsResolver::matches(host);
}

ResolvedLinkVideo ThreadsPageResolver::resolve(const WebUrl &url, const WebPageFetching &fetcher,
                                               const CancellationToken &cancel) const
{
    return ThreadsResolver(transport(fetcher)).resolve(url, cancel);
}

HttpExchangeFunction ThreadsPageResolver::transport(const WebPageFetching &fetcher)
{
    return [&fetcher](const HttpRequest &request, const CancellationToken &cancel) {
        HeaderMap headers;
        for (const auto &[name, value] : request.headers)
            headers.insert(name, value);
        const FetchedWebPage page = fetcher.fetch(request.url, headers, cancel);
        return HttpReply{page.html.toUtf8(), page.finalURL, 200, {}};
    };
}

} // namespace stashwick
