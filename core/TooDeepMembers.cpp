#include "core/TooDeepMembers.h"

#include "core/LibraryRecords.h"

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <utility>
#include <vector>

namespace stashwick {
namespace {

// The records of the file, and where they lie: the top level (level 1), the items and the
// collections in its lists (level 3) and an item's source link (level 4).
enum class Record { None, Library, Item, Source, Collection };
constexpr int kRecordLevels = 4;

// Whether the key, as the file writes it between its quotes, names a member of the record.
bool isKnownMember(Record record, QByteArrayView writtenKey)
{
    const QString key =
        writtenKey.contains('\\')
            ? QJsonDocument::fromJson("[\"" + writtenKey.toByteArray() + "\"]").array().first().toString()
            : QString::fromUtf8(writtenKey);
    const auto among = [&](const auto &keys) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
    switch (record) {
    case Record::Library: return among(kFieldKeyViews<LibrarySnapshot>);
    case Record::Item: return among(kFieldKeyViews<SavedItem>);
    case Record::Source: return among(kFieldKeyViews<SourceLink::Parts>);
    case Record::Collection: return among(kFieldKeyViews<ItemCollection>);
    case Record::None: return true;
    }
    return true;
}

// An object or a list open at one of the upper levels.
struct Level {
    char bracket;
    Record record = Record::None;
    // An object's member being read; for a list, the key of the top level's member it is.
    QByteArrayView key = {};
    qsizetype memberStart = -1; // its key's opening quote
    qsizetype commaBefore = -1; // the comma before it, if any
    bool expectsKey = true;
};

class TooDeepScan {
public:
    explicit TooDeepScan(const QByteArray &text) : m_text(text) {}

    std::optional<QByteArray> run()
    {
        int depth = 0;
        for (qsizetype at = 0; at < m_text.size();) {
            const char c = m_text[at];
            if (c == '"') {
                const qsizetype end = pastString(at);
                if (end < 0)
                    return std::nullopt;
                if (atTopLevel(depth) && m_levels.back().bracket == '{' && m_levels.back().expectsKey)
                    startMember(at, end);
                at = end;
            } else if (c == '{' || c == '[') {
                if (depth == kMaxKeptNesting) {
                    if (!cutMember(at, depth))
                        return std::nullopt;
                    continue;
                }
                if (++depth <= kRecordLevels)
                    m_levels.push_back(opened(c));
                ++at;
            } else if (c == '}' || c == ']') {
                if (depth == 0)
                    return std::nullopt;
                if (depth-- <= kRecordLevels)
                    m_levels.pop_back();
                ++at;
            } else {
                if (c == ',' && atTopLevel(depth) && m_levels.back().bracket == '{') {
                    m_levels.back().commaBefore = at;
                    m_levels.back().expectsKey = true;
                }
                ++at;
            }
        }
        if (m_cuts.empty())
            return std::nullopt;
        return withoutCuts();
    }

private:
    // Whether the scan stands directly inside the innermost level it keeps.
    bool atTopLevel(int depth) const { return depth > 0 && depth == int(m_levels.size()); }

    // Past the string whose opening quote is at `at`; -1 when it never closes.
    qsizetype pastString(qsizetype at) const
    {
        for (++at; at < m_text.size(); ++at) {
            if (m_text[at] == '\\')
                ++at;
            else if (m_text[at] == '"')
                return at + 1;
        }
        return -1;
    }

    void startMember(qsizetype quote, qsizetype pastQuote)
    {
        Level &level = m_levels.back();
        level.key = QByteArrayView(m_text).sliced(quote + 1, pastQuote - quote - 2);
        level.memberStart = quote;
        level.expectsKey = false;
    }

    Level opened(char bracket) const
    {
        Level level{bracket};
        const Level *parent = m_levels.empty() ? nullptr : &m_levels.back();
        if (bracket == '[') {
            if (parent && parent->record == Record::Library)
                level.key = parent->key;
        } else if (!parent) {
            level.record = Record::Library;
        } else if (m_levels.size() == 2 && parent->bracket == '[') {
            level.record = parent->key == "items"         ? Record::Item
                           : parent->key == "collections" ? Record::Collection
                                                          : Record::None;
        } else if (m_levels.size() == 3 && parent->record == Record::Item && parent->key == "source") {
            level.record = Record::Source;
        }
        return level;
    }

    // Cuts the member of the innermost record that holds the bracket at `at`, which would
    // open one level too many; the scan goes on past it, at the record's level.
    bool cutMember(qsizetype &at, int &depth)
    {
        const auto record = std::find_if(m_levels.rbegin(), m_levels.rend(),
                                         [](const Level &level) { return level.record != Record::None; });
        if (record == m_levels.rend() || record->memberStart < 0 || isKnownMember(record->record, record->key))
            return false;
        const int recordDepth = int(m_levels.rend() - record);
        // The member's value closes where the depth comes back to the record's.
        for (; at < m_text.size() && depth > recordDepth; ++at) {
            const char c = m_text[at];
            if (c == '"')
                at = pastString(at) - 1;
            else if (c == '{' || c == '[')
                ++depth;
            else if (c == '}' || c == ']')
                --depth;
            if (at < 0)
                return false;
        }
        if (depth != recordDepth)
            return false;
        m_levels.resize(std::size_t(recordDepth));
        Level &level = m_levels.back();
        qsizetype next = at;
        while (next < m_text.size() && QByteArrayView(" \t\n\r").contains(m_text[next]))
            ++next;
        if (next < m_text.size() && m_text[next] == ',') {
            m_cuts.emplace_back(level.memberStart, next + 1);
            at = next + 1;
            level.expectsKey = true;
        } else {
            m_cuts.emplace_back(level.commaBefore >= 0 ? level.commaBefore : level.memberStart, at);
        }
        level.memberStart = -1;
        return true;
    }

    QByteArray withoutCuts() const
    {
        std::vector<std::pair<qsizetype, qsizetype>> cuts = m_cuts;
        std::sort(cuts.begin(), cuts.end());
        QByteArray kept;
        kept.reserve(m_text.size());
        qsizetype from = 0;
        for (const auto &[begin, end] : cuts) {
            if (begin > from)
                kept.append(m_text.constData() + from, begin - from);
            from = std::max(from, end);
        }
        kept.append(m_text.constData() + from, m_text.size() - from);
        return kept;
    }

    const QByteArray &m_text;
    std::vector<Level> m_levels;
    std::vector<std::pair<qsizetype, qsizetype>> m_cuts; // [begin, end) of each cut member
};

} // namespace

std::optional<QByteArray> withoutTooDeepMembers(const QByteArray &text)
{
    return TooDeepScan(text).run();
}

} // namespace stashwick
