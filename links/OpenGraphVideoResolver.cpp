/*
 * Finds a video on a page of any site by fetching it once and looking first at its video meta
 * tags, then at its video and source elements. Each address found is unescaped, resolved against
 * the page's final address and checked before it is accepted; one that is refused lets the search
 * go on, while one that is too long ends it with an error.
 */
#include "links/OpenGraphVideoResolver.h"

#include "links/PageScraping.h"
#include "links/PageTags.h"
#include "net/LinkVideoError.h"
#include "web/PublicWebUrl.h"

namespace stashwick {

const HeaderMap &OpenGraphVideoResolver::defaultHeaders()
{
    static const HeaderMap headers = {
        {QStringLiteral("User-Agent"),
         QStringLiteral("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                        "Version/17.5 Safari/605.1.15")},
        {QStringLiteral("Accept"), QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8")},
        {QStringLiteral("Accept-Language"), QStringLiteral("en-US,en;q=0.9")},
    };
    return headers;
}

bool OpenGraphVideoResolver::matches(const QString &) const
{
    return true;
}

ResolvedLinkVideo OpenGraphVideoResolver::resolve(const WebUrl &url, const WebPageFetching &fetcher,
                                                  const CancellationToken &cancel) const
{
    const FetchedWebPage page = fetcher.fetch(url, defaultHeaders(), cancel);
    const auto media = videoURL(page.html, page.finalURL);
    if (!media)
        throw LinkVideoError::unsupportedLink();
    HeaderMap headers = defaultHeaders();
    // The final address is used, not the link, so after a redirect the download names the page
    // that actually held the video.
    headers.insert(QStringLiteral("Referer"), page.finalURL.toString());
    if (const std::optional<QString> cookies = page.cookies.cookieHeader(*media))
        headers.insert(QStringLiteral("Cookie"), *cookies);
    return ResolvedLinkVideo{
        .mediaURL = *media,
        .httpHeaders = headers,
        .suggestedFilename = safeVideoFilename(fileStem(*media)),
        .contentType = QStringLiteral("public.mpeg-4"),
    };
}

std::optional<WebUrl> OpenGraphVideoResolver::videoURL(const QString &html, const WebUrl &finalURL)
{
    const auto tags = PageTags::ofResolverPage(html);
    const auto declaredType = tags->metaContent(u"og:video:type");
    // A "text/html" video is a player page, so its tags name no file.
    if (!declaredType || declaredType->compare(u"text/html", Qt::CaseInsensitive) != 0) {
        // The order is the preference. A tag whose address is refused does not end the search, so
        // the next tag is still tried.
        for (const char16_t *tag : {u"og:video:secure_url", u"og:video:url", u"og:video"}) {
            if (const auto content = tags->metaContent(tag))
                if (auto media = cleanedMediaURL(*content, finalURL))
                    return media;
        }
    }
    const auto isMp4 = [](QStringView source) { return source.contains(u".mp4", Qt::CaseInsensitive); };
    // A source element must mention ".mp4", since such elements can also offer other formats; the
    // video element's own address is taken whatever its ending.
    for (const auto &source : {tags->attribute(u"video", u"src"), tags->attribute(u"source", u"src", isMp4)}) {
        if (source)
            if (auto media = cleanedMediaURL(*source, finalURL))
                return media;
    }
    return std::nullopt;
}

std::optional<WebUrl> OpenGraphVideoResolver::cleanedMediaURL(QStringView raw, const WebUrl &base)
{
    if (raw.size() > PublicWebUrl::kMaxLength)
        throw LinkVideoError::addressTooLong();
    // Entities are undone before resolving, or "&amp;" would stay in the query. With a base path
    // of "/watch/1", the text "../v/a.mp4?x=1&amp;y=2" becomes "/v/a.mp4?x=1&y=2" on the same
    // host.
    const auto resolved = base.resolved(unescapedAmpersands(raw.toString()).trimmed());
    if (!resolved)
        return std::nullopt;
    const QString scheme = resolved->scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    // The length is checked again because resolving can lengthen a short relative text.
    if (PublicWebUrl::isTooLong(*resolved))
        throw LinkVideoError::addressTooLong();
    return resolved;
}

QString fileStem(const WebUrl &url)
{
    QString path = url.decodedPath();
    while (path.endsWith(u'/'))
        path.chop(1);
    QString last = path.mid(path.lastIndexOf(u'/') + 1);
    // The dot must have text on both sides to count as an extension mark: "clip.final.mp4" gives
    // "clip.final", while ".mp4" and "clip." stay whole. A path of slashes alone gives an empty
    // stem.
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot > 0 && dot < last.size() - 1)
        last.truncate(dot);
    return last;
}

} // namespace stashwick
