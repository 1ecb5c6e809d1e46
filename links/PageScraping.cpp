#include "links/PageScraping.h"

#include "web/Regex.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace stashwick {
namespace {

bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

bool sameIgnoringAsciiCase(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Walks the start tags of one name through a page, left to right, and reads each one's
// attributes. Every character is looked at a bounded number of times: a tag ends at the
// first ">" outside a quoted value, or with the page.
class StartTags {
public:
    StartTags(QStringView html, QStringView name) : m_html(html), m_name(name) {}

    // Moves to the next tag; false when the page holds no more.
    bool next()
    {
        m_attributes.clear();
        const QString opening = u'<' + m_name.toString();
        for (;;) {
            const qsizetype start = m_html.indexOf(opening, m_position, Qt::CaseInsensitive);
            if (start < 0) {
                m_position = m_html.size();
                return false;
            }
            m_position = start + opening.size();
            if (m_position < m_html.size() && (isHtmlSpace(m_html[m_position]) || m_html[m_position] == u'/')) {
                readAttributes();
                return true;
            }
        }
    }

    // The values of the named attribute in the current tag.
    QList<QStringView> values(QStringView name) const
    {
        QList<QStringView> found;
        for (const auto &[attribute, value] : m_attributes)
            if (sameIgnoringAsciiCase(attribute, name))
                found.append(value);
        return found;
    }

private:
    void readAttributes()
    {
        const qsizetype end = m_html.size();
        while (m_position < end) {
            const QChar c = m_html[m_position];
            if (c == u'>') {
                ++m_position;
                return;
            }
            if (isHtmlSpace(c) || c == u'/') {
                ++m_position;
                continue;
            }
            const qsizetype nameStart = m_position;
            while (m_position < end && !isHtmlSpace(m_html[m_position]) && m_html[m_position] != u'=' &&
                   m_html[m_position] != u'>' && m_html[m_position] != u'/')
                ++m_position;
            const QStringView name = m_html.sliced(nameStart, m_position - nameStart);
            skipSpaces();
            if (m_position < end && m_html[m_position] == u'=') {
                ++m_position;
                skipSpaces();
                if (const auto value = readValue())
                    m_attributes.append({name, *value});
            }
        }
    }

    // A quoted value ends at the next quote mark of either kind and counts only when one
    // closes it; an unquoted one at a space or ">".
    std::optional<QStringView> readValue()
    {
        const qsizetype end = m_html.size();
        if (m_position < end && isQuote(m_html[m_position])) {
            const qsizetype start = ++m_position;
            while (m_position < end && !isQuote(m_html[m_position]))
                ++m_position;
            if (m_position == end)
                return std::nullopt;
            return m_html.sliced(start, m_position++ - start);
        }
        const qsizetype start = m_position;
        while (m_position < end && !isHtmlSpace(m_html[m_position]) && m_html[m_position] != u'>')
            ++m_position;
        return m_html.sliced(start, m_position - start);
    }

    void skipSpaces()
    {
        while (m_position < m_html.size() && isHtmlSpace(m_html[m_position]))
            ++m_position;
    }

    QStringView m_html;
    QStringView m_name;
    qsizetype m_position = 0;
    QList<std::pair<QStringView, QStringView>> m_attributes;
};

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
    StartTags tags(html, u"meta");
    while (tags.next()) {
        QList<QStringView> names = tags.values(u"property") + tags.values(u"name");
        const bool named = std::any_of(names.cbegin(), names.cend(),
                                       [&](QStringView value) { return sameIgnoringAsciiCase(value, name); });
        if (!named)
            continue;
        for (const QStringView content : tags.values(u"content"))
            if (!content.isEmpty())
                return content.toString();
    }
    return std::nullopt;
}

std::optional<QString> tagAttribute(const QString &tag, const QString &attribute, const QString &html,
                                    const std::function<bool(QStringView)> &accepts)
{
    StartTags tags(html, tag);
    while (tags.next()) {
        for (const QStringView value : tags.values(attribute))
            if (!value.isEmpty() && (!accepts || accepts(value)))
                return value.toString();
    }
    return std::nullopt;
}

std::optional<QString> attributeOfTagWith(const QString &tag, const QString &key, const QString &keyValue,
                                          const QString &attribute, const QString &html)
{
    StartTags tags(html, tag);
    while (tags.next()) {
        const QList<QStringView> keys = tags.values(key);
        if (std::none_of(keys.cbegin(), keys.cend(),
                         [&](QStringView value) { return sameIgnoringAsciiCase(value, keyValue); }))
            continue;
        for (const QStringView value : tags.values(attribute))
            if (!value.isEmpty())
                return value.toString();
    }
    return std::nullopt;
}

std::optional<double> manifestSeconds(const QString &manifest)
{
    static const QString pattern = QStringLiteral(R"re(mediaPresentationDuration="PT([0-9.]+)S")re");
    const auto seconds = firstCapture(pattern, manifest);
    if (!seconds)
        return std::nullopt;
    const QByteArray text = seconds->toLatin1();
    double value = 0;
    const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), value);
    if (error != std::errc() || end != text.constData() + text.size())
        return std::nullopt;
    return value;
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
