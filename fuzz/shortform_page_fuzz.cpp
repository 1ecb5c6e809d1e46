// Feeds arbitrary pages to the short-form page parsing: a page gives an "https" video of at
// most a week and at most 16384 pixels a side, a set of 1 to 100 "https" pictures, or a
// LinkVideoError; any other exception is a fault.
#include "fuzz/GrownInput.h"
#include "links/ShortFormHostResolver.h"
#include "net/LinkVideoError.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

using namespace stashwick;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool isHttps(const WebUrl &url)
{
    return url.scheme().toLower() == u"https";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString html = fuzz::textOf(data, size);
    try {
        const auto detail = ShortFormHostResolver::parseVideoDetail(html);
        require(isHttps(detail.mediaURL) && !detail.id.isEmpty());
        require(!detail.duration || (*detail.duration >= 0 && *detail.duration <= 604800));
        require(!detail.width || (*detail.width >= 0 && *detail.width <= 16384));
        require(!detail.height || (*detail.height >= 0 && *detail.height <= 16384));
        require(!detail.subtitle || isHttps(detail.subtitle->url));
    } catch (const LinkVideoError &) {
    }
    try {
        const auto post = ShortFormHostResolver::parsePhotoPost(html);
        require(!post.imageURLs.isEmpty() && post.imageURLs.size() <= 100);
        for (const WebUrl &image : post.imageURLs)
            require(isHttps(image));
        require(!post.audioURL || isHttps(*post.audioURL));
    } catch (const LinkVideoError &) {
    }
    return 0;
}
