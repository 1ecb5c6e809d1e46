/*
 * Turns each item's creator, caption and custom title into collation weights and sort keys, then
 * answers searches and sorts from those. A search passes through query() and then matches() or
 * admitted(); a sort passes through sort() or sortedPositions(). The keys sit in one map by item
 * id, filled on demand or ahead of time by makeKeys(), which also builds a flat index for
 * admitted(). A changed locale makes followLocale() drop keys, index and kept orders together;
 * matches() and admitted() do not call it, so their query must come from the locale in force.
 */
#include "library/ItemKeyCache.h"

#include <QLocale>
#include <QSet>
#include <algorithm>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <vector>

namespace stashwick {

namespace {

// Borrows the string's own buffer, so the pointer holds only while the text lives unchanged.
const UChar *units(const QString &text)
{
    return reinterpret_cast<const UChar *>(text.utf16());
}

// The marker of a collation element that carries the rest of the one before it.
constexpr quint32 kContinuationMarker = 0xC0;

// The text's collation elements at primary strength (letters alike whatever their case or
// accents), without the ignorable ones, as a string search at that strength compares them.
// The second half of a long weight stays marked as such, so no match can start inside one.
QList<quint32> primaryWeights(UCollator *primary, const QString &text)
{
    QList<quint32> weights;
    if (text.isEmpty())
        return weights;
    UErrorCode status = U_ZERO_ERROR;
    UCollationElements *elements = ucol_openElements(primary, units(text), int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return weights;
    for (;;) {
        const int32_t element = ucol_next(elements, &status);
        if (element == UCOL_NULLORDER || U_FAILURE(status))
            break;
        const quint32 bits = quint32(element);
        // The upper 16 bits are the primary weight, and an element without any is dropped. So
        // 0x4A000505 gives 0x4A000000, while 0x4A0000C0 gives 0x4A000001, which differs from a
        // weight that starts a letter.
        if (const quint32 weight = bits & 0xFFFF0000u)
            weights << (weight | ((bits & kContinuationMarker) == kContinuationMarker ? 1u : 0u));
    }
    ucol_closeElements(elements);
    return weights;
}

QByteArray sortKey(const UCollator *collator, const QString &text)
{
    QByteArray key(64, Qt::Uninitialized);
    int32_t length = ucol_getSortKey(collator, units(text), int32_t(text.size()),
                                     reinterpret_cast<uint8_t *>(key.data()), int32_t(key.size()));
    // ICU returns the length the whole key needs, even when the buffer is too short. A key of 90
    // bytes overruns the first 64, so the buffer grows to 90 and a second call fills it; one of 20
    // is cut down to 20 below.
    if (length > key.size()) {
        key.resize(length);
        length = ucol_getSortKey(collator, units(text), int32_t(text.size()), reinterpret_cast<uint8_t *>(key.data()),
                                 int32_t(key.size()));
    }
    key.resize(std::max(length, 0));
    return key;
}

// The run must not be empty, as an empty one would be found in every text that has weights;
// query() leaves such a run unset.
bool containsRun(const QList<quint32> &text, const QList<quint32> &run)
{
    return std::search(text.cbegin(), text.cend(), run.cbegin(), run.cend()) != text.cend();
}

// Compares the shared buffer, not the items, so it costs the same for any length. It holds as
// proof of unchanged content only because the cache keeps a share: an edit elsewhere then moves to
// a new buffer. Equal lists built separately count as different.
bool isSameList(const QList<SavedItem> &a, const QList<SavedItem> &b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

} // namespace

struct ItemKeyCache::Keys {
    // Tells a fresh map entry from one made for an item with none of the three texts; isFor()
    // would accept both.
    bool made = false;
    // The texts the keys were made from.
    std::optional<QString> creator;
    std::optional<QString> caption;
    std::optional<QString> customTitle;
    // Made when first asked for.
    std::optional<std::array<QList<quint32>, 3>> searchWeights;
    QString trimmedCreator;
    // Made from trimmedCreator when first asked for, and empty if the tertiary collator did not
    // open.
    std::optional<QByteArray> creatorKey;

    bool isFor(const SavedItem &item) const
    {
        return creator == item.creator && caption == item.caption && customTitle == item.customTitle;
    }
};

void ItemKeyCache::CollatorCloser::operator()(UCollator *collator) const
{
    ucol_close(collator);
}

// Defined here, where Keys is complete, because the map member needs its full type.
ItemKeyCache::ItemKeyCache() = default;
ItemKeyCache::~ItemKeyCache() = default;

void ItemKeyCache::followLocale()
{
    const QString locale = QLocale().name();
    // A collator that failed to open is tried again on the next call, even in the same locale.
    if (locale == m_locale && m_primary && m_tertiary)
        return;
    m_keys.clear();
    m_index = {};
    m_sorted = {};
    m_locale = locale;
    // The same collators the library's rules use: primary strength to search, tertiary with
    // numbers by value to order names.
    UErrorCode status = U_ZERO_ERROR;
    m_primary.reset(ucol_open(locale.toUtf8().constData(), &status));
    if (U_FAILURE(status))
        m_primary.reset();
    else
        ucol_setStrength(m_primary.get(), UCOL_PRIMARY);
    // ICU calls do nothing when handed a failed status, so a failure above would otherwise keep
    // this collator from opening.
    status = U_ZERO_ERROR;
    m_tertiary.reset(ucol_open(locale.toUtf8().constData(), &status));
    if (U_SUCCESS(status)) {
        ucol_setStrength(m_tertiary.get(), UCOL_TERTIARY);
        // Digits compare by value, so "Studio 9" comes before "Studio 10".
        ucol_setAttribute(m_tertiary.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    }
    if (U_FAILURE(status))
        m_tertiary.reset();
}

ItemKeyCache::Keys &ItemKeyCache::keys(const SavedItem &item)
{
    Keys &keys = m_keys[item.id];
    if (!keys.made || !keys.isFor(item)) {
        // Replaces the whole entry, so weights and creator key of the old texts go too. The values
        // follow the order of the fields in Keys.
        keys = Keys{true, item.creator, item.caption, item.customTitle, {}, {}, {}};
        keys.trimmedCreator = item.creator.value_or(QString()).trimmed();
    }
    return keys;
}

const std::array<QList<quint32>, 3> &ItemKeyCache::searchWeights(const SavedItem &item, Keys &keys)
{
    if (!keys.searchWeights) {
        std::array<QList<quint32>, 3> weights;
        int field = 0;
        for (const auto *text : {&item.creator, &item.caption, &item.customTitle})
            weights[field++] = primaryWeights(m_primary.get(), text->value_or(QString()));
        keys.searchWeights = std::move(weights);
    }
    return *keys.searchWeights;
}

const QByteArray &ItemKeyCache::creatorKey(const SavedItem &, Keys &keys)
{
    // With no collator every key is the same empty one, and the sort falls through to comparing
    // the names themselves.
    if (!keys.creatorKey)
        keys.creatorKey = m_tertiary ? sortKey(m_tertiary.get(), keys.trimmedCreator) : QByteArray();
    return *keys.creatorKey;
}

ItemKeyCache::Query ItemKeyCache::query(const QString &text)
{
    followLocale();
    Query query;
    query.m_text = text;
    // Text of ignorable characters alone, such as a lone combining accent, yields no weights and
    // leaves the query to the library's rule.
    if (m_primary && !text.isEmpty()) {
        QList<quint32> weights = primaryWeights(m_primary.get(), text);
        if (!weights.isEmpty())
            query.m_weights = std::move(weights);
    }
    return query;
}

bool ItemKeyCache::matches(LibraryFilter filter, const SavedItem &item, const Query &query)
{
    if (!query.m_weights)
        return stashwick::matches(filter, item, query.m_text);
    // The kind alone, as an empty search admits every text.
    if (!stashwick::matches(filter, item, QString()))
        return false;
    // At primary strength "cafe" is found in "Le Café", since case and accents leave no trace in
    // the weights. An absent text has no weights and never matches.
    const auto &fields = searchWeights(item, keys(item));
    return std::any_of(fields.cbegin(), fields.cend(),
                       [&](const QList<quint32> &field) { return containsRun(field, *query.m_weights); });
}

QList<qsizetype> ItemKeyCache::admitted(const QList<SavedItem> &items, const QList<qsizetype> &ordered,
                                        const std::vector<bool> &base, LibraryFilter filter, const Query &query)
{
    QList<qsizetype> kept;
    const bool indexed = query.m_weights && isSameList(items, m_index.items);
    // Positions below this are read from the index; later ones, not yet reached by makeKeys(), go
    // through matches(). It is zero when the query has no weights, so the search below may
    // dereference them.
    const qsizetype covered = indexed ? qsizetype(m_index.ends.size()) : 0;
    const quint32 *weights = m_index.weights.data();
    for (const qsizetype position : ordered) {
        if (!base[std::size_t(position)])
            continue;
        const SavedItem &item = items[position];
        if (position >= covered) {
            if (matches(filter, item, query))
                kept << position;
            continue;
        }
        if (filter != LibraryFilter::All && !stashwick::matches(filter, item, QString()))
            continue;
        // An item's weights start where the previous item's end: with ends of 5 and 9, position 1
        // owns entries 5 to 8.
        const quint32 *begin = weights + (position == 0 ? 0 : m_index.ends[std::size_t(position - 1)]);
        const quint32 *end = weights + m_index.ends[std::size_t(position)];
        if (std::search(begin, end, query.m_weights->cbegin(), query.m_weights->cend()) != end)
            kept << position;
    }
    return kept;
}

void ItemKeyCache::sort(std::vector<const SavedItem *> &items, LibrarySortOrder order)
{
    followLocale();
    struct Entry {
        const SavedItem *item;
        // Null in the other orders, so compareCreators may run for the creator order alone.
        const Keys *keys; // the creator order's only
    };
    std::vector<Entry> entries;
    entries.reserve(items.size());
    // The map's entries stay where they are as others are added.
    for (const SavedItem *item : items) {
        const Keys *itemKeys = nullptr;
        if (order == LibrarySortOrder::Creator) {
            Keys &made = keys(*item);
            creatorKey(*item, made);
            itemKeys = &made;
        }
        entries.push_back({item, itemKeys});
    }
    // Unnamed creators (absent or blank) go last; same collation, the texts themselves.
    const auto compareCreators = [](const Entry &a, const Entry &b) {
        const QString &left = a.keys->trimmedCreator;
        const QString &right = b.keys->trimmedCreator;
        if (left.isEmpty() != right.isEmpty())
            return left.isEmpty() ? 1 : -1;
        // The keys are compared as plain bytes; names whose keys tie are told apart by their code
        // units.
        if (const int byCollation = a.keys->creatorKey->compare(*b.keys->creatorKey); byCollation != 0)
            return byCollation;
        return left.compare(right);
    };
    const auto before = [&](const Entry &a, const Entry &b) {
        return sortsBefore(order, *a.item, *b.item,
                           [&](const SavedItem &, const SavedItem &) { return compareCreators(a, b); });
    };
    // The library keeps its items newest first: that order, the one a window opens with, is
    // checked in one pass rather than sorted.
    if (!std::is_sorted(entries.begin(), entries.end(), before))
        std::sort(entries.begin(), entries.end(), before);
    for (std::size_t index = 0; index < entries.size(); ++index)
        items[index] = entries[index].item;
}

// The reference points into the cache and is good only until a call with another list or a changed
// locale resets the kept orders.
const QList<qsizetype> &ItemKeyCache::sortedPositions(const QList<SavedItem> &items, LibrarySortOrder order)
{
    followLocale();
    // A list changed since is another list: the share held here kept the old one from being
    // changed in place.
    if (items.constData() != m_sortedItems.constData() || items.size() != m_sortedItems.size()) {
        m_sortedItems = items;
        m_sorted = {};
    }
    // The order must be listed in kAllLibrarySortOrders, as its place there picks the slot.
    const auto slot = std::find(kAllLibrarySortOrders.cbegin(), kAllLibrarySortOrders.cend(), order);
    std::optional<QList<qsizetype>> &sorted = m_sorted[std::size_t(slot - kAllLibrarySortOrders.cbegin())];
    if (!sorted) {
        const SavedItem *first = m_sortedItems.constData();
        std::vector<const SavedItem *> pointers;
        pointers.reserve(m_sortedItems.size());
        for (qsizetype position = 0; position < m_sortedItems.size(); ++position)
            pointers.push_back(first + position);
        sort(pointers, order);
        QList<qsizetype> positions;
        positions.reserve(m_sortedItems.size());
        // The pointers all lead into the one buffer, so subtracting its start gives back the
        // position: third, first, second becomes 2, 0, 1.
        for (const SavedItem *item : pointers)
            positions << qsizetype(item - first);
        sorted = std::move(positions);
    }
    return *sorted;
}

qsizetype ItemKeyCache::makeKeys(const QList<SavedItem> &items, qsizetype from, const std::function<bool()> &hasTime)
{
    followLocale();
    // A new list starts an empty index, which grows again only if the caller starts over from
    // position 0.
    if (!isSameList(items, m_index.items))
        m_index = {items, {}, {}};
    for (qsizetype position = from; position < items.size();) {
        const SavedItem &item = items[position++];
        Keys &made = keys(item);
        const auto &fields = searchWeights(item, made);
        creatorKey(item, made);
        // Position is already one past the item, so this appends only the next item the index
        // lacks. Starting at 5 with an empty index makes keys but adds nothing; starting again at
        // 0 with three items indexed skips those and appends from the fourth.
        if (m_index.ends.size() == std::size_t(position - 1)) {
            for (const QList<quint32> &field : fields) {
                m_index.weights.insert(m_index.weights.end(), field.cbegin(), field.cend());
                m_index.weights.push_back(0);
            }
            m_index.ends.push_back(m_index.weights.size());
        }
        // Asked after the work, so each call with items left finishes at least one, even when time
        // is already up.
        if (!hasTime())
            return position;
    }
    return items.size();
}

void ItemKeyCache::keepOnly(const QList<SavedItem> &items)
{
    // Skips the pass while keys do not outnumber items, so a few keys of deleted items may linger;
    // the map still never ends up larger than the list.
    if (m_keys.size() <= size_t(items.size()))
        return;
    QSet<QUuid> present;
    present.reserve(items.size());
    for (const SavedItem &item : items)
        present.insert(item.id);
    std::erase_if(m_keys, [&](const auto &entry) { return !present.contains(entry.first); });
}

} // namespace stashwick
