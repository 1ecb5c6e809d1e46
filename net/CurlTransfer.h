// The one HTTP engine under the bounded fetch and the streaming downloader: a libcurl
// exchange that follows redirects itself so that every hop passes the address policy,
// checks the IP address of every connection, keeps one deadline across all hops and stops
// at once when cancelled.
#pragma once

#include "net/HttpCookieJar.h"
#include "net/HttpRequest.h"
#include "net/HttpResponse.h"
#include "platform/Cancellation.h"

#include <chrono>
#include <cstddef>
#include <optional>

namespace stashwick {

// Receives the final response of an exchange. Its methods run on the calling thread.
class HttpBodySink {
public:
    virtual ~HttpBodySink() = default;
    // The head of the response that is not a redirect. Throw a LinkVideoError to refuse it.
    virtual void accept(const HttpResponse &response) = 0;
    // One received chunk. Return false to end the exchange early with success; throw a
    // LinkVideoError to fail it.
    virtual bool consume(const char *data, std::size_t size) = 0;
};

struct CurlTransferOptions {
    std::chrono::milliseconds limit{60'000};        // the whole exchange, every hop
    std::optional<std::chrono::seconds> stallLimit; // longest wait without a received byte
    bool httpsOnly = false;                         // every redirect must stay "https"
    HttpCookieJar *cookies = nullptr;               // collect and send cookies; none when absent
    long receiveBufferBytes = 0;                    // 0 keeps libcurl's default
};

// Runs the request. The first address must already have passed PublicWebUrl::allows.
// A refused redirect or connection is LinkVideoError::unsupportedLink; transport
// failures and the time limit are LinkVideoError::network; cancellation is CancelledError;
// a sink's error passes through. Returns the final response head.
HttpResponse performCurlTransfer(const HttpRequest &request, HttpBodySink &sink, const CurlTransferOptions &options,
                                 const CancellationToken &cancel);

} // namespace stashwick
