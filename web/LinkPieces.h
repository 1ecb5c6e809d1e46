// Small tests shared by the parsers of special links and source links: splitting a path
// into its pieces, numeric identifiers, and the host roles of the services they recognise.
#pragma once

#include "web/WebUrl.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace stashwick {

namespace PhotoService {
// Its bare domain, www host or mobile host.
bool isWebHost(const QString &lowercaseHost);
// The decoded path pieces of an http(s) address on one of the web hosts, without
// credentials and on the default port; nothing for any other address.
std::optional<QStringList> webPathPieces(const WebUrl &address);
} // namespace PhotoService

namespace ShortFormService {
// The web domain itself or any host under it; `host` is compared as given.
bool isServiceHost(const QString &host);
bool isShortLinkHost(const QString &lowercaseHost);
} // namespace ShortFormService

// The pieces of a path split at "/", empty pieces dropped.
QStringList pathPieces(const QString &path);

// True when some UTF-8 byte of the text lies outside "0" to "9"; false for empty text.
bool containsNonDigit(QStringView text);

// An identifier of 1 to 30 ASCII digits, leading zeros and all.
bool isNumericId(QStringView text);

// Whether the scheme is http(s), there are no credentials and the port is absent or 443:
// the checks every special link kind makes before it looks at the host.
bool hasPlainWebAuthority(const WebUrl &url);

} // namespace stashwick
