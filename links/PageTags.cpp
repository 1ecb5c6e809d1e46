/*
 * Scans the page text for "<" and records the tags with wanted names in two flat lists, one of
 * tags and one of attributes, where each tag points at its own run of attributes. The queries then
 * search those lists in page order and never go back to the text. Names and values are views, so
 * the text has to stay alive while they are used. A thread-local pointer to the innermost set of
 * shared readings lets repeated requests for an equal page text return the reading already made.
 */
#include "links/PageTags.h"

#include <algorithm>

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

bool sameIgnoringCase(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Null while no SharedReadings lives on this thread. It doesn't own what it points to.
thread_local PageTags::SharedReadings *tCurrentReadings = nullptr;

} // namespace

PageTags::PageTags(QStringView html, std::initializer_list<QStringView> names) : m_html(html), m_names(names)
{
    // Where the walk of each name looks for its next tag: after the end of its last one.
    std::vector<qsizetype> resume(m_names.size(), 0);
    // Each "<" is tried, even one inside another tag's quoted value: in <video title="<img
    // src=x>"> the img is recorded as well, because the resume position of one name doesn't hold
    // back the others.
    for (qsizetype at = html.indexOf(u'<'); at >= 0; at = html.indexOf(u'<', at + 1)) {
        for (qsizetype name = 0; name < qsizetype(m_names.size()); ++name) {
            const qsizetype nameEnd = at + 1 + m_names[name].size();
            // The bound on nameEnd comes before the slice and also covers the character read after
            // the name.
            if (at < resume[name] || nameEnd >= html.size() ||
                !sameIgnoringCase(html.sliced(at + 1, m_names[name].size()), m_names[name]))
                continue;
            // The character after the name keeps "<metadata" from passing for "meta". A tag closed
            // right after its name has no attributes to find and isn't recorded.
            if (isHtmlSpace(html[nameEnd]) || html[nameEnd] == u'/')
                resume[name] = readTag(name, nameEnd);
        }
    }
}

// Without shared readings the result views the caller's string, which must outlive it; with them
// it views the kept copy, so it must not be used after the SharedReadings is gone.
std::shared_ptr<const PageTags> PageTags::ofResolverPage(const QString &html)
{
    const auto read = [](QStringView text) {
        return std::make_shared<const PageTags>(
            text, std::initializer_list<QStringView>{u"meta", u"video", u"source", u"img"});
    };
    SharedReadings *shared = tCurrentReadings;
    if (!shared)
        return read(html);
    for (const auto &[text, tags] : shared->m_readings)
        if (text == html)
            return tags;
    // The reading views the kept copy, which holds the text for as long as the readings live.
    const QString &kept = shared->m_readings.emplace_back(html, nullptr).first;
    return shared->m_readings.back().second = read(kept);
}

// An inner instance starts empty and hides the enclosing one until it ends, so instances must end
// on the thread that made them, in reverse order.
PageTags::SharedReadings::SharedReadings() : m_enclosing(tCurrentReadings)
{
    tCurrentReadings = this;
}

PageTags::SharedReadings::~SharedReadings()
{
    tCurrentReadings = m_enclosing;
}

qsizetype PageTags::readTag(qsizetype name, qsizetype from)
{
    // The attributes of this tag follow one another in the list because one tag is read to its end
    // before another is begun.
    m_tags.push_back({name, qsizetype(m_attributes.size()), 0});
    const qsizetype end = m_html.size();
    qsizetype at = from;
    while (at < end) {
        const QChar c = m_html[at];
        if (c == u'>')
            return at + 1;
        if (isHtmlSpace(c) || c == u'/') {
            ++at;
            continue;
        }
        const qsizetype nameStart = at;
        // A stray "=" leaves the name empty, but the step past "=" below still moves on, so the
        // loop can't stall.
        while (at < end && !isHtmlSpace(m_html[at]) && m_html[at] != u'=' && m_html[at] != u'>' && m_html[at] != u'/')
            ++at;
        const QStringView attributeName = m_html.sliced(nameStart, at - nameStart);
        skipSpaces(at);
        if (at < end && m_html[at] == u'=') {
            ++at;
            skipSpaces(at);
            // An unclosed quote moves the position to the page's end, so the tag keeps its earlier
            // attributes and no later tag of this name is looked for.
            if (const auto value = readValue(at)) {
                m_attributes.push_back({attributeName, *value});
                ++m_tags.back().attributeCount;
            }
        }
    }
    return end;
}

// A quoted value ends at the next quote mark of either kind and counts only when one closes
// it; an unquoted one at a space or ">".
std::optional<QStringView> PageTags::readValue(qsizetype &at) const
{
    const qsizetype end = m_html.size();
    if (at < end && isQuote(m_html[at])) {
        const qsizetype start = ++at;
        while (at < end && !isQuote(m_html[at]))
            ++at;
        if (at == end)
            return std::nullopt;
        // The position moves past the closing quote only after the length is taken. In
        // content="it's" the value is "it", and reading goes on at the "s".
        return m_html.sliced(start, at++ - start);
    }
    const qsizetype start = at;
    while (at < end && !isHtmlSpace(m_html[at]) && m_html[at] != u'>')
        ++at;
    return m_html.sliced(start, at - start);
}

void PageTags::skipSpaces(qsizetype &at) const
{
    while (at < m_html.size() && isHtmlSpace(m_html[at]))
        ++at;
}

std::vector<QStringView> PageTags::values(const Tag &tag, QStringView name) const
{
    std::vector<QStringView> found;
    for (qsizetype index = tag.firstAttribute; index < tag.firstAttribute + tag.attributeCount; ++index)
        if (sameIgnoringCase(m_attributes[index].name, name))
            found.push_back(m_attributes[index].value);
    return found;
}

// When the name was not among those read, the empty result compares unequal to every tag's index,
// so the queries find nothing.
std::optional<qsizetype> PageTags::nameIndex(QStringView tag) const
{
    for (qsizetype index = 0; index < qsizetype(m_names.size()); ++index)
        if (sameIgnoringCase(m_names[index], tag))
            return index;
    return std::nullopt;
}

std::optional<QStringView> PageTags::metaContent(QStringView name) const
{
    return valueOfTagWith(u"meta", {u"property", u"name"}, name, u"content");
}

std::optional<QStringView> PageTags::attribute(QStringView tag, QStringView attribute,
                                               const std::function<bool(QStringView)> &accepts) const
{
    const auto wanted = nameIndex(tag);
    for (const Tag &candidate : m_tags) {
        if (candidate.name != wanted)
            continue;
        for (const QStringView value : values(candidate, attribute))
            if (!value.isEmpty() && (!accepts || accepts(value)))
                return value;
    }
    return std::nullopt;
}

std::optional<QStringView> PageTags::attributeOfTagWith(QStringView tag, QStringView key, QStringView keyValue,
                                                        QStringView attribute) const
{
    return valueOfTagWith(tag, {key}, keyValue, attribute);
}

// A tag whose key matches but whose wanted attribute is missing or empty doesn't end the search:
// after <meta name="a" content=""> a later <meta name="a" content="b"> still gives "b".
std::optional<QStringView> PageTags::valueOfTagWith(QStringView tag, std::initializer_list<QStringView> keys,
                                                    QStringView keyValue, QStringView attribute) const
{
    const auto wanted = nameIndex(tag);
    const auto keyed = [&](const Tag &candidate) {
        for (const QStringView key : keys)
            for (const QStringView value : values(candidate, key))
                if (sameIgnoringCase(value, keyValue))
                    return true;
        return false;
    };
    for (const Tag &candidate : m_tags) {
        if (candidate.name != wanted || !keyed(candidate))
            continue;
        for (const QStringView value : values(candidate, attribute))
            if (!value.isEmpty())
                return value;
    }
    return std::nullopt;
}

} // namespace stashwick
