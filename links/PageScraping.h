// Text scraping shared by the page resolvers (the first capture of a pattern, a meta tag's
// content) and the one rule that turns a stem into a video's suggested file name.
#pragma once

#include "web/WebUrl.h"

#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

namespace stashwick {

// Capture group 1 of the first match of `pattern` (case-insensitive, "." matching line
// breaks), or nothing: no match, group 1 took no part, the pattern does not compile, or the
// match ran past the regular-expression time limit.
std::optional<QString> firstCapture(const QString &pattern, const QString &text);

// The "content" of the first <meta> whose "property" or "name" is `name`, attributes in
// either order; entities stay as written and a quote ends the value. Names compare ignoring
// ASCII letter case. It reads the page in one pass, so thousands of unclosed tags in a
// hostile page cost no more than their length.
std::optional<QString> metaContent(const QString &name, const QString &html);

// The non-empty value of `attribute` in the first <`tag`> start tag that has one `accepts`
// takes (any, without a test), read as metaContent reads tags.
std::optional<QString> tagAttribute(const QString &tag, const QString &attribute, const QString &html,
                                    const std::function<bool(QStringView)> &accepts = {});

// The non-empty value of `attribute` in the first <`tag`> start tag whose `key` attribute
// is `keyValue`, both compared ignoring ASCII letter case, read as metaContent reads tags.
std::optional<QString> attributeOfTagWith(const QString &tag, const QString &key, const QString &keyValue,
                                          const QString &attribute, const QString &html);

// The length in seconds that a DASH manifest gives its presentation, when it is written in
// seconds alone (mediaPresentationDuration="PT61.53S"); nothing for any other form.
std::optional<double> manifestSeconds(const QString &manifest);

// Keeps only [A-Za-z0-9._-], removes "..", falls back to "video" and ends in ".mp4".
QString safeVideoFilename(const QString &stem);

// The text as an address when it is one of the "https" scheme, in any letter case. A text
// that does not start so is refused before it is parsed: a hostile page's lists hold
// thousands of other addresses.
std::optional<WebUrl> httpsUrl(const QString &text);

// "&amp;" written back as "&", as pages escape addresses inside attributes.
QString unescapedAmpersands(QString text);

} // namespace stashwick
