/*
 * Turns an Instagram post link into a video to download, or into the post's details alone, by
 * fetching candidate pages in order and handing each page's text to InstagramReelPage. Both jobs
 * use the same candidate list and request headers, stop at the first page that answers, and skip a
 * page whose text repeats one that gave nothing. They end differently when no page answers: the
 * video job throws, while the details job returns nothing.
 */
#include "links/InstagramReelResolver.h"

#include "links/InstagramReelPage.h"
#include "links/MobileBrowser.h"
#include "links/PageScraping.h"
#include "net/LinkVideoError.h"
#include "web/ServiceHosts.h"

namespace stashwick {
namespace {

QString siteRoot()
{
    return ServiceHosts::siteRoot(ServiceHosts::kInstagramWww);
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
    QStringList readInVain;
    for (const WebUrl &candidate : pageURLs(url)) {
        FetchedWebPage page;
        try {
            page = fetcher.fetch(candidate, headers, cancel);
        } catch (const LinkVideoError &) {
            continue;
        }
        // A page that comes back as one already read shows no video the second time either.
        if (readInVain.contains(page.html))
            continue;
        // Both the video and the details are read from this one reading of the page.
        const InstagramReelPage reading(page.html);
        // This stands outside the try, so an addressTooLong raised while reading ends the search
        // instead of moving on to the next page.
        const auto media = reading.videoURL();
        if (!media) {
            readInVain << page.html;
            continue;
        }
        // The download repeats the page request's headers and adds the cookies that the page's
        // store gives for the media address.
        HeaderMap downloadHeaders = headers;
        if (const std::optional<QString> cookies = page.cookies.cookieHeader(*media))
            downloadHeaders.insert(QStringLiteral("Cookie"), *cookies);
        const LinkPostDetails details = reading.details().value_or(LinkPostDetails());
        // A link with the path "/p/ABC/" passes "reel-ABC" to safeVideoFilename; a link without a
        // shortcode passes "reel-video".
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
    // A link without a shortcode is answered before any fetch, whereas resolve() still tries its
    // own page.
    if (!shortcode(url))
        return std::nullopt;
    // Logged-out visitors are refused most embed pages; the post's own page then still
    // names its creator and caption.
    const HeaderMap headers = mobileHeaders(siteRoot());
    QStringList readInVain;
    for (const WebUrl &candidate : pageURLs(url)) {
        try {
            const QString html = fetcher.fetch(candidate, headers, cancel).html;
            if (readInVain.contains(html))
                continue;
            if (auto details = postDetails(html))
                return details;
            readInVain << html;
        } catch (const LinkVideoError &) {
            // Besides a failed fetch, this takes the addressTooLong that looking for the carousel
            // item with a video can raise, so the next page still gets its turn.
            continue;
        } catch (const CancelledError &) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QString> InstagramReelResolver::shortcode(const WebUrl &url)
{
    // Empty pieces are dropped, so doubled or trailing slashes do not matter: "/name/p/ABC/" gives
    // "name", "p", "ABC", the loop passes over "name", and the answer is "ABC".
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
    // Both callers try the pages in this order. The path "/p/ABC/?a=1#b" gives
    // "/reel/ABC/embed/captioned/" and then "/p/ABC/"; every kind of post uses the "reel/" form of
    // the embed address. The list is never empty, since the link itself is added even without a
    // shortcode.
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
    // The temporary page only refers to html, which outlives it here.
    return InstagramReelPage(html).videoURL();
}

std::optional<LinkPostDetails> InstagramReelResolver::postDetails(const QString &html)
{
    return InstagramReelPage(html).details();
}

} // namespace stashwick
