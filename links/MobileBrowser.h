// The user agents of the mobile browser that the page requests present themselves as: the
// services serve their lighter mobile pages, which carry the media addresses we read.
#pragma once

#include <QString>

namespace stashwick::MobileBrowser {

// Safari on iOS 17.5: the short-form and Instagram page requests and the sound-page capture.
inline QString safari17UserAgent()
{
    return QStringLiteral("Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
                          "Gecko) Version/17.5 Mobile/15E148 Safari/604.1");
}

// Safari on iOS 18.0: the Threads page and the Instagram web query.
inline QString safari18UserAgent()
{
    return QStringLiteral("Mozilla/5.0 (iPhone; CPU iPhone OS 18_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
                          "Gecko) Version/18.0 Mobile/15E148 Safari/604.1");
}

} // namespace stashwick::MobileBrowser
