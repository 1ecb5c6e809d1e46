#include "net/HttpCookieJar.h"

#include <QDateTime>
#include <QStringList>

namespace stashwick {
namespace {

bool domainMatches(const QString &host, QString domain, bool subdomains)
{
    if (domain.startsWith(u'.'))
        domain.remove(0, 1);
    domain = domain.toLower();
    if (host == domain)
        return true;
    return subdomains && host.endsWith(u'.' + domain);
}

bool pathMatches(const QString &requestPath, const QString &cookiePath)
{
    const QString path = requestPath.isEmpty() ? QStringLiteral("/") : requestPath;
    if (cookiePath.isEmpty() || path == cookiePath)
        return true;
    if (!path.startsWith(cookiePath))
        return false;
    return cookiePath.endsWith(u'/') || path.at(cookiePath.size()) == u'/';
}

} // namespace

void HttpCookieJar::add(const Cookie &cookie)
{
    const auto flag = [](bool on) { return QByteArray(on ? "TRUE" : "FALSE"); };
    m_lines.append(QByteArrayList{cookie.domain.toUtf8(), flag(cookie.includeSubdomains), cookie.path.toUtf8(),
                                  flag(cookie.secure), QByteArray::number(cookie.expiry), cookie.name.toUtf8(),
                                  cookie.value.toUtf8()}
                       .join('\t'));
}

std::optional<QString> HttpCookieJar::cookieHeader(const WebUrl &url) const
{
    if (url.scheme().compare(u"https", Qt::CaseInsensitive) != 0 || !url.host())
        return std::nullopt;
    const QString host = url.lowercaseHost();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QStringList pairs;
    for (const QByteArray &line : m_lines) {
        QByteArray entry = line;
        if (entry.startsWith("#HttpOnly_"))
            entry.remove(0, int(sizeof("#HttpOnly_") - 1));
        const QList<QByteArray> fields = entry.split('\t');
        if (fields.size() < 7)
            continue;
        const qint64 expiry = fields[4].toLongLong();
        if (!domainMatches(host, QString::fromUtf8(fields[0]), fields[1] == "TRUE") ||
            !pathMatches(url.path(), QString::fromUtf8(fields[2])) || (expiry != 0 && expiry <= now))
            continue;
        pairs << QString::fromUtf8(fields[5]) + u'=' + QString::fromUtf8(fields[6]);
    }
    if (pairs.isEmpty())
        return std::nullopt;
    return pairs.join(QStringLiteral("; "));
}

} // namespace stashwick
