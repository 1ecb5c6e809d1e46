// The whole road of a save: prepared media from the loopback server downloaded into the
// library's staging folder and committed as library items.
#include "core/LibraryStore.h"
#include "pipeline/DownloadOrchestration.h"

#include "tests/pipeline/DownloadFixture.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFileInfo>

namespace stashwick::test {
namespace {

using SavePipeline::Format;

TEST_F(DownloadTest, PreparedVideoPhotoSetAndSoundBecomeLibraryItems)
{
    LibraryStore store(root.path(), [] { return TimePoint::now(); });
    // The fixture's staging folder and the store's must be one and the same, or the later look for
    // leftovers could miss files. Canonical paths match even if one of them runs through a
    // symbolic link.
    ASSERT_EQ(QFileInfo(store.stagingDirectory()).canonicalFilePath(), QFileInfo(staging).canonicalFilePath());

    // Each path gets one scripted answer. The bodies are real media, so the later checks on stored
    // files work on what a server would send.
    script("/v.mp4", {{200, fileBytes(MediaFixtures::videoWithSound())}});
    script("/subs.vtt", {{200, "WEBVTT\n\n00:00.000 --> 00:01.500\nFirst words\n"}});
    script("/poster.jpg", {{200, jpeg(64, 32)}});
    script("/1.jpg", {{200, jpeg(90, 60)}});
    script("/2.jpg", {{200, jpeg(60, 90)}});
    script("/track.mp3", {{200, fileBytes(MediaFixtures::taggedMp3())}});
    script("/sound.mp3", {{200, fileBytes(MediaFixtures::mp3WithCover())}});

    ScriptedServices fakes;
    // The cover function returns a blue square whatever the address, so the song's /art.jpg needs
    // no script of its own.
    SavePipeline::DownloadServices services = SavePipeline::liveDownloadServices(
        fakes.services().refresh, fakes.services().server,
        [](const WebUrl &, const CancellationToken &) { return std::optional<QByteArray>(jpeg(30, 30, Qt::blue)); });

    ResolvedLinkVideo clip = video(mediaUrl("/v.mp4"));
    // The locale given here has to come back with the stored transcript at the end.
    clip.subtitle = LinkSubtitle{mediaUrl("/subs.vtt"), QStringLiteral("en-US")};
    clip.posterURL = mediaUrl("/poster.jpg");
    clip.caption = QStringLiteral("the clip");
    const ResolvedLinkPhotos set({mediaUrl("/1.jpg"), mediaUrl("/2.jpg")}, {}, QStringLiteral("2"), std::nullopt,
                                 QStringLiteral("poster person"), QStringLiteral("two photos"), std::nullopt,
                                 mediaUrl("/track.mp3"), {});
    const ResolvedLinkAudio song{mediaUrl("/sound.mp3"),     {},
                                 QStringLiteral("9"),        testUrl("https://www.tiktok.com/music/song-9"),
                                 QStringLiteral("The song"), QStringLiteral("band"),
                                 mediaUrl("/art.jpg"),       {}};
    // The order matters: the checks below find the video, the photo set and the sound at positions
    // 0, 1 and 2 of committed.
    const QList<SavePipeline::Prepared> saves = {
        prepared(clip),
        prepared(set, SourceLink::fromUrl(testUrl("https://www.tiktok.com/@poster/photo/7300000000000000001"))),
        prepared(song, SourceLink::fromUrl(testUrl("https://www.tiktok.com/music/song-9")))};

    QList<SavedItem> committed;
    // Each save is downloaded into staging and committed before the next begins. The item that
    // save returns is kept, as the store's lookups below are made with it.
    for (const SavePipeline::Prepared &save : saves) {
        const SavePipeline::Downloaded result =
            SavePipeline::download(save, Format::Video, store.stagingDirectory(), {}, {}, services, token);
        committed.append(store.save(result.item, result.file, result.poster, result.transcript));
    }

    // A staged file, poster or transcript that the store left behind would show up here.
    EXPECT_EQ(stagingEntries(), QStringList()) << "every staged file was committed";
    const LibrarySnapshot library = store.snapshot();
    ASSERT_EQ(library.items.size(), 3);
    for (const SavedItem &item : committed) {
        EXPECT_TRUE(QFileInfo::exists(store.fileURL(item))) << item.caption.value_or("").toStdString();
        // Each kind must end up with a poster, the photo set included, though it was given no
        // poster address.
        EXPECT_TRUE(QFileInfo::exists(store.posterURL(item))) << item.caption.value_or("").toStdString();
    }
    const SavedItem &videoItem = committed[0];
    EXPECT_EQ(videoItem.kind, MediaKind::Video);
    // The video is stored byte for byte as served, with no remuxing on the way.
    EXPECT_EQ(fileBytes(store.fileURL(videoItem)), fileBytes(MediaFixtures::videoWithSound()));
    const std::optional<Transcript> transcript = store.transcript(videoItem);
    ASSERT_TRUE(transcript);
    // The WEBVTT header and the cue's times are gone and the words remain.
    EXPECT_EQ(transcript->plainText(), "First words");
    EXPECT_EQ(transcript->locale, "en-US");

    const SavedItem &setItem = committed[1];
    EXPECT_EQ(setItem.kind, MediaKind::Photos);
    // Photos are numbered from 001 in the order of their addresses. The MP3 track is stored as
    // soundtrack.m4a beside them, and the exact list also rules out stray files in the folder.
    EXPECT_THAT(QDir(store.fileURL(setItem)).entryList(QDir::Files, QDir::Name),
                ::testing::ElementsAre("001.jpg", "002.jpg", "soundtrack.m4a"));
    // A photo set is a folder, so what plays is the soundtrack inside it, not the item's own path.
    EXPECT_EQ(store.playbackURL(setItem), QDir(store.fileURL(setItem)).filePath("soundtrack.m4a"));

    const SavedItem &soundItem = committed[2];
    EXPECT_EQ(soundItem.kind, MediaKind::Audio);
    EXPECT_EQ(soundItem.caption, "The song");
    // The sound was served as an MP3 too and is kept as .m4a.
    EXPECT_TRUE(store.fileURL(soundItem).endsWith(".m4a"));
    // No subtitle came with the song, so the store must report no transcript rather than an empty
    // one.
    EXPECT_FALSE(store.transcript(soundItem));
}

} // namespace
} // namespace stashwick::test
