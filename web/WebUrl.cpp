#include "web/WebUrl.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

#include <cctype>

namespace stashwick {
namespace {

bool isAsciiAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
bool isUnreserved(QChar c)
{
    return isAsciiAlpha(c) || isAsciiDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}
bool isSubDelim(QChar c)
{
    return QStringView(u"!$&'()*+,;=").contains(c);
}

// Space, controls and the delimiters RFC 3986 never allows unescaped anywhere.
bool isForbidden(QChar c)
{
    return c.unicode() <= 0x20 || c.unicode() == 0x7f;
}

// Re-encodes a path, query or fragment: keeps valid characters and escapes, encodes
// non-ASCII text and stray marks; nothing when the text holds a forbidden character.
std::optional<QString> normalisedComponent(QStringView text, QStringView extraAllowed)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isForbidden(c))
            return std::nullopt;
        if (c == u'%') {
            if (i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
                out += c;
                continue;
            }
            out += QStringLiteral("%25");
            continue;
        }
        if (c.unicode() < 0x80 &&
            (isUnreserved(c) || isSubDelim(c) || c == u':' || c == u'@' || extraAllowed.contains(c))) {
            out += c;
            continue;
        }
        // Non-ASCII (as UTF-8, surrogate pairs together) and marks like "|" or "^".
        QString piece(c);
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            piece += text[++i];
        const QByteArray utf8 = piece.toUtf8();
        for (unsigned char byte : utf8)
            out += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

std::optional<QString> normalisedHost(const QString &host)
{
    if (host.startsWith(u'[')) {
        if (!host.endsWith(u']') || host.size() < 3)
            return std::nullopt;
        for (QChar c : QStringView(host).mid(1, host.size() - 2))
            if (!(isHexDigit(c) || c == u':' || c == u'.' || c == u'v' || c == u'V'))
                return std::nullopt;
        return host;
    }
    bool ascii = true;
    for (QChar c : host) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            continue;
        }
        if (!(isUnreserved(c) || isSubDelim(c) || c == u'%'))
            return std::nullopt;
    }
    if (ascii)
        return host;
    const QByteArray ace = QUrl::toAce(host);
    if (ace.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(ace);
}

QString removeDotSegments(QString input)
{
    QString output;
    while (!input.isEmpty()) {
        if (input.startsWith(u"../"))
            input.remove(0, 3);
        else if (input.startsWith(u"./"))
            input.remove(0, 2);
        else if (input.startsWith(u"/./"))
            input.remove(0, 2);
        else if (input == u"/.")
            input = QStringLiteral("/");
        else if (input.startsWith(u"/../") || input == u"/..") {
            input = input == u"/.." ? QStringLiteral("/") : input.mid(3);
            const qsizetype slash = output.lastIndexOf(u'/');
            output.truncate(slash < 0 ? 0 : slash);
        } else if (input == u"." || input == u"..")
            input.clear();
        else {
            const qsizetype start = input.startsWith(u'/') ? 1 : 0;
            qsizetype next = input.indexOf(u'/', start);
            if (next < 0)
                next = input.size();
            output += input.left(next);
            input.remove(0, next);
        }
    }
    return output;
}

struct Reference {
    std::optional<QString> scheme;
    std::optional<QString> authority;
    QString path;
    std::optional<QString> query;
    std::optional<QString> fragment;
};

Reference splitReference(const QString &text)
{
    Reference ref;
    qsizetype pos = 0;
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    if (!text.isEmpty() && isAsciiAlpha(text[0])) {
        qsizetype i = 1;
        while (i < text.size() && (isAsciiAlpha(text[i]) || isAsciiDigit(text[i]) || text[i] == u'+' ||
                                   text[i] == u'-' || text[i] == u'.'))
            ++i;
        if (i < text.size() && text[i] == u':') {
            ref.scheme = text.left(i);
            pos = i + 1;
        }
    }
    if (text.mid(pos, 2) == u"//") {
        qsizetype end = pos + 2;
        while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
            ++end;
        ref.authority = text.mid(pos + 2, end - pos - 2);
        pos = end;
    }
    qsizetype pathEnd = pos;
    while (pathEnd < text.size() && text[pathEnd] != u'?' && text[pathEnd] != u'#')
        ++pathEnd;
    ref.path = text.mid(pos, pathEnd - pos);
    pos = pathEnd;
    if (pos < text.size() && text[pos] == u'?') {
        qsizetype end = text.indexOf(u'#', pos);
        if (end < 0)
            end = text.size();
        ref.query = text.mid(pos + 1, end - pos - 1);
        pos = end;
    }
    if (pos < text.size() && text[pos] == u'#')
        ref.fragment = text.mid(pos + 1);
    return ref;
}

QString mergePaths(const WebUrl &base, const QString &relative)
{
    if (base.hasAuthority() && base.path().isEmpty())
        return u'/' + relative;
    const qsizetype slash = base.path().lastIndexOf(u'/');
    return base.path().left(slash + 1) + relative;
}

} // namespace

QString percentDecoded(const QString &text)
{
    if (!text.contains(u'%'))
        return text;
    QByteArray bytes;
    const QByteArray utf8 = text.toUtf8();
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '%' && i + 2 < utf8.size() && std::isxdigit(static_cast<unsigned char>(utf8[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(utf8[i + 2]))) {
            bytes += static_cast<char>(QByteArray::fromHex(utf8.mid(i + 1, 2)).at(0));
            i += 2;
        } else {
            bytes += utf8[i];
        }
    }
    return QString::fromUtf8(bytes);
}

const WebUrl::RareParts &WebUrl::rare() const
{
    static const RareParts none;
    return m_rare ? *m_rare : none;
}

WebUrl::RareParts &WebUrl::rareToChange()
{
    if (!m_rare)
        m_rare = new RareParts;
    return *m_rare;
}

void WebUrl::setQuery(std::optional<QString> query)
{
    if (query || m_rare)
        rareToChange().query = std::move(query);
}

void WebUrl::setFragment(std::optional<QString> fragment)
{
    if (fragment || m_rare)
        rareToChange().fragment = std::move(fragment);
}

std::optional<WebUrl> WebUrl::parse(const QString &text)
{
    const Reference ref = splitReference(text);
    if (!ref.scheme)
        return std::nullopt;
    WebUrl url;
    url.m_scheme = *ref.scheme;
    if (ref.authority) {
        url.m_hasAuthority = true;
        QString authority = *ref.authority;
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0) {
            const QString userInfo = authority.left(at);
            authority = authority.mid(at + 1);
            const auto encoded = normalisedComponent(userInfo, u"");
            if (!encoded)
                return std::nullopt;
            const qsizetype colon = encoded->indexOf(u':');
            url.rareToChange().user = colon < 0 ? *encoded : encoded->left(colon);
            if (colon >= 0)
                url.rareToChange().password = encoded->mid(colon + 1);
        }
        qsizetype portColon = -1;
        if (authority.startsWith(u'[')) {
            const qsizetype close = authority.indexOf(u']');
            if (close < 0)
                return std::nullopt;
            if (close + 1 < authority.size()) {
                if (authority[close + 1] != u':')
                    return std::nullopt;
                portColon = close + 1;
            }
        } else {
            portColon = authority.lastIndexOf(u':');
        }
        const QString hostText = portColon < 0 ? authority : authority.left(portColon);
        if (portColon >= 0) {
            const QString portText = authority.mid(portColon + 1);
            if (!portText.isEmpty()) {
                if (portText.size() > 5)
                    return std::nullopt;
                for (QChar c : portText)
                    if (!isAsciiDigit(c))
                        return std::nullopt;
                const int port = portText.toInt();
                if (port > 65535)
                    return std::nullopt;
                url.rareToChange().port = port;
            }
        }
        const auto host = normalisedHost(hostText);
        if (!host)
            return std::nullopt;
        url.m_host = *host;
    }
    const auto path = normalisedComponent(ref.path, u"/");
    if (!path)
        return std::nullopt;
    url.m_path = *path;
    if (ref.query) {
        const auto query = normalisedComponent(*ref.query, u"/?");
        if (!query)
            return std::nullopt;
        url.rareToChange().query = *query;
    }
    if (ref.fragment) {
        const auto fragment = normalisedComponent(*ref.fragment, u"/?#");
        if (!fragment)
            return std::nullopt;
        url.rareToChange().fragment = *fragment;
    }
    return url;
}

std::optional<WebUrl> WebUrl::resolved(const QString &reference) const
{
    const Reference ref = splitReference(reference);
    if (ref.scheme)
        return parse(reference);
    QString result = m_scheme + u':';
    QString path;
    std::optional<QString> query;
    if (ref.authority) {
        result += QStringLiteral("//") + *ref.authority;
        path = removeDotSegments(ref.path);
        query = ref.query;
    } else {
        if (m_hasAuthority) {
            // Everything of this address before its path.
            WebUrl authorityOnly = *this;
            authorityOnly.m_path.clear();
            authorityOnly.setQuery(std::nullopt);
            authorityOnly.setFragment(std::nullopt);
            result = authorityOnly.toString();
        }
        if (ref.path.isEmpty()) {
            path = m_path;
            query = ref.query ? ref.query : this->query();
        } else {
            path = removeDotSegments(ref.path.startsWith(u'/') ? ref.path : mergePaths(*this, ref.path));
            query = ref.query;
        }
    }
    result += path;
    if (query)
        result += u'?' + *query;
    if (ref.fragment)
        result += u'#' + *ref.fragment;
    return parse(result);
}

QString WebUrl::decodedPath() const
{
    return percentDecoded(m_path);
}

QString WebUrl::toString() const
{
    const RareParts &parts = rare();
    QString out = m_scheme + u':';
    if (m_hasAuthority) {
        out += u"//";
        if (parts.user) {
            out += *parts.user;
            if (parts.password)
                out += u':' + *parts.password;
            out += u'@';
        }
        out += m_host.value_or(QString());
        if (parts.port)
            out += u':' + QString::number(*parts.port);
    }
    out += m_path;
    if (parts.query)
        out += u'?' + *parts.query;
    if (parts.fragment)
        out += u'#' + *parts.fragment;
    return out;
}

} // namespace stashwick
