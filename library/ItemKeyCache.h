// The grid's search and sort keys of each item, worked out once and kept while the item's
// texts stay the same. Typing a search would otherwise collate every field of every item on
// each keystroke, and sorting by creator would collate two names on each comparison; here a
// keystroke compares collation weights worked out beforehand and the sort compares bytes.
// Both give the same answers as the library's rules (`matches`, `sortsBefore`).
#pragma once

#include "core/SavedItem.h"
#include "model/LibraryRules.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct UCollator;

namespace stashwick {

class ItemKeyCache {
public:
    ItemKeyCache();
    ~ItemKeyCache();
    ItemKeyCache(const ItemKeyCache &) = delete;
    ItemKeyCache &operator=(const ItemKeyCache &) = delete;

    // A search text prepared once for all the items it is tried on.
    class Query {
    public:
        bool isEmpty() const { return m_text.isEmpty(); }

    private:
        friend class ItemKeyCache;
        QString m_text;
        // The text's primary collation weights; none when the text has none (or no
        // collator opened), and such a query goes through the library's own rule.
        std::optional<QList<quint32>> m_weights;
    };
    Query query(const QString &text);

    // The library's `matches`, over the item's kept search weights.
    bool matches(LibraryFilter filter, const SavedItem &item, const Query &query);
    // The positions among `ordered` (positions in `items`) whose items are in `base` and that
    // `matches` admits, in the same order.
    QList<qsizetype> admitted(const QList<SavedItem> &items, const QList<qsizetype> &ordered,
                              const std::vector<bool> &base, LibraryFilter filter, const Query &query);
    // The items in the order's `sortsBefore` order.
    void sort(std::vector<const SavedItem *> &items, LibrarySortOrder order);
    // The positions of all `items` in the order's order. Kept while `items` is the very same
    // list (the one the cache holds a share of, so unchanged) and the locale stays: a new
    // search or a return to an order sorted before then costs no sorting.
    const QList<qsizetype> &sortedPositions(const QList<SavedItem> &items, LibrarySortOrder order);
    // Makes the search and sort keys of `items` from position `from` on, ahead of the search
    // or sort that needs them, until `hasTime()` (asked after each item) turns false; returns
    // the position reached, `items.size()` once every item has its keys. Keys made in order
    // from the first position on also go into the list's search index.
    qsizetype makeKeys(const QList<SavedItem> &items, qsizetype from, const std::function<bool()> &hasTime);
    // Forgets the keys of items that are not among `items` (deleted ones).
    void keepOnly(const QList<SavedItem> &items);
    qsizetype size() const { return qsizetype(m_keys.size()); }

private:
    struct Keys;
    struct UuidHash {
        size_t operator()(const QUuid &id) const { return qHash(id); }
    };
    struct CollatorCloser {
        void operator()(UCollator *collator) const;
    };
    using CollatorPointer = std::unique_ptr<UCollator, CollatorCloser>;

    // The search weights of one list's items by position, all in one block: a search over
    // the positions it covers reads them in one pass, with no look-up by identifier and no
    // comparison of texts. Each field's weights end with a zero, which no weight is, so no
    // match runs from one field into the next.
    struct SearchIndex {
        QList<SavedItem> items; // the list it is of, shared so that it stays unchanged
        std::vector<quint32> weights;
        std::vector<std::size_t> ends; // where each position's weights end
    };

    // The item's keys, made anew when its texts changed since they were made.
    Keys &keys(const SavedItem &item);
    const std::array<QList<quint32>, 3> &searchWeights(const SavedItem &item, Keys &keys);
    const QByteArray &creatorKey(const SavedItem &item, Keys &keys);
    // Opens the collators for the user's locale, dropping every key when it changed.
    void followLocale();

    std::unordered_map<QUuid, Keys, UuidHash> m_keys;
    SearchIndex m_index;
    // The list the kept orders are of, and the orders, by the order's place in the list of all.
    QList<SavedItem> m_sortedItems;
    std::array<std::optional<QList<qsizetype>>, kAllLibrarySortOrders.size()> m_sorted;
    QString m_locale;
    CollatorPointer m_primary;
    CollatorPointer m_tertiary;
};

} // namespace stashwick
