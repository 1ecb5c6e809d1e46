#include "core/LibrarySnapshot.h"
#include "tests/core/LibraryTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace stashwick;

namespace {

QString repeated(const QString &text, int times)
{
    return text.repeated(times);
}

SavedItem itemWithCaption(std::optional<QString> caption, std::optional<QString> customTitle = std::nullopt)
{
    SavedItem item = test::makeItem("url:https://example.com/a");
    item.caption = std::move(caption);
    item.customTitle = std::move(customTitle);
    return item;
}

TEST(SavedItem, InitialiserCutsCreatorAndCaptionByUserPerceivedCharacters)
{
    const QString family =
        QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    const QString accented = QString::fromUtf8("e\xCC\x81");
    const auto make = [](const QString &creator, const QString &caption) {
        return test::savedItem(
            {.source = test::webSource("url:x"), .creator = creator, .caption = caption, .createdAt = TimePoint{}});
    };
    EXPECT_EQ(make(repeated("c", 250), "x").creator, repeated("c", 200));
    EXPECT_EQ(make("x", repeated("d", 20000)).caption, repeated("d", 20000));
    EXPECT_EQ(make("x", repeated("d", 20001)).caption, repeated("d", 20000));
    EXPECT_EQ(make(repeated(family, 201), "x").creator, repeated(family, 200));
    EXPECT_EQ(make(repeated(accented, 250), "x").creator, repeated(accented, 200));

    const SavedItem item = make("x", "y");
    EXPECT_FALSE(item.likes || item.comments || item.views || item.customTitle);
}

struct TitleCase {
    const char *name;
    std::optional<QString> caption;
    std::optional<QString> customTitle;
    std::optional<QString> expected;
};

void PrintTo(const TitleCase &c, std::ostream *os)
{
    *os << c.name;
}

class DisplayTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(DisplayTitle, ComesFromTheCustomTitleOrTheFirstNonBlankCaptionLine)
{
    EXPECT_EQ(itemWithCaption(GetParam().caption, GetParam().customTitle).displayTitle(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayTitle,
    testing::Values(
        TitleCase{"empty custom title falls to the caption", QString("\n\n   Hello there  \nsecond"), QString(),
                  QString("Hello there")},
        TitleCase{"custom title kept with its spaces", QString("caption"), QString("  mine  "), QString("  mine  ")},
        TitleCase{"blank caption gives none", QString("\n \t\r\n\u2028 \u00a0\n"), std::nullopt, std::nullopt},
        TitleCase{"no caption gives none", std::nullopt, std::nullopt, std::nullopt},
        TitleCase{"every line break splits", QString("\u2029\x0b\x0c\u0085\rfirst\u2028second"), std::nullopt,
                  QString("first")},
        TitleCase{"tab and space separators trimmed", QString("\t\u3000 word \t"), std::nullopt, QString("word")},
        TitleCase{"no length limit", QString(QString("w").repeated(500)), std::nullopt,
                  QString(QString("w").repeated(500))}),
    [](const auto &info) { return test::caseName(info.param.name); });

TEST(SavedItem, NamesAndVideoCountFollowTheIdentifierAndKind)
{
    SavedItem item = test::makeItem("url:x", MediaKind::Photos);
    item.id = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
    item.photoNames = {"001.jpg", "002.mp4", "003.MP4"};
    EXPECT_EQ(item.videoCount(), 1);
    EXPECT_EQ(item.fileName(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.photos");
    EXPECT_EQ(item.posterName(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.jpg");
    EXPECT_EQ(item.transcriptName(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.transcript.json");
    item.kind = MediaKind::Audio;
    EXPECT_EQ(item.fileName(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.m4a");
    item.kind = MediaKind::Video;
    EXPECT_EQ(item.fileName(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.mp4");
}

LibrarySnapshot fullSnapshot()
{
    LibrarySnapshot snapshot;
    SavedItem photos = test::makeItem("video:123", MediaKind::Photos);
    photos.audioName = "sound.m4a";
    photos.likes = 5;
    photos.comments = 0;
    photos.views = 9007199254740992;
    photos.customTitle = "Mine";
    photos.duration = 0.1;
    SavedItem bare = test::makeItem("url:https://example.com/b", MediaKind::Audio);
    bare.creator.reset();
    bare.caption.reset();
    snapshot.items = {photos, bare};
    snapshot.collections = {ItemCollection{QUuid::createUuid(), "Faves", {photos.id, bare.id}, TimePoint{1.5}},
                            ItemCollection{QUuid::createUuid(), "Empty", {}, TimePoint{-3}}};
    snapshot.favoritesID = snapshot.collections.first().id;
    return snapshot;
}

TEST(LibrarySnapshot, JsonRoundTripKeepsEveryFieldAndLeavesOutAbsentOptionals)
{
    const LibrarySnapshot snapshot = fullSnapshot();
    const QByteArray json = snapshot.toJson();
    EXPECT_FALSE(json.contains('\n'));
    EXPECT_EQ(LibrarySnapshot::fromJson(JsonReader::document(json)), snapshot);

    const QJsonObject top = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(top.value("favoritesID").toString(), uuidText(*snapshot.favoritesID));
    const QJsonObject bare = top.value("items").toArray().at(1).toObject();
    for (const char *key : {"creator", "caption", "audioName", "likes", "comments", "views", "customTitle"})
        EXPECT_FALSE(bare.contains(key)) << key;
    EXPECT_TRUE(bare.value("photoNames").isArray());
    EXPECT_EQ(bare.value("kind").toString(), "audio");
    EXPECT_EQ(bare.value("id").toString(), uuidText(snapshot.items[1].id));
    EXPECT_FALSE(QJsonDocument::fromJson(LibrarySnapshot().toJson()).object().contains("favoritesID"));
}

// One valid item object, edited by each case.
QJsonObject itemObject()
{
    return fullSnapshot().items.first().toJson();
}

QByteArray fileWithItem(const QJsonObject &item)
{
    QJsonObject top{{"version", 1}, {"items", QJsonArray{item}}, {"collections", QJsonArray{}}};
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

struct ReadCase {
    const char *name;
    std::function<void(QJsonObject &)> edit;
    bool readable;
};

void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReadingRules : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadingRules, DecideWhetherTheFileIsReadable)
{
    QJsonObject item = itemObject();
    GetParam().edit(item);
    const QByteArray file = fileWithItem(item);
    if (GetParam().readable)
        EXPECT_NO_THROW(LibrarySnapshot::fromJson(JsonReader::document(file)));
    else
        EXPECT_THROW(LibrarySnapshot::fromJson(JsonReader::document(file)), JsonDecodeError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingRules,
    testing::Values(
        ReadCase{"unknown key ignored", [](QJsonObject &o) { o.insert("extra", QJsonArray{1}); }, true},
        ReadCase{"null and missing optionals",
                 [](QJsonObject &o) {
                     o.insert("likes", QJsonValue::Null);
                     o.remove("audioName");
                 },
                 true},
        ReadCase{"lower-case identifier", [](QJsonObject &o) { o.insert("id", o.value("id").toString().toLower()); },
                 true},
        ReadCase{"whole float width", [](QJsonObject &o) { o.insert("width", 1080.0); }, true},
        ReadCase{"unknown kind", [](QJsonObject &o) { o.insert("kind", "Video"); }, false},
        ReadCase{"missing required key", [](QJsonObject &o) { o.remove("byteCount"); }, false},
        ReadCase{"null required key", [](QJsonObject &o) { o.insert("createdAt", QJsonValue::Null); }, false},
        ReadCase{"wrong type", [](QJsonObject &o) { o.insert("duration", "12"); }, false},
        ReadCase{"fractional integer", [](QJsonObject &o) { o.insert("height", 10.5); }, false},
        ReadCase{"bad identifier", [](QJsonObject &o) { o.insert("id", "not-a-uuid"); }, false},
        ReadCase{"source without identity",
                 [](QJsonObject &o) {
                     o.insert("source", QJsonObject{{"url", "https://a.example/"}});
                 },
                 false},
        ReadCase{"photo name climbing out",
                 [](QJsonObject &o) { o.insert("photoNames", QJsonArray{"../../etc/passwd"}); }, false},
        ReadCase{"photo name with a folder", [](QJsonObject &o) { o.insert("photoNames", QJsonArray{"a/b.jpg"}); },
                 false},
        ReadCase{"audio name that is the folder itself", [](QJsonObject &o) { o.insert("audioName", "."); }, false},
        ReadCase{"absolute audio name", [](QJsonObject &o) { o.insert("audioName", "/tmp/x.m4a"); }, false}),
    [](const auto &info) { return test::caseName(info.param.name); });

TEST(LibrarySnapshot, ReadingKeepsLongTextsAndRefusesBrokenCollections)
{
    QJsonObject item = itemObject();
    item.insert("creator", QString(300, u'c'));
    const LibrarySnapshot read = LibrarySnapshot::fromJson(JsonReader::document(fileWithItem(item)));
    EXPECT_EQ(read.items.first().creator, QString(300, u'c'));

    QJsonObject collection = fullSnapshot().collections.first().toJson();
    collection.remove("createdAt");
    const QJsonObject top{{"version", 1}, {"items", QJsonArray{}}, {"collections", QJsonArray{collection}}};
    EXPECT_THROW(LibrarySnapshot::fromJson(JsonReader::document(QJsonDocument(top).toJson())), JsonDecodeError);
}

TEST(LibrarySnapshot, FavoritesFollowTheFavoritesIdentifier)
{
    LibrarySnapshot snapshot = fullSnapshot();
    const QUuid member = snapshot.items.first().id;
    ASSERT_NE(snapshot.favorites(), nullptr);
    EXPECT_EQ(snapshot.favorites()->name, "Faves");
    EXPECT_TRUE(snapshot.isFavorite(member));
    EXPECT_FALSE(snapshot.isFavorite(QUuid::createUuid()));

    snapshot.favoritesID = QUuid::createUuid(); // names a collection that is gone
    EXPECT_EQ(snapshot.favorites(), nullptr);
    EXPECT_FALSE(snapshot.isFavorite(member));
    snapshot.favoritesID.reset();
    EXPECT_FALSE(snapshot.isFavorite(member));
}

} // namespace
