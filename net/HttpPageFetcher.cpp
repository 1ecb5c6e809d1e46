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
    // Decoding never fails: U+FFFD stands in place of every invalid sequence.
    BoundedFetch::TextReply reply =
        BoundedFetch::readText(request, BoundedFetch::pageLimit, m_timeoutSeconds, cancel, &cookies);
    return {std::move(reply.text), reply.url, std::move(cookies)};
}

} // namespace stashwick
