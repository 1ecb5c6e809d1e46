#include "links/PageScraping.h"

#include "web/Regex.h"

#include <stdexcept>

namespace stashwick {
namespace {

// A backslash before any ASCII mark makes it literal in ICU; letters, digits and
// non-ASCII text are literal as they stand (escaping them would change their meaning).
QString escapedForPattern(const QString &text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        if (c.unicode() < 0x80 && !c.isLetterOrNumber() && c != u'_')
            out += u'\\';
        out += c;
    }
    return out;
}

} // namespace

std::optional<QString> firstCapture(const QString &pattern, const QString &text)
{
    try {
        const auto regex = Regex::cached(pattern, Regex::CaseInsensitive | Regex::DotMatchesLineBreaks);
        const auto match = regex->firstMatch(text);
        if (!match || match->groups.size() < 2 || match->groups[1].isNull())
            return std::nullopt;
        return match->groups[1];
    } catch (const std::invalid_argument &) {
        return std::nullopt;
    }
}

std::optional<QString> metaContent(const QString &name, const QString &html)
{
    const QString escaped = escapedForPattern(name);
    const QString nameFirst = QStringLiteral(R"(<meta[^>]+(?:property|name)=["'])") + escaped +
                              QStringLiteral(R"(["'][^>]+content=["']([^"']+)["'])");
    const QString contentFirst = QStringLiteral(R"(<meta[^>]+content=["']([^"']+)["'][^>]+(?:property|name)=["'])") +
                                 escaped + QStringLiteral(R"(["'])");
    if (auto content = firstCapture(nameFirst, html))
        return content;
    return firstCapture(contentFirst, html);
}

QString safeVideoFilename(const QString &stem)
{
    static const QStringView allowed = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";
    QString name;
    // Every allowed character is ASCII, so a character outside the set goes whole: no
    // surrogate half of it is ever kept.
    for (QChar c : stem)
        if (allowed.contains(c))
            name += c;
    name.replace(QStringLiteral(".."), QString());
    if (name.isEmpty())
        name = QStringLiteral("video");
    if (!name.toLower().endsWith(QStringLiteral(".mp4")))
        name += QStringLiteral(".mp4");
    return name;
}

QString unescapedAmpersands(QString text)
{
    return text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

} // namespace stashwick
