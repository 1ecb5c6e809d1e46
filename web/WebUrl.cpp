#include "web/WebUrl.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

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
// The value of a hexadecimal digit, or -1.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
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

// The ASCII characters a component keeps as they are: unreserved ones, sub-delimiters, ":",
// "@" and the component's own. A table, since a page may hand over megabytes of address.
class KeptCharacters {
public:
    constexpr explicit KeptCharacters(std::u16string_view own)
    {
        for (const std::u16string_view set :
             {std::u16string_view(u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~"),
              std::u16string_view(u"!$&'()*+,;=:@"), own})
            for (const char16_t c : set)
                m_kept[c] = true;
    }
    bool operator()(QChar c) const { return c.unicode() < m_kept.size() && m_kept[c.unicode()]; }

private:
    std::array<bool, 0x80> m_kept{};
};

constexpr KeptCharacters kKeptInUserInfo(u"");
constexpr KeptCharacters kKeptInPath(u"/");
constexpr KeptCharacters kKeptInQuery(u"/?");
constexpr KeptCharacters kKeptInFragment(u"/?#");

// Appends "%XX" for each UTF-8 byte of `text`: a table, not a formatted string a byte, and
// a few hundred escapes at a time, since a page may hand over megabytes of such text in runs
// of one mark between letters. A run of ASCII marks is written from its characters, with no
// UTF-8 copy made of it.
void appendPercentEncoded(QString &out, QStringView text)
{
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    const auto append = [&out](const auto &bytes) {
        std::array<char16_t, 3 * 128> escapes;
        std::size_t filled = 0;
        for (const auto byte : bytes) {
            const auto value = static_cast<unsigned char>(byte);
            escapes[filled++] = u'%';
            escapes[filled++] = kHex[value >> 4];
            escapes[filled++] = kHex[value & 0xf];
            if (filled == escapes.size()) {
                out.append(QStringView(escapes.data(), qsizetype(filled)));
                filled = 0;
            }
        }
        out.append(QStringView(escapes.data(), qsizetype(filled)));
    };
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        append(std::u16string_view(reinterpret_cast<const char16_t *>(text.data()), std::size_t(text.size())));
    else
        append(text.toUtf8());
}

// Re-encodes a path, query or fragment: keeps valid characters and escapes, encodes
// non-ASCII text and stray marks; nothing when the text holds a forbidden character.
std::optional<QString> normalisedComponent(QStringView text, const KeptCharacters &kept)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i;
        while (end < text.size() && kept(text[end]))
            ++end;
        out += text.sliced(i, end - i);
        if (end == text.size())
            break;
        i = end;
        const QChar c = text[i];
        if (isForbidden(c))
            return std::nullopt;
        if (c == u'%') {
            const bool escape = i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
            out += escape ? QStringView(u"%") : QStringView(u"%25");
            ++i;
            continue;
        }
        // Non-ASCII text (surrogate pairs together) and marks like "|" or "^", a run at a time.
        end = i + 1;
        while (end < text.size() && !isForbidden(text[end]) && text[end] != u'%' && !kept(text[end]))
            ++end;
        appendPercentEncoded(out, text.sliced(i, end - i));
        i = end;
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

// How many dots the segment at the start of `text` is made of: one or two, plain or escaped
// ("%2e" in either letter case), as browsers take "%2e%2e" for ".."; 0 for any other segment.
// `length` becomes the segment's length.
int dotSegment(QStringView text, qsizetype &length)
{
    int dots = 0;
    qsizetype at = 0;
    while (dots <= 2 && at < text.size() && text[at] != u'/') {
        if (text[at] == u'.')
            at += 1;
        else if (text.sliced(at).startsWith(u"%2e", Qt::CaseInsensitive))
            at += 3;
        else
            return 0;
        ++dots;
    }
    if (dots > 2)
        return 0;
    length = at;
    return dots;
}

// RFC 3986 5.2.4, walking the input once: each step consumes from the front of what is left
// and the output only grows at its end or loses its last segment, so a path of a million
// "/.." costs a million steps, not a copy of the rest of the path for each.
QString removeDotSegments(QStringView input)
{
    QString output;
    output.reserve(input.size());
    const auto dropLastSegment = [&output] {
        const qsizetype slash = output.lastIndexOf(u'/');
        output.truncate(slash < 0 ? 0 : slash);
    };
    qsizetype at = 0;
    while (at < input.size()) {
        const QStringView rest = input.sliced(at);
        qsizetype length = 0;
        if (!rest.startsWith(u'/')) {
            // "./" and "../" at the path's start go, as do a lone "." and "..".
            if (dotSegment(rest, length) > 0) {
                at = std::min(input.size(), at + length + 1);
                continue;
            }
        } else if (const int dots = dotSegment(rest.sliced(1), length); dots > 0) {
            // "/." and "/.." give way to the "/" that follows them, or to one of their own at
            // the end; ".." takes the segment before it along.
            if (dots == 2)
                dropLastSegment();
            at += 1 + length;
            if (at == input.size())
                output += u'/';
            continue;
        }
        qsizetype next = input.indexOf(u'/', at + (rest.startsWith(u'/') ? 1 : 0));
        if (next < 0)
            next = input.size();
        output += input.sliced(at, next - at);
        at = next;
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

QString percentEncoded(QStringView text, bool (*kept)(QChar))
{
    QString out;
    out.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        const bool keeping = kept(text[at]);
        qsizetype end = at + 1;
        while (end < text.size() && kept(text[end]) == keeping)
            ++end;
        if (keeping)
            out += text.sliced(at, end - at);
        else
            appendPercentEncoded(out, text.sliced(at, end - at));
        at = end;
    }
    return out;
}

QString percentDecoded(const QString &text)
{
    if (!text.contains(u'%'))
        return text;
    const QByteArray utf8 = text.toUtf8();
    const char *in = utf8.constData();
    const qsizetype size = utf8.size();
    QByteArray bytes(size, Qt::Uninitialized);
    char *out = bytes.data();
    for (qsizetype i = 0; i < size; ++i) {
        const int high = in[i] == '%' && i + 2 < size ? hexValue(in[i + 1]) : -1;
        const int low = high < 0 ? -1 : hexValue(in[i + 2]);
        if (low < 0) {
            *out++ = in[i];
            continue;
        }
        *out++ = static_cast<char>(high * 16 + low);
        i += 2;
    }
    bytes.truncate(out - bytes.constData());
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
            const auto encoded = normalisedComponent(userInfo, kKeptInUserInfo);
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
    const auto path = normalisedComponent(ref.path, kKeptInPath);
    if (!path)
        return std::nullopt;
    url.m_path = *path;
    if (ref.query) {
        const auto query = normalisedComponent(*ref.query, kKeptInQuery);
        if (!query)
            return std::nullopt;
        url.rareToChange().query = *query;
    }
    if (ref.fragment) {
        const auto fragment = normalisedComponent(*ref.fragment, kKeptInFragment);
        if (!fragment)
            return std::nullopt;
        url.rareToChange().fragment = *fragment;
    }
    return url;
}

std::optional<WebUrl> WebUrl::resolved(const QString &reference) const
{
    const Reference ref = splitReference(reference);
    QString result = ref.scheme.value_or(m_scheme) + u':';
    QString path;
    std::optional<QString> query;
    bool withAuthority = ref.authority.has_value();
    if (ref.scheme || ref.authority) {
        if (ref.authority)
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
            withAuthority = true;
        }
        if (ref.path.isEmpty()) {
            path = m_path;
            query = ref.query ? ref.query : this->query();
        } else {
            path = removeDotSegments(ref.path.startsWith(u'/') ? ref.path : mergePaths(*this, ref.path));
            query = ref.query;
        }
    }
    // Without a host, a path that the dot segments left starting with "//" would be read back
    // as a host ("https:/.//elsewhere/x"): no address says that, so there is none.
    if (!withAuthority && path.startsWith(QStringLiteral("//")))
        return std::nullopt;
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
