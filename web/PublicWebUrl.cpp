#include "web/PublicWebUrl.h"

#include <QStringList>

namespace stashwick::PublicWebUrl {
namespace {

const QStringList kRefusedTopLevelNames = {
    QStringLiteral("local"), QStringLiteral("localhost"), QStringLiteral("internal"), QStringLiteral("lan"),
    QStringLiteral("home"),  QStringLiteral("test"),      QStringLiteral("invalid"),  QStringLiteral("onion")};
const QString kRefusedZone = QStringLiteral("home.arpa");

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAllowedTopLevelName(const QString &name)
{
    if (name.size() < 2)
        return false;
    if (name.startsWith(u"xn--"))
        return true;
    for (QChar c : name)
        if (!isAsciiLetter(c))
            return false;
    return true;
}

// The length of the address's text, without making it: an address that is too long may run to
// megabytes. Only an address without credentials is measured.
qsizetype textLength(const WebUrl &url)
{
    const auto optionalLength = [](const std::optional<QString> &part) { return part ? 1 + part->size() : 0; };
    return url.scheme().size() + 3 + url.host().value_or(QString()).size() +
           (url.port() ? 1 + QString::number(*url.port()).size() : 0) + url.path().size() +
           optionalLength(url.query()) + optionalLength(url.fragment());
}

} // namespace

bool isValidLabel(QStringView label)
{
    if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
        return false;
    for (QChar c : label)
        if (!(isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-'))
            return false;
    return true;
}

bool isTooLong(const WebUrl &url)
{
    return textLength(url) > kMaxLength;
}

bool allows(const WebUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return false;
    if (url.user() || url.password())
        return false;
    if (url.port() && *url.port() != 443)
        return false;
    if (!url.host() || url.host()->isEmpty() || isTooLong(url))
        return false;
    const QString host = url.host()->toLower();
    if (host.endsWith(u'.') || host.size() > 253)
        return false;
    const QStringList labels = host.split(u'.', Qt::KeepEmptyParts);
    if (labels.size() < 2)
        return false;
    const QString &topLevel = labels.last();
    if (!isAllowedTopLevelName(topLevel) || kRefusedTopLevelNames.contains(topLevel))
        return false;
    if (host == kRefusedZone || host.endsWith(u'.' + kRefusedZone))
        return false;
    for (const QString &label : labels)
        if (!isValidLabel(label))
            return false;
    return true;
}

} // namespace stashwick::PublicWebUrl
