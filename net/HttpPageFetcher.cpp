#include "net/HttpPageFetcher.h"

#include "net/BoundedFetch.h"

namespace stashwick {

FetchedWebPage HttpPageFetcher::fetch(const WebUrl &url, const HeaderMap &headers,
                                      const CancellationToken &cancel) const
{
    HttpRequest request(url);
    for (auto it = headers.begin(); it != headers.end(); ++it)
        request.setHeader(it.key(), it.value());
    HttpCookieJar cookies;
    const HttpReply reply =
        BoundedFetch::read(request, BoundedFetch::pageLimit, m_timeoutSeconds, cancel, true, &cookies);
    // QString::fromUtf8 puts U+FFFD in place of every invalid sequence: decoding never fails.
    return {QString::fromUtf8(reply.body), reply.url, std::move(cookies)};
}

} // namespace stashwick
