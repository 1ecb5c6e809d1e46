// Feeds arbitrary pages to the Instagram reel page scraping: the video address and the
// poster are "https" addresses no longer than any the program asks for, or absent (or, for
// the video, addressTooLong), and nothing on the page makes the details reader fail.
#include "fuzz/GrownInput.h"
#include "links/InstagramReelResolver.h"
#include "net/LinkVideoError.h"
#include "web/PublicWebUrl.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

using namespace stashwick;

namespace {

void requireHttps(const std::optional<WebUrl> &url)
{
    if (url && (url->scheme().toLower() != u"https" || PublicWebUrl::isTooLong(*url)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString html = fuzz::textOf(data, size);
    try {
        requireHttps(InstagramReelResolver::videoURL(html));
    } catch (const LinkVideoError &error) {
        if (!error.is(LinkVideoError::Case::AddressTooLong))
            std::abort();
    }
    if (const auto details = InstagramReelResolver::postDetails(html)) {
        requireHttps(details->posterURL);
        if (details->stats && details->stats->likes == 0)
            std::abort();
    }
    return 0;
}
