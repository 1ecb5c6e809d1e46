/*
 * Checks the texts on a grid tile, the entries of its context menu, and the payload and picture of
 * dragged items. The helper below builds items with just the fields a case varies, and the tile
 * tests compare texts and line limits from them. The payload tests take a set of ids through JSON
 * and MIME data and back, and feed the decoder malformed documents.
 */
#include "library/DraggedItems.h"
#include "library/TileText.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TestItems.h"

#include <QMimeData>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace stashwick;

namespace {

// Builds an item with a fresh id on each call, so two calls never give equal items. A `local` item
// takes its source from its own id instead of a web address, and `photos` of 12 yields the names
// 0.jpg to 11.jpg.
SavedItem item(MediaKind kind, std::optional<QString> creator, std::optional<QString> caption, double duration = 0,
               qsizetype photos = 0, bool local = false)
{
    const QUuid id = QUuid::createUuid();
    QStringList names;
    for (qsizetype photo = 0; photo < photos; ++photo)
        names << QString::number(photo) + ".jpg";
    const SourceLink source =
        local ? SourceLink::local(id)
              : SourceLink::fromJson(
                    JsonReader(QJsonObject{{"url", "https://www.example.com/p/1"}, {"identity", "video:1"}}));
    return test::savedItem({.id = id,
                            .source = source,
                            .kind = kind,
                            .creator = creator,
                            .caption = caption,
                            .duration = duration,
                            .byteCount = 1,
                            .photoNames = names,
                            .createdAt = TimePoint{1}});
}

TEST(TileText, TheBadgeShowsMinutesAndSecondsOrThePhotoCount)
{
    // Seconds are cut off, not rounded, so 59.9 stays at 0:59. Minutes run past the hour: 3725 is
    // 62 times 60 plus 5, hence 62:05. Negative, not-a-number and infinite durations all read
    // 0:00.
    const std::pair<double, const char *> durations[] = {
        {59.9, "0:59"}, {3725, "62:05"},        {7, "0:07"},
        {-3, "0:00"},   {std::nan(""), "0:00"}, {std::numeric_limits<double>::infinity(), "0:00"},
        {0, "0:00"}};
    for (const auto &[seconds, text] : durations) {
        EXPECT_EQ(tileBadgeText(item(MediaKind::Video, {}, {}, seconds)), text) << seconds;
        EXPECT_EQ(tileBadgeText(item(MediaKind::Audio, {}, {}, seconds)), text) << seconds;
    }
    // For photos the duration of 99 is ignored and the 12 names are counted.
    EXPECT_EQ(tileBadgeText(item(MediaKind::Photos, {}, {}, 99, 12)), "12");
    EXPECT_EQ(tileBadgeSymbol(MediaKind::Photos), Symbol::PhotoOnRectangle);
}

TEST(TileText, TheTitleIsTheHandleOverTheCaptionOrTheShownTitleAlone)
{
    struct Case {
        const char *name;
        std::optional<QString> creator, caption;
        TileTitle title;
        std::optional<QString> second;
    };
    // The number beside each title is its line limit. A handle gets 1 line whether or not a
    // caption follows, while a title standing alone gets 3. An empty text counts as absent, for
    // the creator and the caption alike.
    const Case cases[] = {
        {"creator and caption", "ana", "At the beach", {"@ana", 1}, "At the beach"},
        {"creator, empty caption", "ana", "", {"@ana", 1}, std::nullopt},
        {"creator, no caption", "ana", std::nullopt, {"@ana", 1}, std::nullopt},
        {"caption alone", std::nullopt, "Line one\nline two", {"Line one line two", 3}, std::nullopt},
        {"empty creator and caption", "", "Just this", {"Just this", 3}, std::nullopt},
        {"nothing", std::nullopt, std::nullopt, {"Saved item", 3}, std::nullopt},
    };
    for (const Case &c : cases) {
        const SavedItem tile = item(MediaKind::Video, c.creator, c.caption);
        EXPECT_EQ(tileTitle(tile).text, c.title.text) << c.name;
        EXPECT_EQ(tileTitle(tile).maxLines, c.title.maxLines) << c.name;
        // With no creator the caption has already become the title, so the second text must be
        // absent or the tile would show it twice.
        EXPECT_EQ(tileCaption(tile), c.second) << c.name;
    }
}

// Reduces a menu to its titles, with "-" for each separator, so that order and grouping are
// compared too.
QStringList titles(const QList<TileMenuEntry> &entries)
{
    QStringList shown;
    for (const TileMenuEntry &entry : entries)
        shown << (entry.action == TileAction::Separator ? QStringLiteral("-") : entry.title);
    return shown;
}

TEST(TileText, TheContextMenuOffersWhatFitsItsTargets)
{
    struct Case {
        const char *name;
        SavedItem tile;
        qsizetype targets;
        bool inCollection;
        QStringList entries;
    };
    // More than one target leaves only the collection entries and Delete, which then carries the
    // count, grouped as in "1,200". With one target, a local file has no link to copy and an empty
    // caption nothing to copy, but the separators around that group stay, which is why two stand
    // in a row. Removing from a collection is offered only inside one.
    const Case cases[] = {
        {"one linked item with a caption",
         item(MediaKind::Video, "ana", "Hi"),
         1,
         false,
         {"Open", "Show in Folder", "Share", "Copy File", "Open in Default App", "-", "Copy Link", "Copy Caption", "-",
          "Add to Collection", "-", "Delete"}},
        {"an imported file without a caption",
         item(MediaKind::Video, {}, "", 0, 0, true),
         1,
         true,
         {"Open", "Show in Folder", "Share", "Copy File", "Open in Default App", "-", "-", "Add to Collection",
          "Remove from Collection", "-", "Delete"}},
        {"several targets in a collection",
         item(MediaKind::Video, "ana", "Hi"),
         3,
         true,
         {"Add to Collection", "Remove from Collection", "-", "Delete 3 items"}},
        {"several targets in the library",
         item(MediaKind::Photos, "ana", "Hi"),
         1200,
         false,
         {"Add to Collection", "-", "Delete 1,200 items"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(titles(tileMenuEntries(c.tile, c.targets, c.inCollection)), c.entries) << c.name;
    // Delete is the last entry, and the one this looks at.
    EXPECT_TRUE(tileMenuEntries(item(MediaKind::Video, {}, {}), 2, false).last().destructive);
}

TEST(DraggedItemsPayload, EncodesCompactUpperCaseIdentifiersAndDecodesOnlyAValidDocument)
{
    const QUuid id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    // The id was parsed from lower case, so this also pins the upper-case spelling and the absence
    // of spaces and braces.
    EXPECT_EQ(DraggedItems{{id}}.encode(), QByteArray(R"({"ids":["0F8FAD5B-D9CB-469F-A165-70867728950E"]})"));

    const DraggedItems two{{id, QUuid::createUuid()}};
    // `two` holds a set, so the round trip doesn't depend on the order in which the ids are
    // written.
    EXPECT_EQ(DraggedItems::decode(two.encode()), two);

    struct Case {
        const char *name;
        QByteArray json;
        std::optional<QSet<QUuid>> ids;
    };
    // One bad element rejects the whole document rather than being skipped. An empty array is
    // valid and gives an empty set, which differs from no result. Lower case is accepted on
    // reading, so the two spellings of one id collapse into a single entry.
    const Case cases[] = {
        {"repeats collapse, other keys ignored",
         R"({"ids":["0f8fad5b-d9cb-469f-a165-70867728950e","0F8FAD5B-D9CB-469F-A165-70867728950E"],"more":1})",
         QSet<QUuid>{id}},
        {"an empty array", R"({"ids":[]})", QSet<QUuid>{}},
        {"no ids", R"({"items":["0F8FAD5B-D9CB-469F-A165-70867728950E"]})", std::nullopt},
        {"ids not an array", R"({"ids":"0F8FAD5B-D9CB-469F-A165-70867728950E"})", std::nullopt},
        {"an element not a string", R"({"ids":[7]})", std::nullopt},
        {"an element not a UUID", R"({"ids":["not-a-uuid"]})", std::nullopt},
        {"braces are not the canonical form", R"({"ids":["{0F8FAD5B-D9CB-469F-A165-70867728950E}"]})", std::nullopt},
        {"not JSON", "ids", std::nullopt},
        {"an array document", R"([{"ids":[]}])", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto decoded = DraggedItems::decode(c.json);
        // Unwrapped by hand so that a rejected document and an empty set stay distinct in the
        // comparison.
        EXPECT_EQ(decoded ? std::optional(decoded->ids) : std::nullopt, c.ids) << c.name;
    }

    // The caller owns the returned data, hence the smart pointer.
    const std::unique_ptr<QMimeData> data(two.toMimeData());
    EXPECT_EQ(data->formats(), QStringList{"com.quorvane.stashwick.items"});
    EXPECT_EQ(DraggedItems::fromMimeData(data.get()), two);
    QMimeData text;
    // The same JSON offered as plain text is refused: the format decides, not the content.
    text.setText(QString::fromUtf8(two.encode()));
    EXPECT_FALSE(DraggedItems::fromMimeData(&text));
}

TEST(DraggedItemsPayload, ThePreviewShowsACountOnlyForTwoOrMore)
{
    // The poster has the preview's 3:4 shape, so 30 by 40 scales by 3.2 to 96 by 128. Its single
    // colour makes any other colour at the sampled corner the badge's.
    QImage poster(30, 40, QImage::Format_RGB32);
    poster.fill(Qt::darkBlue);
    const QImage one = dragPreview(poster, 1);
    const QImage three = dragPreview(poster, 3);
    EXPECT_EQ(one.size(), QSize(96, 128));
    // The badge sits in the top-trailing corner; one item leaves the poster there.
    const QPoint corner(96 - 12, 12);
    EXPECT_EQ(one.pixelColor(corner), QColor(Qt::darkBlue));
    EXPECT_NE(three.pixelColor(corner), QColor(Qt::darkBlue));
}

} // namespace
