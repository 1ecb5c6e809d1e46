// One HTTP exchange under three guarantees every network-facing part relies on: every hop
// is a public web address, the body never passes a byte cap, and the exchange never
// outlives its time limit. The body is collected in memory or streamed into a file.
#pragma once

#include "net/HttpCookieJar.h"
#include "net/HttpExchangeFunction.h"
#include "net/HttpRequest.h"
#include "net/HttpResponse.h"
#include "platform/Cancellation.h"

#include <QString>
#include <cstdint>

namespace stashwick::BoundedFetch {

// The cap for web pages and service replies.
inline constexpr std::int64_t pageLimit = 5'000'000;

// Collects the body. With `validateStatus` a status outside 200 to 299 fails with
// httpStatus. `cookies`, when given, collects the cookies of the exchange and sends them
// back where they apply. Throws LinkVideoError or CancelledError.
HttpReply read(const HttpRequest &request, std::int64_t maxBytes, double timeoutSeconds,
               const CancellationToken &cancel, bool validateStatus = true, HttpCookieJar *cookies = nullptr);

// A body read as text, and the address that answered, after redirects.
struct TextReply {
    QString text;
    WebUrl url;
};

// As read with status validation, the body decoded from UTF-8 as it arrives, every invalid
// sequence replaced by U+FFFD (as QString::fromUtf8 gives it): a page is held once, as text.
TextReply readText(const HttpRequest &request, std::int64_t maxBytes, double timeoutSeconds,
                   const CancellationToken &cancel, HttpCookieJar *cookies);

// Streams the body into a new file at `destination` (status validation always on). With
// `prefix` it keeps the first `maxBytes` bytes and stops instead of failing. The file
// is deleted on every failure. Throws LinkVideoError or CancelledError.
HttpResponse download(const HttpRequest &request, const QString &destination, std::int64_t maxBytes,
                      double timeoutSeconds, bool prefix, const CancellationToken &cancel);

} // namespace stashwick::BoundedFetch
