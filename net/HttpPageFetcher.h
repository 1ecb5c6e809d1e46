// The page fetcher over plain HTTP: one bounded GET per page, with the cookies that the
// page and its redirects set collected for that fetch alone.
#pragma once

#include "net/WebPageFetching.h"

namespace stashwick {

class HttpPageFetcher : public WebPageFetching {
public:
    // `timeoutSeconds` limits the whole exchange, redirects included.
    explicit HttpPageFetcher(double timeoutSeconds) : m_timeoutSeconds(timeoutSeconds) {}

    // Throws the bounded fetch's errors: LinkVideoError (unsupportedLink for a refused
    // address or redirect, httpStatus, tooLarge beyond BoundedFetch::pageLimit,
    // network) or CancelledError.
    FetchedWebPage fetch(const WebUrl &url, const HeaderMap &headers, const CancellationToken &cancel) const override;

    double timeoutSeconds() const { return m_timeoutSeconds; }

private:
    double m_timeoutSeconds;
};

} // namespace stashwick
