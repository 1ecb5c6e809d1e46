// Lets GoogleTest print Qt strings and our addresses in failure messages.
#pragma once

#include "links/WebUrl.h"

#include <QString>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace stashwick {
inline void PrintTo(const WebUrl &url, std::ostream *out) { *out << url.toString().toStdString(); }
} // namespace stashwick
