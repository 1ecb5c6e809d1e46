// Addresses written into test tables: parsed, or the test stops with the bad text.
#pragma once

#include "links/WebUrl.h"

#include <stdexcept>

namespace stashwick {

inline WebUrl testUrl(const char *text)
{
    const auto url = WebUrl::parse(QString::fromUtf8(text));
    if (!url)
        throw std::invalid_argument(std::string("not an address: ") + text);
    return *url;
}

} // namespace stashwick
