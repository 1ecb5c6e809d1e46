// The first bytes of a media file that a preview already fetched, kept so that the save
// that follows asks the server only for the rest. One head is kept at a time, for the
// address and header fields it was asked with; whoever takes it owns it.
#pragma once

#include "net/HttpRequest.h"
#include "net/HttpResponse.h"
#include "net/ResolvedMedia.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace stashwick {

struct KeptMediaHead {
    WebUrl url;         // the address asked for
    HeaderMap headers;  // the header fields it was asked with
    WebUrl answeredBy;  // the address that answered, after redirects
    QByteArray bytes;   // the file's bytes from its start
    std::int64_t total; // the whole file's length, longer than the head
    std::optional<QString> etag;
    std::optional<QString> lastModified;

    // The head held by `response`, a server's answer to a request from `url` for the
    // bytes from 0 on, when it is a 206 of exactly `bytes` from the start of a longer file.
    static std::optional<KeptMediaHead> fromPartialAnswer(const WebUrl &url, const HeaderMap &headers,
                                                          const HttpResponse &response, QByteArray bytes);

    // Replaces the head kept before.
    static void keep(KeptMediaHead head);
    // The kept head for these address and header fields, taken out; none when it is for
    // another request.
    static std::optional<KeptMediaHead> take(const WebUrl &url, const HeaderMap &headers);

    // Asks for the rest of the file, and lets a server that sees the file changed send it whole.
    void askForRest(HttpRequest &request) const;
    // Whether `response` is the rest of this same file: a 206 from the same address, for
    // the bytes after the head, of the same total and validators.
    bool continuedBy(const HttpResponse &response) const;
};

} // namespace stashwick
