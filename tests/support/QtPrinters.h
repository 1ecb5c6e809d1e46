// Lets GoogleTest print Qt strings, our addresses and our errors in failure messages.
#pragma once

#include "net/LinkVideoError.h"
#include "web/WebUrl.h"

#include <QString>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace stashwick {
inline void PrintTo(const WebUrl &url, std::ostream *out)
{
    *out << url.toString().toStdString();
}
inline void PrintTo(const LinkVideoError &error, std::ostream *out)
{
    *out << error.what();
}
} // namespace stashwick
