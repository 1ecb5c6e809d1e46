// Addresses written into test tables: parsed, or the test stops with the bad text.
#pragma once

#include "web/WebUrl.h"

#include <stdexcept>

namespace stashwick {

inline WebUrl testUrl(const QString &text)
{
    const auto url = WebUrl::parse(text);
    if (!url)
        throw std::invalid_argument("not an address: " + text.toStdString());
    return *url;
}

inline WebUrl testUrl(const char *text)
{
    return testUrl(QString::fromUtf8(text));
}

} // namespace stashwick
