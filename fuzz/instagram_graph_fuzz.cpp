// Feeds arbitrary bytes to the Instagram web-query resolver, once as the reel page and once
// as the query's reply: it resolves to an "https" video or fails with a LinkVideoError.
#include "fuzz/GrownInput.h"
#include "links/InstagramGraphResolver.h"
#include "net/LinkVideoError.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

using namespace stashwick;

namespace {

void resolveWith(const QByteArray &page, const QByteArray &reply)
{
    const InstagramGraphResolver resolver([&](const HttpRequest &request, const CancellationToken &) {
        return HttpReply{request.method == u"POST" ? reply : page,
                         request.url,
                         200,
                         {{QStringLiteral("Set-Cookie"), QString::fromUtf8(page.left(200))}}};
    });
    try {
        const ResolvedLinkVideo video =
            resolver.resolve(*WebUrl::parse(QStringLiteral("https://www.instagram.com/reel/DAbc-12_x/")), {});
        if (video.mediaURL.scheme() != u"https" || (video.posterURL && video.posterURL->scheme() != u"https"))
            std::abort();
    } catch (const LinkVideoError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    static const QByteArray tokenPage = R"({"define":[["LSD",[],{"token":"AVq"},1]]})";
    resolveWith(bytes, bytes);
    resolveWith(tokenPage, bytes);
    return 0;
}
