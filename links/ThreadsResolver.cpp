#include "links/ThreadsResolver.h"

#include "links/MobileBrowser.h"
#include "links/PageData.h"
#include "links/PageScraping.h"
#include "links/PageValue.h"
#include "net/LinkVideoError.h"
#include "web/Regex.h"
#include "web/ServiceHosts.h"

#include <cctype>

namespace stashwick {
namespace {

// Path characters that may stand unescaped: RFC 3986 pchar plus "/".
bool isPathCharacter(QChar c)
{
    static const QStringView unescaped = u"-._~!$&'()*+,;=:@/";
    return c.unicode() < 0x80 && (std::isalnum(c.unicode()) || unescaped.contains(c));
}

QString encodedPath(const QString &decoded)
{
    return percentEncoded(decoded, isPathCharacter);
}

HeaderMap pageHeaders()
{
    return {
        {QStringLiteral("User-Agent"), MobileBrowser::safari18UserAgent()},
        {QStringLiteral("Accept-Language"), QStringLiteral("en-US,en;q=0.9")},
        {QStringLiteral("Accept"),
         QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8")},
        {QStringLiteral("sec-ch-ua"), QStringLiteral(R"("Chromium";v="149", "Not)A;Brand";v="24")")},
        {QStringLiteral("sec-ch-ua-mobile"), QStringLiteral("?0")},
        {QStringLiteral("sec-ch-ua-platform"), QStringLiteral(R"("iOS")")},
        {QStringLiteral("Upgrade-Insecure-Requests"), QStringLiteral("1")},
    };
}

// The post the page is about. A post page's data block lists the thread first and its
// replies after it, and every post without a video writes "video_versions":null, so only
// this post may be read for the video.
std::optional<PageValue> rootPost(const QString &html)
{
    return PageValue::firstObjectAt(PageData::scriptsOfType(html, u"application/json"),
                                    "edges.0.node.thread_items.0.post");
}

// The versions of a post's video, or of its carousel's videos in item order.
QList<PageValue> postVersions(const PageValue &post)
{
    QList<PageValue> media{post};
    media << post.objects("carousel_media").value_or(QList<PageValue>());
    QList<PageValue> versions;
    for (const PageValue &item : media)
        versions << item.objects("video_versions").value_or(QList<PageValue>());
    return versions;
}

// The "url" strings of a versions array's text, in order. Pages escape "%" and "@" too; any
// escape left over would end up percent-encoded in the address.
QStringList versionURLs(QStringView versions)
{
    QStringList urls;
    for (QString text : PageData::stringsAfter(versions, u"url")) {
        if (const auto decoded = PageData::decodedStringBody(text)) {
            urls << *decoded;
            continue;
        }
        text.replace(QStringLiteral("\\/"), QStringLiteral("/"));
        text.replace(QStringLiteral("\\u0026"), QStringLiteral("&"));
        text.replace(QStringLiteral("\\u002F"), QStringLiteral("/"));
        urls << text;
    }
    return urls;
}

WebUrl firstHttpsVersion(const QStringList &urls)
{
    for (const QString &text : urls)
        if (const auto address = httpsVideoUrl(text))
            return *address;
    throw LinkVideoError::parseFailed(QStringLiteral("no video url in versions"));
}

} // namespace

bool ThreadsResolver::matches(const QString &host) const
{
    for (QStringView domain : ServiceHosts::kThreadsDomains)
        if (ServiceHosts::isDomainOrSubdomain(host, domain))
            return true;
    return false;
}

ResolvedLinkVideo ThreadsResolver::resolve(const WebUrl &url, const WebPageFetching &fetcher,
                                           const CancellationToken &cancel) const
{
    const WebUrl media = videoURL(fetcher.fetch(canonicalURL(url), pageHeaders(), cancel).html);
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
        const QList<PageValue> versions = postVersions(*post);
        if (versions.isEmpty())
            throw LinkVideoError::notAVideo();
        QStringList urls;
        for (const PageValue &version : versions)
            urls << version.string("url").value_or(QString());
        return firstHttpsVersion(urls);
    }
    // A page without the post's data block: the first versions array anywhere in it.
    const auto versions = PageData::bracketsAfter(html, u"\"video_versions\"");
    if (!versions)
        throw LinkVideoError::notAVideo();
    return firstHttpsVersion(versionURLs(*versions));
}

} // namespace stashwick
