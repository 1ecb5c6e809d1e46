// Small readings the page resolvers share beyond the page's tags (PageTags) and data
// (PageData): the first capture of a pattern, a manifest's length, an https address, and the
// one rule that turns a stem into a video's suggested file name.
#pragma once

#include "web/WebUrl.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace stashwick {

// Capture group 1 of the first match of `pattern` (case-insensitive, "." matching line
// breaks), or nothing: no match, group 1 took no part, the pattern does not compile, or the
// match ran past the regular-expression time limit.
std::optional<QString> firstCapture(const QString &pattern, const QString &text);

// The length in seconds that a DASH manifest gives its presentation, when it is written in
// seconds alone (mediaPresentationDuration="PT61.53S"); nothing for any other form.
std::optional<double> manifestSeconds(const QString &manifest);

// Keeps only [A-Za-z0-9._-], removes "..", falls back to "video" and ends in ".mp4".
QString safeVideoFilename(const QString &stem);

// The text as an address when it is one of the "https" scheme, in any letter case, no longer
// as sent (its non-ASCII text percent-escaped) than any address the program asks for. A text
// that does not start so, or is longer than that limit as it stands, is refused before it is
// parsed: a hostile page's lists hold thousands of other addresses, and a page may make one
// megabytes long.
std::optional<WebUrl> httpsUrl(const QString &text);
// As httpsUrl for the address of the video a page shows, except that an "https" text too
// long to fetch fails with LinkVideoError::addressTooLong: the page does name a video, and
// saying there is none would be untrue.
std::optional<WebUrl> httpsVideoUrl(const QString &text);

// "&amp;" written back as "&", as pages escape addresses inside attributes.
QString unescapedAmpersands(QString text);

} // namespace stashwick
