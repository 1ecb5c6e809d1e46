// The one policy for which addresses the program may touch: ordinary public web
// addresses only. It judges names; the HTTP layer also checks the address it connects to.
#pragma once

#include "web/WebUrl.h"

#include <QStringView>

namespace stashwick::PublicWebUrl {

// The longest address the program asks for, in characters as sent: no web server answers a
// longer one (the common ones stop at 8 or 16 KiB and answer 414), so a page that names a longer
// one names nothing to fetch, and the address goes no further than this check.
inline constexpr qsizetype kMaxLength = 64 * 1024;

bool allows(const WebUrl &url);
// Whether the address, as it is sent (non-ASCII text percent-escaped as UTF-8), is longer than
// kMaxLength.
bool isTooLong(const WebUrl &url);
bool isValidLabel(QStringView label);

} // namespace stashwick::PublicWebUrl
