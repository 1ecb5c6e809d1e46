// Lets GoogleTest print Qt strings and sizes, our addresses and our errors in failure messages.
#pragma once

#include "net/LinkVideoError.h"
#include "web/WebUrl.h"

#include <QSize>
#include <QString>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
// As a picture's size is written, "360x640", which also serves as a test's name.
inline void PrintTo(const QSize &size, std::ostream *out)
{
    *out << size.width() << 'x' << size.height();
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
