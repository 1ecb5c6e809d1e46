// Streams whose picture the backend's frames describe wrongly or not at all: samples meant to
// be stretched, a full colour range in an MPEG-4 file, and four-four-four chroma. The video
// surface (of the viewer's page, a slide and picture in picture alike) and the poster show each
// as its file says.
#include "pipeline/MediaChecks.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/viewer/RealBackend.h"
#include "viewer/VideoSurface.h"
#include "viewer/media/MediaPlayer.h"

#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

struct PictureCase {
    const char *name;
    QString picture;      // the ffmpeg source drawing it
    QStringList encoding; // how it is written
    QSize shape;          // the shape it is shown in
    QColor colour;        // its colour all over
    int tolerance;
};
void PrintTo(const PictureCase &c, std::ostream *out)
{
    *out << c.name;
}

class RealPictures : public testing::TestWithParam<PictureCase> {
protected:
    QString file() const
    {
        return MediaFixtures::make(
            QStringLiteral("picture.mp4"),
            QStringList{"-f", "lavfi", "-i", GetParam().picture, "-c:v", "libx264", "-preset", "ultrafast"} +
                GetParam().encoding);
    }

    static void expectAsFileSays(const QImage &picture, const char *where)
    {
        SCOPED_TRACE(where);
        ASSERT_FALSE(picture.isNull());
        const QSize shape = GetParam().shape;
        EXPECT_NEAR(double(picture.width()) / picture.height(), double(shape.width()) / shape.height(), 0.02)
            << picture.width() << "x" << picture.height();
        const QColor seen = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        const QColor expected = GetParam().colour;
        EXPECT_NEAR(seen.red(), expected.red(), GetParam().tolerance) << seen.name().toStdString();
        EXPECT_NEAR(seen.green(), expected.green(), GetParam().tolerance) << seen.name().toStdString();
        EXPECT_NEAR(seen.blue(), expected.blue(), GetParam().tolerance) << seen.name().toStdString();
    }
};

TEST_P(RealPictures, ShowAsTheirFilesSayInTheViewerAndThePoster)
{
    const QString video = file();
    MediaPlayer player(video);
    VideoSurface surface(&player);
    surface.resize(640, 640);
    surface.show();
    ASSERT_TRUE(loadsMedia(player));
    player.play();
    ASSERT_TRUE(waitUntil([&] { return surface.frameCount() > 0; }));
    expectAsFileSays(surface.lastFrame().toImage(), "the viewer");

    const std::optional<QImage> poster = SavePipeline::firstFrame(video, 600, CancellationToken());
    ASSERT_TRUE(poster);
    expectAsFileSays(*poster, "the poster");
}

INSTANTIATE_TEST_SUITE_P(Streams, RealPictures,
                         testing::Values(
                             // Stored 4:3, shown 16:9, as old broadcast and some phone videos are.
                             PictureCase{"WideSamples",
                                         "color=c=0x808080:s=480x360:d=1,setsar=4/3",
                                         {"-pix_fmt", "yuv420p"},
                                         QSize(16, 9),
                                         QColor(128, 128, 128),
                                         4},
                             PictureCase{"FullRangeGrey",
                                         "color=c=0x404040:s=320x240:d=1",
                                         {"-pix_fmt", "yuvj420p", "-color_range", "pc"},
                                         QSize(4, 3),
                                         QColor(64, 64, 64),
                                         4},
                             PictureCase{"FourFourFourRed",
                                         "color=c=red:s=320x240:d=1",
                                         {"-pix_fmt", "yuv444p", "-profile:v", "high444"},
                                         QSize(4, 3),
                                         QColor(255, 0, 0),
                                         8}),
                         [](const testing::TestParamInfo<PictureCase> &info) { return info.param.name; });

} // namespace
} // namespace stashwick::test
