// Feeds arbitrary pages to the open-graph resolver's scraping: whatever the page holds,
// the answer is nothing, an absolute web address no longer than any the program asks for,
// or addressTooLong, and the meta-tag reader never fails.
#include "fuzz/GrownInput.h"
#include "links/OpenGraphVideoResolver.h"
#include "links/PageScraping.h"
#include "links/PageTags.h"
#include "net/LinkVideoError.h"
#include "web/PublicWebUrl.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

using namespace stashwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString html = fuzz::textOf(data, size);
    static const WebUrl base = *WebUrl::parse(QStringLiteral("https://www.example.com/watch/1"));
    try {
        if (const auto media = OpenGraphVideoResolver::videoURL(html, base)) {
            const QString scheme = media->scheme().toLower();
            if ((scheme != u"http" && scheme != u"https") || PublicWebUrl::isTooLong(*media))
                std::abort();
            if (!safeVideoFilename(fileStem(*media)).endsWith(QStringLiteral(".mp4"), Qt::CaseInsensitive))
                std::abort();
        }
    } catch (const LinkVideoError &error) {
        if (!error.is(LinkVideoError::Case::AddressTooLong))
            std::abort();
    }
    // The page text doubles as a tag name: names are escaped, never compiled as patterns.
    PageTags(html, {u"meta"}).metaContent(html.left(64));
    return 0;
}
