/*
 * Checks what the pipeline reads out of media files: duration and oriented size, the kind of the
 * first box, whether there is sound, the poster frame and the embedded cover. The tests call the
 * pipeline's functions on real files, which the parameterized suites make through a function held
 * in each case. Three kinds of answer are kept apart: a value, an empty optional or false where
 * there is nothing to give, and an exception, which is LinkVideoError for a refusal and
 * CancelledError for a cancelled token. Posters and covers are decoded from JPEG again before
 * their size and pixels are compared.
 */
#include "pipeline/MediaChecks.h"

#include "net/LinkVideoError.h"
#include "pipeline/Images.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <functional>

using namespace stashwick;
using namespace stashwick::test;

namespace {

// Each channel may be off by up to 59 levels, which leaves room for the losses of video and JPEG
// coding. Against pure red, (200, 40, 40) passes and (195, 0, 0) fails, while blue is 255 away in
// two channels and can't pass for red.
bool near(QColor actual, QColor expected)
{
    return std::abs(actual.red() - expected.red()) < 60 && std::abs(actual.green() - expected.green()) < 60 &&
           std::abs(actual.blue() - expected.blue()) < 60;
}

// Bytes that can't be decoded give a null image of size 0x0, so a size check ahead of the pixel
// checks catches them.
QImage decoded(const QByteArray &jpeg)
{
    return QImage::fromData(jpeg, "JPEG");
}

struct FactsCase {
    const char *name;
    // Held as a function so that the file is made when the test body runs, not while GoogleTest
    // registers the cases.
    std::function<QString()> fixture;
    // Signed, since the size is carried through the video's rotation: a quarter turn clockwise
    // takes (64, 32) to (-32, 64).
    double width;
    double height;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FactsCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const FactsCase &c, std::ostream *out)
{
    *out << c.name;
}

class AssetFactsOf : public testing::TestWithParam<FactsCase> {};

// Fragments after an empty movie header, as a streamed MP4 comes: its boxes hold the facts
// in other places than a plain file's.
QString fragmentedVideo()
{
    // The streams are copied, not encoded again, so the expected duration and size stay those of
    // the source and only the container differs.
    return MediaFixtures::make("fragmented.mp4", {"-i", MediaFixtures::videoWithSound(), "-c", "copy", "-movflags",
                                                  "frag_keyframe+empty_moov"});
}

TEST_P(AssetFactsOf, AreTheDurationAndTheOrientedSize)
{
    const FactsCase &c = GetParam();
    const SavePipeline::AssetFacts facts = SavePipeline::inspectAsset(c.fixture(), CancellationToken());
    // The duration has some slack because coded sound comes in whole frames and needn't end on
    // exactly two seconds. The sizes are whole numbers of pixels and must match exactly.
    EXPECT_NEAR(facts.duration, 2.0, 0.1);
    EXPECT_DOUBLE_EQ(facts.width, c.width);
    EXPECT_DOUBLE_EQ(facts.height, c.height);
}

// The last argument names each test after its case, as in
// Videos/AssetFactsOf.AreTheDurationAndTheOrientedSize/Fragmented. GoogleTest needs these names to
// be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Videos, AssetFactsOf,
                         testing::Values(FactsCase{"WithSound", MediaFixtures::videoWithSound, 64, 32},
                                         FactsCase{"Silent", MediaFixtures::silentVideo, 64, 32},
                                         FactsCase{"TurnedClockwise", MediaFixtures::rotatedVideo, -32, 64},
                                         FactsCase{"Fragmented", fragmentedVideo, 64, 32}),
                         [](const testing::TestParamInfo<FactsCase> &info) { return std::string(info.param.name); });

struct NotAVideoCase {
    const char *name;
    std::function<QString()> fixture;
};
void PrintTo(const NotAVideoCase &c, std::ostream *out)
{
    *out << c.name;
}

class InspectAssetRefuses : public testing::TestWithParam<NotAVideoCase> {};

TEST_P(InspectAssetRefuses, AsNotAVideo)
{
    // Caught by hand because the error's value matters too, which EXPECT_THROW wouldn't compare.
    // An exception of another type leaves the body and GoogleTest reports it as a failure.
    try {
        SavePipeline::inspectAsset(GetParam().fixture(), CancellationToken());
        ADD_FAILURE() << "accepted";
    } catch (const LinkVideoError &error) {
        EXPECT_EQ(error, LinkVideoError::notAVideo()) << error.what();
    }
}

// Files that fail for different reasons, from sound without pictures to a path that doesn't exist,
// must all end in the same notAVideo error.
INSTANTIATE_TEST_SUITE_P(
    Files, InspectAssetRefuses,
    testing::Values(NotAVideoCase{"SoundOnlyMpeg4", MediaFixtures::soundOnlyMpeg4},
                    NotAVideoCase{"Mp3", MediaFixtures::taggedMp3},
                    NotAVideoCase{"Mp3WhoseCoverIsNoVideo", MediaFixtures::mp3WithCover},
                    NotAVideoCase{"TextNamedMp4", MediaFixtures::textNamedMp4},
                    NotAVideoCase{"Truncated", MediaFixtures::truncatedVideo},
                    NotAVideoCase{"ZeroDurationWithoutTracks", MediaFixtures::emptyMpeg4},
                    NotAVideoCase{"Missing", [] { return QStringLiteral("/nonexistent/video.mp4"); }}),
    [](const testing::TestParamInfo<NotAVideoCase> &info) { return std::string(info.param.name); });

TEST(InspectAsset, CancelledIsCancellationNotARefusal)
{
    CancellationToken token;
    token.cancel();
    EXPECT_THROW(SavePipeline::inspectAsset(MediaFixtures::videoWithSound(), token), CancelledError);
    // This file would be refused under a live token, as the TextNamedMp4 case above shows, so here
    // cancellation has to win over the refusal.
    EXPECT_THROW(SavePipeline::inspectAsset(MediaFixtures::textNamedMp4(), token), CancelledError);
}

TEST(LooksLikeVideo, ReadsTheFirstBoxType)
{
    TempDir dir;
    // The length is given because the bytes start with NUL, where a plain C string would end. They
    // fill the four-byte size field of a box, and the type follows in bytes 4 to 7.
    const QByteArray size("\0\0\0\x18", 4);
    // The written files have 12 bytes though their size field says 24, so the declared size isn't
    // held against the file's length. One byte less is refused even with a whole "ftyp" in place,
    // and the type is matched by case. Sound-only MPEG-4 passes because this test looks at the
    // container, not the tracks, and a missing file is false rather than an error.
    struct {
        QString path;
        bool expected;
    } cases[] = {
        {MediaFixtures::videoWithSound(), true},
        {MediaFixtures::soundOnlyMpeg4(), true},
        {dir.write("free.bin", size + "freeabcd"), true},
        {dir.write("mdat.bin", size + "mdat0000"), true},
        {dir.write("eleven.bin", (size + "ftypisom").left(11)), false},
        {dir.write("capitals.bin", size + "FTYPisom"), false},
        {dir.write("other.bin", size + "uuid0000"), false},
        {MediaFixtures::taggedMp3(), false},
        {dir.filePath("missing.mp4"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SavePipeline::looksLikeVideo(c.path), c.expected) << c.path.toStdString();
}

TEST(HasAudioTrack, TellsSoundFromSilence)
{
    EXPECT_TRUE(SavePipeline::hasAudioTrack(MediaFixtures::videoWithSound(), CancellationToken()));
    EXPECT_FALSE(SavePipeline::hasAudioTrack(MediaFixtures::silentVideo(), CancellationToken()));
    // A file that can't be read as media is an error, so a caller can't mistake it for a silent
    // video.
    EXPECT_THROW(SavePipeline::hasAudioTrack(MediaFixtures::textNamedMp4(), CancellationToken()), LinkVideoError);
}

TEST(PosterFrame, IsTheFirstFrameUpright)
{
    const auto plain = SavePipeline::posterFrame(MediaFixtures::videoWithSound(), CancellationToken());
    ASSERT_TRUE(plain);
    const QImage image = decoded(*plain);
    ASSERT_EQ(image.size(), QSize(64, 32));
    // The samples lie close to the left and right edges at mid-height, so a mirrored or badly
    // cropped frame would show the wrong colour.
    EXPECT_TRUE(near(image.pixelColor(5, 16), Qt::red));
    EXPECT_TRUE(near(image.pixelColor(58, 16), Qt::blue));

    const auto turned = SavePipeline::posterFrame(MediaFixtures::rotatedVideo(), CancellationToken());
    ASSERT_TRUE(turned);
    const QImage upright = decoded(*turned);
    // The poster's size is positive and already turned, unlike the signed width that inspectAsset
    // reports for the same fixture.
    ASSERT_EQ(upright.size(), QSize(32, 64));
    EXPECT_TRUE(near(upright.pixelColor(16, 5), Qt::red)) << "the left edge turns to the top";
    EXPECT_TRUE(near(upright.pixelColor(16, 58), Qt::blue));
}

// A poster's colours are read as its stream says them, by the one description both ways of the
// player read too: the same lime in each matrix and range comes out lime, where a matrix or a
// range taken for the other moves some channel by 18 levels or more.
TEST(FirstFrame, ReadsTheColoursAsTheStreamSaysThem)
{
    // The matrix and range steer how the filter computes the samples, and colourSpace is the tag
    // written into the stream. They are separate fields because the scale filter says bt601 where
    // the encoder option says smpte170m.
    struct Case {
        const char *name;
        const char *matrix;
        const char *colourSpace;
        const char *range;
    };
    const Case cases[] = {{"bt709-limited", "bt709", "bt709", "tv"},
                          {"bt601-full", "bt601", "smpte170m", "pc"},
                          {"bt709-full", "bt709", "bt709", "pc"}};
    // The same colour as 0x90F020 in the filter source below, so the two must change together.
    const QColor lime(0x90, 0xf0, 0x20);
    for (const Case &c : cases) {
        // The case name is part of the file name, so that no two cases share a file.
        const QString file = MediaFixtures::make(
            QStringLiteral("poster-lime-%1.mp4").arg(c.name),
            {"-f", "lavfi", "-i", "color=c=0x90F020:s=64x32:r=25:d=1", "-vf",
             QStringLiteral("scale=out_color_matrix=%1:out_range=%2,format=yuv420p").arg(c.matrix, c.range), "-c:v",
             "libx264", "-preset", "ultrafast", "-colorspace", c.colourSpace, "-color_range", c.range});
        const std::optional<QImage> frame = SavePipeline::firstFrame(file, 64, CancellationToken());
        ASSERT_TRUE(frame) << c.name;
        const QColor seen = frame->pixelColor(32, 16);
        // The frame arrives as a QImage without a JPEG step, which allows a tolerance of 4 levels.
        // The 60 of near() would let a wrong matrix or range through.
        EXPECT_NEAR(seen.red(), lime.red(), 4) << c.name;
        EXPECT_NEAR(seen.green(), lime.green(), 4) << c.name;
        EXPECT_NEAR(seen.blue(), lime.blue(), 4) << c.name;
    }
}

TEST(PosterFrame, FitsInto600Pixels)
{
    const QString wide = MediaFixtures::make(
        "wide.mp4", {"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=0.2", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    const auto poster = SavePipeline::posterFrame(wide, CancellationToken());
    ASSERT_TRUE(poster);
    const QSize size = decoded(*poster).size();
    EXPECT_EQ(size.width(), 600);
    // 720 * 600 / 1280 is 337.5, so either way of rounding is accepted.
    EXPECT_NEAR(size.height(), 338, 1);
}

class PosterFrameSizes : public testing::TestWithParam<QSize> {};

// The poster of a video of any size a decoder takes is its whole first picture, fitted into
// 600 pixels: red up to each corner.
TEST_P(PosterFrameSizes, IsTheWholePictureFitted)
{
    const auto poster = SavePipeline::posterFrame(MediaFixtures::redVideo(GetParam()), CancellationToken());
    ASSERT_TRUE(poster);
    const QImage image = decoded(*poster);
    // The expected size comes from fittedSize itself, so this checks that the poster agrees with
    // that function, not the function's arithmetic.
    ASSERT_EQ(image.size(), SavePipeline::fittedSize(GetParam(), SavePipeline::kThumbnailSide));
    const int right = image.width() - 1, bottom = image.height() - 1;
    // Padding or an unfilled row or column would show at the edges first. Red must exceed 128 with
    // green and blue under half of it: (200, 90, 90) passes, (200, 110, 90) doesn't.
    for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
        const QColor seen = image.pixelColor(corner);
        EXPECT_TRUE(seen.red() > 128 && seen.green() < seen.red() / 2 && seen.blue() < seen.red() / 2)
            << "at " << corner.x() << "," << corner.y() << ": " << seen.name().toStdString();
    }
}

// The test names come from the printed form of QSize, which therefore has to be valid in a test
// name and different for each size.
INSTANTIATE_TEST_SUITE_P(Decoded, PosterFrameSizes, testing::ValuesIn(MediaFixtures::awkwardPictureSizes()),
                         testing::PrintToStringParamName());

// faststart moves the index ahead of the samples, so a cut file still says where its first frame
// lies. With the index at the end, the cut would remove it.
TEST(PosterFrame, ComesFromTheHeadOfAVideoWhoseIndexLeads)
{
    const QString leading = MediaFixtures::make(
        "index-first.mp4", {"-i", MediaFixtures::videoWithSound(), "-c", "copy", "-movflags", "+faststart"});
    QFile whole(leading);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    TempDir dir;
    // Multiplied before dividing, since 6 / 10 alone is 0 in whole numbers: 10001 bytes give a
    // head of 6000.
    const QString head = dir.write("head.mp4", whole.read(whole.size() * 6 / 10));
    const auto poster = SavePipeline::posterFrame(head, CancellationToken());
    ASSERT_TRUE(poster);
    EXPECT_EQ(decoded(*poster).size(), QSize(64, 32));
}

// Files that inspectAsset refuses with an error simply have no poster here. Cancellation still
// throws, so it can't be taken for a video without a picture.
TEST(PosterFrame, IsNoneWithoutAPicture)
{
    EXPECT_FALSE(SavePipeline::posterFrame(MediaFixtures::soundOnlyMpeg4(), CancellationToken()));
    EXPECT_FALSE(SavePipeline::posterFrame(MediaFixtures::textNamedMp4(), CancellationToken()));
    EXPECT_FALSE(SavePipeline::posterFrame(MediaFixtures::truncatedVideo(), CancellationToken()));
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_THROW(SavePipeline::posterFrame(MediaFixtures::videoWithSound(), cancelled), CancelledError);
}

// One opening for both answers must give what the two separate readings give.
class InspectAssetWithPoster : public testing::TestWithParam<FactsCase> {};

TEST_P(InspectAssetWithPoster, GivesTheFactsAndTheSamePosterAsSeparateReadings)
{
    const QString file = GetParam().fixture();
    const CancellationToken token;
    // The expected values are taken from the separate readings at run time, so the test holds the
    // two paths together whatever the fixture's facts are.
    const SavePipeline::AssetFactsAndPoster both = SavePipeline::inspectAssetWithPoster(file, true, token);
    const SavePipeline::AssetFacts facts = SavePipeline::inspectAsset(file, token);
    EXPECT_DOUBLE_EQ(both.facts.duration, facts.duration);
    EXPECT_DOUBLE_EQ(both.facts.width, facts.width);
    EXPECT_DOUBLE_EQ(both.facts.height, facts.height);
    const auto poster = SavePipeline::posterFrame(file, token);
    ASSERT_TRUE(poster);
    // Compares the JPEG bytes, not just the look, so both paths must pick the same frame, size and
    // encoder settings.
    EXPECT_EQ(both.poster, poster);
    EXPECT_FALSE(SavePipeline::inspectAssetWithPoster(file, false, token).poster);
}

INSTANTIATE_TEST_SUITE_P(Videos, InspectAssetWithPoster,
                         testing::Values(FactsCase{"WithSound", MediaFixtures::videoWithSound, 64, 32},
                                         FactsCase{"TurnedClockwise", MediaFixtures::rotatedVideo, -32, 64},
                                         FactsCase{"Fragmented", fragmentedVideo, 64, 32}),
                         [](const testing::TestParamInfo<FactsCase> &info) { return std::string(info.param.name); });

TEST(InspectAssetWithPoster, RefusesAndCancelsAsInspectAssetDoes)
{
    // Asking for a poster doesn't soften the refusal: a truncated file throws instead of returning
    // facts with an empty poster.
    try {
        SavePipeline::inspectAssetWithPoster(MediaFixtures::truncatedVideo(), true, CancellationToken());
        ADD_FAILURE() << "accepted";
    } catch (const LinkVideoError &error) {
        EXPECT_EQ(error, LinkVideoError::notAVideo()) << error.what();
    }
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_THROW(SavePipeline::inspectAssetWithPoster(MediaFixtures::videoWithSound(), true, cancelled),
                 CancelledError);
}

// The cover comes from an MP3 that inspectAsset refuses as a video, so an embedded picture counts
// as artwork but not as a picture track.
TEST(Artwork, IsTheEmbeddedCoverAsJpeg)
{
    const auto cover = SavePipeline::artwork(MediaFixtures::mp3WithCover(), CancellationToken());
    ASSERT_TRUE(cover);
    const QImage image = decoded(*cover);
    EXPECT_EQ(image.size(), QSize(80, 40));
    EXPECT_TRUE(near(image.pixelColor(40, 20), QColor(0, 128, 0)));

    // No cover is an empty optional, even for a video, whose frames don't stand in for one, and
    // for a file that isn't media.
    EXPECT_FALSE(SavePipeline::artwork(MediaFixtures::taggedMp3(), CancellationToken()));
    EXPECT_FALSE(SavePipeline::artwork(MediaFixtures::videoWithSound(), CancellationToken()));
    EXPECT_FALSE(SavePipeline::artwork(MediaFixtures::textNamedMp4(), CancellationToken()));
}

} // namespace
