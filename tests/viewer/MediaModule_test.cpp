// The players and the sound files as the program gets them: from the media module, loaded at
// the first player; and what stands in while the module cannot be loaded.
#include "tests/support/MediaFixtures.h"
#include "tests/support/widgets/WaitUntil.h"
#include "tests/viewer/RealBackend.h"
#include "viewer/MediaModule.h"
#include "viewer/VideoSurface.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

TEST(MediaModule, APlayerFromTheModulePlaysAndShowsItsFrames)
{
    const MediaParts parts = mediaModuleParts(QStringLiteral(STASHWICK_MEDIA_MODULE));
    const std::unique_ptr<Player> player = parts.makePlayer(MediaFixtures::videoWithSound());
    EXPECT_TRUE(player->hasPicture());
    VideoSurface surface(player.get());
    ASSERT_TRUE(loadsMedia(*player));

    QSignalSpy ended(player.get(), &Player::ended);
    player->play();
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
    EXPECT_GT(surface.frameCount(), 0) << "frames crossed from the module to the picture";
    EXPECT_FALSE(surface.lastFrame().isNull());
    // The effects start where the module runs; a file it cannot play stays silent.
    parts.playSound(QStringLiteral("/nonexistent/sound.wav"));
}

// A module missing from its place, or a file that is no module: the program runs on, each
// player says why it cannot play and stays still, and sounds are silent.
TEST(MediaModule, WithoutTheModuleAPlayerSaysWhyAndStaysStill)
{
    QTemporaryDir folder;
    const QString notAModule = folder.filePath(QStringLiteral("stashwick-media.so"));
    QFile file(notAModule);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("not a library") > 0);
    file.close();
    for (const QString &path : {folder.filePath(QStringLiteral("missing.so")), notAModule}) {
        SCOPED_TRACE(path.toStdString());
        const MediaParts parts = mediaModuleParts(path);
        const std::unique_ptr<Player> player = parts.makePlayer(MediaFixtures::videoWithSound());
        EXPECT_TRUE(player->errorText().startsWith("Playback is not available: the media module could not be loaded"))
            << player->errorText().toStdString();
        EXPECT_FALSE(player->hasPicture());
        player->play();
        EXPECT_FALSE(player->isPlaying());
        EXPECT_FALSE(player->duration());
        bool atStart = false;
        player->seekToStart([&] { atStart = true; });
        EXPECT_TRUE(waitUntil([&] { return atStart; })) << "a page waiting on the seek goes on";
        parts.playSound(QStringLiteral("/nonexistent/sound.wav"));
        EXPECT_FALSE(parts.makePlayer(MediaFixtures::videoWithSound())->errorText().isEmpty())
            << "every player says so";
    }
}

} // namespace
} // namespace stashwick::test
