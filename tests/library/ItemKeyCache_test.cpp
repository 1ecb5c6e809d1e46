/*
 * Checks that searching and sorting through ItemKeyCache give the same answers as the plain
 * library rules, localizedStandardContains and sortsBefore. Some tests ask the cache directly
 * through matches and sort, others go through visibleRows as a whole. Within a test one cache
 * serves many questions while captions, creators, titles or the default locale change under it, so
 * keys that outlived their texts would show up as wrong rows or a wrong order.
 */
#include "library/GridRules.h"
#include "library/ItemKeyCache.h"
#include "model/LocalizedText.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TestItems.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace stashwick;

namespace {

// The same number gives the same identifier on every call, so lists built twice can be compared by
// id. The multiplication wraps at 32 bits, and the odd factor keeps the first groups of different
// numbers apart. Number 1 gives 9e3779b1-0000-1000-0000-000000000001; multiples of 3 get a000 as
// the third group.
SavedItem item(int number, std::optional<QString> creator, std::optional<QString> caption, double createdAt = 1000,
               std::int64_t bytes = 100)
{
    // Identifiers that differ in their first digits as well as their last, and in letters.
    const QUuid id(QStringLiteral("%1-0000-%2-0000-%3")
                       .arg(quint32(number) * 2654435761u, 8, 16, QLatin1Char('0'))
                       .arg(number % 3 == 0 ? QStringLiteral("a000") : QStringLiteral("1000"))
                       .arg(number, 12, 10, QLatin1Char('0')));
    return test::savedItem({.id = id,
                            .creator = std::move(creator),
                            .caption = std::move(caption),
                            .byteCount = bytes,
                            .createdAt = TimePoint{createdAt}});
}

QList<SavedItem> visibleItems(const GridScope &scope, const LibrarySnapshot &library, const QString &sortRaw,
                              const QString &search, ItemKeyCache &keys)
{
    return visibleRows(scope, library, sortRaw, search, keys).toList();
}

// Reduces items to their identifiers in order, so a comparison checks which rows are shown and
// their sequence, but no other field.
QList<QUuid> ids(const QList<SavedItem> &items)
{
    QList<QUuid> shown;
    for (const SavedItem &shownItem : items)
        shown << shownItem.id;
    return shown;
}

// Changes the default QLocale for one scope and puts the earlier one back at its end, even when a
// failed ASSERT returns early.
class LocaleGuard {
public:
    explicit LocaleGuard(const QLocale &locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(m_earlier); }

private:
    // Default-constructed, so it takes the default locale in force at that moment. Members are
    // initialised before the constructor's body runs, which is why this holds the earlier locale
    // and not the new one.
    QLocale m_earlier;
};

TEST(ItemKeyCache, SearchAnswersAsTheLibraryRuleDoes)
{
    struct Case {
        QString text;
        QString query;
        bool found;
    };
    const Case cases[] = {
        {"Café crème at dawn", "cafe creme", true},
        {"creme brulee", "CRÈME", true},
        {"Straße", "strasse", true},
        {"strasse", "STRASSE", true},
        {"maker12", "maker1", true},
        {"maker12", "maker123", false},
        {"ｍａｋｅｒ", "maker", true},
        {"e\u0301te\u0301", "été", true},
        {"sun set", " ", true},
        {"sunset", " ", false},
        {"Mountain trail run", "trail  run", false},
        {"Mountain trail run", "run trail", false},
        {"🎉 party time", "🎉", true},
        {"東京の夜", "東京", true},
        {"東京の夜", "京都", false},
        {"Ümlaut", "umla", true},
        {"", "a", false},
        // A lone accent weighs nothing: the rule's own answer, whatever it is, stands.
        {"accent only", "\u0301", localizedStandardContains("accent only", "\u0301")},
        {"a\u0301", "\u0301", localizedStandardContains("a\u0301", "\u0301")},
    };
    // One cache serves all cases, and each case gives item number 1, with its unchanging
    // identifier, another caption. A key kept from the previous caption could therefore give a
    // wrong answer here.
    ItemKeyCache keys;
    for (const Case &c : cases) {
        const SavedItem captioned = item(1, std::nullopt, c.text);
        // Checks the table against the library rule first, so that a wrong expectation is not
        // mistaken for a cache error. Being an ASSERT, it ends the test at the first such case,
        // while the EXPECT below lets the other cases run.
        ASSERT_EQ(localizedStandardContains(c.text, c.query), c.found)
            << c.text.toStdString() << " / " << c.query.toStdString();
        EXPECT_EQ(keys.matches(LibraryFilter::All, captioned, keys.query(c.query)), c.found)
            << c.text.toStdString() << " / " << c.query.toStdString();
    }
}

TEST(ItemKeyCache, SearchLooksInEachFieldApartAndKeepsTheKindFilter)
{
    ItemKeyCache keys;
    SavedItem titled = item(1, QStringLiteral("ann"), QStringLiteral("sunset"));
    titled.customTitle = QStringLiteral("Holiday");
    // The item counts as a video: with an empty query, which any text satisfies, Videos accepts it
    // and Photos still refuses it. The two joined queries span creator to caption ("ann" +
    // "sunset") and caption to title ("sunset" + "Holiday").
    const struct {
        LibraryFilter filter;
        QString query;
        bool found;
    } cases[] = {
        {LibraryFilter::All, "ANN", true},
        {LibraryFilter::All, "sunset", true},
        {LibraryFilter::All, "holiday", true},
        // Never across two fields.
        {LibraryFilter::All, "annsunset", false},
        {LibraryFilter::All, "sethol", false},
        {LibraryFilter::Videos, "ann", true},
        {LibraryFilter::Photos, "ann", false},
        {LibraryFilter::Photos, "", false},
        {LibraryFilter::Videos, "", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keys.matches(c.filter, titled, keys.query(c.query)), c.found) << c.query.toStdString();
}

// Names that collate alike but for case, accents, width or spacing, numbers inside names,
// blanks and missing creators; times and sizes repeat so that every tie rule is reached.
QList<SavedItem> variedItems()
{
    const std::optional<QString> creators[] = {
        QStringLiteral("user2"),    QStringLiteral("user10"),    QStringLiteral("User2"),
        QStringLiteral(" alice"),   QStringLiteral("Álvaro"),    QStringLiteral("alvaro"),
        QStringLiteral(""),         QStringLiteral("   "),       std::nullopt,
        QStringLiteral("Zoë"),      QStringLiteral("zoe"),       QStringLiteral("ß"),
        QStringLiteral("ss"),       QStringLiteral("日本"),      QStringLiteral("maker 3"),
        QStringLiteral("maker 03"), QStringLiteral("ａｌｉｃｅ")};
    QList<SavedItem> items;
    // 37 and 120 share no factor, so the numbers are 1 to 120 once each, in a scattered order: 1,
    // 38, 75, 112, 30 and so on. The 17 creators, 5 times and 3 sizes repeat at different paces:
    // items 0 and 15 share time and size but not creator, items 0 and 85 share creator and time
    // but not size.
    for (int number = 0; number < 120; ++number)
        items << item((number * 37) % 120 + 1, creators[number % std::size(creators)], std::nullopt, 1000 + number % 5,
                      100 + number % 3);
    return items;
}

TEST(ItemKeyCache, EveryOrderIsTheLibraryRulesOrder)
{
    ItemKeyCache keys;
    for (const LibrarySortOrder order : kAllLibrarySortOrders) {
        QList<SavedItem> expected = variedItems();
        // std::sort promises nothing about the order of elements that compare equal, so the two
        // lists can only be relied on to agree where the rule itself settles ties.
        std::sort(expected.begin(), expected.end(),
                  [order](const SavedItem &a, const SavedItem &b) { return sortsBefore(order, a, b); });
        const QList<SavedItem> items = variedItems();
        // These pointers refer into items, which must stay alive and unchanged until the
        // identifiers have been read.
        std::vector<const SavedItem *> sorted;
        for (const SavedItem &item : items)
            sorted.push_back(&item);
        keys.sort(sorted, order);
        QList<QUuid> sortedIDs;
        for (const SavedItem *item : sorted)
            sortedIDs << item->id;
        EXPECT_EQ(sortedIDs, ids(expected)) << rawValue(order).toStdString();
    }
}

TEST(ItemKeyCache, AnEditedItemIsSearchedAndSortedByItsNewTexts)
{
    ItemKeyCache keys;
    const GridScope all = GridScope::library(LibraryFilter::All);
    LibrarySnapshot library;
    library.items = {item(1, QStringLiteral("ann"), QStringLiteral("sunset"), 20),
                     item(2, QStringLiteral("bob"), QStringLiteral("harbour"), 10)};
    // Copies, not references: the items are edited and the first one is removed below, and the
    // identifiers are still needed then.
    const QUuid first = library.items[0].id;
    const QUuid second = library.items[1].id;
    ASSERT_EQ(ids(visibleItems(all, library, "creator", "sunset", keys)), QList<QUuid>{first});
    // Fills the cache with the old texts before the edit. The parentheses around the list keep the
    // preprocessor from splitting the macro's arguments at its comma.
    ASSERT_EQ(ids(visibleItems(all, library, "creator", "", keys)), (QList<QUuid>{first, second}));

    // The edits swap the answers while the identifiers stay the same: "sunset" moves from the
    // first item to the second, and the creators go from ann, bob to zed, bob, which reverses
    // their order.
    library.items[0].caption = QStringLiteral("dawn");
    library.items[1].caption = QStringLiteral("Sunset again");
    library.items[0].creator = QStringLiteral("zed");
    EXPECT_EQ(ids(visibleItems(all, library, "creator", "sunset", keys)), QList<QUuid>{second});
    EXPECT_EQ(ids(visibleItems(all, library, "creator", "", keys)), (QList<QUuid>{second, first}));
    EXPECT_EQ(ids(visibleItems(all, library, "creator", "zed", keys)), QList<QUuid>{first});

    // Adds a title where the earlier searches had already met the item without one, so a new field
    // must renew the keys just as a changed one does.
    library.items[1].customTitle = QStringLiteral("Renamed");
    EXPECT_EQ(ids(visibleItems(all, library, "newest", "renamed", keys)), QList<QUuid>{second});

    // A deleted item's keys go with it.
    library.items.removeFirst();
    EXPECT_EQ(ids(visibleItems(all, library, "creator", "", keys)), QList<QUuid>{second});
    EXPECT_EQ(keys.size(), 1);
}

TEST(ItemKeyCache, KeysFollowTheUsersLocale)
{
    // In Swedish "ö" is a letter of its own, after "z"; in English it is an accented "o".
    ItemKeyCache keys;
    // Neither the items nor the cache change between the two blocks, only the default locale. Keys
    // made in the English block must not answer in the Swedish one.
    const GridScope all = GridScope::library(LibraryFilter::All);
    LibrarySnapshot library;
    library.items = {item(1, QStringLiteral("Öberg"), std::nullopt, 20),
                     item(2, QStringLiteral("Zed"), std::nullopt, 10)};
    {
        LocaleGuard english(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(visibleItems(all, library, "creator", "oberg", keys).size(), 1);
        EXPECT_EQ(ids(visibleItems(all, library, "creator", "", keys)),
                  (QList<QUuid>{library.items[0].id, library.items[1].id}));
    }
    {
        LocaleGuard swedish(QLocale(QLocale::Swedish, QLocale::Sweden));
        // Here "o" no longer finds "Ö", so the search that gave one row in English gives none, and
        // Zed moves ahead of Öberg.
        EXPECT_EQ(visibleItems(all, library, "creator", "oberg", keys).size(), 0);
        EXPECT_EQ(ids(visibleItems(all, library, "creator", "", keys)),
                  (QList<QUuid>{library.items[1].id, library.items[0].id}));
    }
}

} // namespace
