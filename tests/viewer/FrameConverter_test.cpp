// Frames of the layouts the backends hand over, left half red and right half blue, come out
// as images with the colours on the right sides, turned as the frame says.
#include "tests/support/MediaFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/viewer/PictureDifference.h"
#include "viewer/media/FrameConverter.h"

#include <QVideoFrame>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 8;

struct Yuv {
    uchar y, u, v;
};
// Red and blue in limited-range BT.601.
constexpr Yuv kRed{81, 90, 240};
constexpr Yuv kBlue{41, 240, 110};

Yuv colourAt(int x)
{
    return x < kWidth / 2 ? kRed : kBlue;
}

// Writes the two halves into a frame of `format`, plane by plane as its layout has them.
QVideoFrame halvesIn(QVideoFrameFormat::PixelFormat format)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(kWidth, kHeight), format));
    frame.map(QVideoFrame::WriteOnly);
    auto row = [&](int plane, int y) { return frame.bits(plane) + y * frame.bytesPerLine(plane); };
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Yuv c = colourAt(x);
            switch (format) {
            case QVideoFrameFormat::Format_RGBA8888: {
                uchar *pixel = row(0, y) + 4 * x;
                pixel[0] = c.y == kRed.y ? 255 : 0;
                pixel[1] = 0;
                pixel[2] = c.y == kRed.y ? 0 : 255;
                pixel[3] = 255;
                break;
            }
            case QVideoFrameFormat::Format_NV12:
                row(0, y)[x] = c.y;
                row(1, y / 2)[x / 2 * 2] = c.u;
                row(1, y / 2)[x / 2 * 2 + 1] = c.v;
                break;
            default: { // three planes, chroma halved both ways; YV12 has V before U
                const bool vFirst = format == QVideoFrameFormat::Format_YV12;
                row(0, y)[x] = c.y;
                row(vFirst ? 2 : 1, y / 2)[x / 2] = c.u;
                row(vFirst ? 1 : 2, y / 2)[x / 2] = c.v;
            }
            }
        }
    }
    frame.unmap();
    return frame;
}

void expectNear(QColor seen, QColor expected, const char *where)
{
    EXPECT_NEAR(seen.red(), expected.red(), 40) << where;
    EXPECT_NEAR(seen.green(), expected.green(), 40) << where;
    EXPECT_NEAR(seen.blue(), expected.blue(), 40) << where;
}

TEST(FrameConverter, EachLayoutComesOutWithItsColoursOnTheirSides)
{
    FrameConverter converter;
    for (QVideoFrameFormat::PixelFormat format :
         {QVideoFrameFormat::Format_YUV420P, QVideoFrameFormat::Format_YV12, QVideoFrameFormat::Format_NV12,
          QVideoFrameFormat::Format_RGBA8888, QVideoFrameFormat::Format_YUV420P /* after another layout */}) {
        SCOPED_TRACE(QVideoFrameFormat::pixelFormatToString(format).toStdString());
        const QImage image = converter.picture(halvesIn(format)).toImage();
        ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
        expectNear(image.pixelColor(2, kHeight / 2), Qt::red, "left");
        expectNear(image.pixelColor(kWidth - 3, kHeight / 2), Qt::blue, "right");
    }
}

TEST(FrameConverter, ATurnedFrameComesOutTurned)
{
    QVideoFrame frame = halvesIn(QVideoFrameFormat::Format_YUV420P);
    frame.setRotationAngle(QVideoFrame::Rotation90);
    const QImage image = FrameConverter().picture(frame).toImage();
    ASSERT_EQ(image.size(), QSize(kHeight, kWidth));
    expectNear(image.pixelColor(kHeight / 2, 2), Qt::red, "the left half turned to the top");
    expectNear(image.pixelColor(kHeight / 2, kWidth - 3), Qt::blue, "the right half turned to the bottom");
}

// A frame of `size` in `format` of one colour all over, red unless another is given, its planes
// as tightly packed as a backend maps them.
QVideoFrame redIn(QSize size, QVideoFrameFormat::PixelFormat format, Yuv colour = kRed)
{
    QVideoFrame frame(QVideoFrameFormat(size, format));
    frame.map(QVideoFrame::WriteOnly);
    std::memset(frame.bits(0), colour.y, frame.mappedBytes(0));
    if (format == QVideoFrameFormat::Format_NV12) {
        for (int at = 0; at + 1 < frame.mappedBytes(1); at += 2) {
            frame.bits(1)[at] = colour.u;
            frame.bits(1)[at + 1] = colour.v;
        }
    } else {
        std::memset(frame.bits(1), colour.u, frame.mappedBytes(1));
        std::memset(frame.bits(2), colour.v, frame.mappedBytes(2));
    }
    frame.unmap();
    return frame;
}

// The awkward sizes that Qt's own frames in memory can hold: even sides only, since it gives an
// odd side's chroma planes a row or a column too few (and cannot map a side of one pixel at
// all). The real backend's frames of odd sizes go through the real-playback tests.
std::vector<QSize> sizesQtFramesHold()
{
    std::vector<QSize> sizes;
    for (const QSize size : MediaFixtures::awkwardPictureSizes()) {
        if (size.width() % 2 == 0 && size.height() % 2 == 0)
            sizes.push_back(size);
    }
    return sizes;
}

class FrameConverterSizes : public testing::TestWithParam<QSize> {};

// The picture comes out whole, red up to each corner, and the heap stays sound: each layout
// in turn, twice, as a playing video's frames follow one another.
TEST_P(FrameConverterSizes, ComeOutWholeToEveryCorner)
{
    const QSize size = GetParam();
    FrameConverter converter;
    for (QVideoFrameFormat::PixelFormat format :
         {QVideoFrameFormat::Format_YUV420P, QVideoFrameFormat::Format_NV12, QVideoFrameFormat::Format_YUV420P}) {
        SCOPED_TRACE(QVideoFrameFormat::pixelFormatToString(format).toStdString());
        const QImage image = converter.picture(redIn(size, format)).toImage();
        ASSERT_EQ(image.size(), size);
        const int right = size.width() - 1, bottom = size.height() - 1;
        expectNear(image.pixelColor(0, 0), Qt::red, "top left");
        expectNear(image.pixelColor(right, 0), Qt::red, "top right");
        expectNear(image.pixelColor(0, bottom), Qt::red, "bottom left");
        expectNear(image.pixelColor(right, bottom), Qt::red, "bottom right");
    }
}

INSTANTIATE_TEST_SUITE_P(Decoded, FrameConverterSizes, testing::ValuesIn(sizesQtFramesHold()),
                         testing::PrintToStringParamName());

// Frames of `size` are turned into pictures at the size they are shown at, in one pass.
TEST(FrameConverter, FitsThePictureInsideTheBoxItIsShownIn)
{
    FrameConverter converter;
    EXPECT_EQ(
        converter.picture(redIn(QSize(64, 32), QVideoFrameFormat::Format_YUV420P), QSize(16, 16)).toImage().size(),
        QSize(16, 8));
    EXPECT_EQ(converter.picture(redIn(QSize(64, 32), QVideoFrameFormat::Format_NV12), QSize(200, 50)).toImage().size(),
              QSize(100, 50))
        << "a box larger than the frame is filled too";
    QVideoFrame turned = redIn(QSize(64, 32), QVideoFrameFormat::Format_YUV420P);
    turned.setRotationAngle(QVideoFrame::Rotation90);
    const QImage upright = converter.picture(turned, QSize(40, 40)).toImage();
    EXPECT_EQ(upright.size(), QSize(20, 40)) << "the box holds the picture as it stands after its turn";
    expectNear(upright.pixelColor(10, 20), Qt::red, "the middle");
    // A phone's upright video in a wide viewer: fitted into the box's sides as they stand, it
    // would come out too large for the box and be scaled again at every paint.
    EXPECT_EQ(converter.picture(turned, QSize(160, 40)).toImage().size(), QSize(20, 40));
    EXPECT_EQ(converter.picture(turned, QSize(20, 200)).toImage().size(), QSize(20, 40));
}

// The last rows of a frame are drawn from a copy, the rest in place: the picture shows both
// where the frame has them. A frame red above its last `blueRows` rows, at its own size, drawn
// smaller and drawn larger, in the layouts whose rows are read differently.
TEST(FrameConverter, DrawsTheLastRowsWhereTheFrameHasThem)
{
    const QSize size(640, 360);
    constexpr int blueRows = 6;
    FrameConverter converter;
    for (QVideoFrameFormat::PixelFormat format : {QVideoFrameFormat::Format_YUV420P, QVideoFrameFormat::Format_NV12}) {
        SCOPED_TRACE(QVideoFrameFormat::pixelFormatToString(format).toStdString());
        QVideoFrame frame = redIn(size, format);
        const QVideoFrame blue = redIn(size, format, kBlue);
        frame.map(QVideoFrame::ReadWrite);
        QVideoFrame source(blue);
        source.map(QVideoFrame::ReadOnly);
        for (int plane = 0; plane < frame.planeCount(); ++plane) {
            const qsizetype rows = plane == 0 ? blueRows : blueRows / 2;
            const qsizetype bytes = rows * frame.bytesPerLine(plane);
            std::memcpy(frame.bits(plane) + frame.mappedBytes(plane) - bytes,
                        source.bits(plane) + source.mappedBytes(plane) - bytes, bytes);
        }
        source.unmap();
        frame.unmap();
        for (const QSize box : {QSize(), QSize(320, 180), QSize(960, 540)}) {
            SCOPED_TRACE(box.width());
            const QImage image = converter.picture(frame, box).toImage();
            const int bottom = image.height() - 1;
            const int blueFrom = image.height() - blueRows * image.height() / size.height();
            expectNear(image.pixelColor(image.width() / 2, blueFrom - 2), Qt::red, "above the last rows");
            expectNear(image.pixelColor(image.width() / 2, blueFrom + 1), Qt::blue, "the last rows");
            expectNear(image.pixelColor(0, bottom), Qt::blue, "bottom left");
            expectNear(image.pixelColor(image.width() - 1, bottom), Qt::blue, "bottom right");
        }
    }
}

// Pictures are drawn into again once no one holds them: a picture still on show keeps its
// frame while the next frames are drawn.
TEST(FrameConverter, NeverDrawsOverAPictureStillHeld)
{
    FrameConverter converter;
    const QSize size(640, 360);
    const QImage red = converter.picture(redIn(size, QVideoFrameFormat::Format_YUV420P), QSize(320, 180)).toImage();
    for (int i = 0; i < 4; ++i) {
        const QImage blue =
            converter.picture(redIn(size, QVideoFrameFormat::Format_YUV420P, kBlue), QSize(320, 180)).toImage();
        expectNear(blue.pixelColor(160, 90), Qt::blue, "the new picture");
    }
    expectNear(red.pixelColor(160, 90), Qt::red, "the picture held");
}

// A frame's planes are read no further than their mapping reaches: Qt's own frame of an odd
// height maps its chroma planes a row short, and a converter that trusted the frame's size
// would read that row past their end.
TEST(FrameConverter, RefusesAFrameWhosePlanesAreShorterThanItsRows)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(64, 33), QVideoFrameFormat::Format_YUV420P));
    ASSERT_TRUE(frame.map(QVideoFrame::ReadOnly));
    ASSERT_LT(frame.mappedBytes(1), frame.bytesPerLine(1) * 17) << "the frame's chroma rows are all there";
    frame.unmap();
    EXPECT_TRUE(FrameConverter().picture(frame).toImage().isNull());
}

// What the file says of its picture goes before what the backend's frames say: a frame said
// to be of limited range and BT.601 here.
struct TraitsCase {
    const char *name;
    Yuv samples;
    PictureTraits traits;
    QColor expected;
};
void PrintTo(const TraitsCase &c, std::ostream *out)
{
    *out << c.name;
}

class FrameConverterTraits : public testing::TestWithParam<TraitsCase> {};

// At the frame's own size, and drawn smaller or larger, where it is resized before its colours
// are read.
TEST_P(FrameConverterTraits, ReadTheColoursAsTheFileSays)
{
    QVideoFrame frame = redIn(QSize(16, 16), QVideoFrameFormat::Format_YUV420P, GetParam().samples);
    for (const QSize box : {QSize(), QSize(8, 8), QSize(40, 40)}) {
        SCOPED_TRACE(box.width());
        const QImage image = FrameConverter().picture(frame, box, GetParam().traits).toImage();
        const QColor seen = image.pixelColor(image.width() / 2, image.height() / 2);
        EXPECT_NEAR(seen.red(), GetParam().expected.red(), 3);
        EXPECT_NEAR(seen.green(), GetParam().expected.green(), 3);
        EXPECT_NEAR(seen.blue(), GetParam().expected.blue(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Traits, FrameConverterTraits,
    testing::Values(
        TraitsCase{"FullRangeGrey", {64, 128, 128}, {{1, 1}, true, AVCOL_SPC_UNSPECIFIED}, QColor(64, 64, 64)},
        TraitsCase{"LimitedRangeGrey", {64, 128, 128}, {}, QColor(56, 56, 56)},
        // Red as BT.709 writes it; read as BT.601 it comes out orange.
        TraitsCase{"Bt709Red", {63, 102, 240}, {{1, 1}, false, AVCOL_SPC_BT709}, QColor(255, 0, 0)}),
    [](const testing::TestParamInfo<TraitsCase> &info) { return info.param.name; });

TEST(FrameConverter, StretchesAFrameToTheShapeOfItsSamples)
{
    const PictureTraits wide{{4, 3}, std::nullopt, AVCOL_SPC_UNSPECIFIED};
    FrameConverter converter;
    EXPECT_EQ(converter.picture(redIn(QSize(48, 36), QVideoFrameFormat::Format_YUV420P), {}, wide).toImage().size(),
              QSize(64, 36));
    EXPECT_EQ(converter.picture(redIn(QSize(48, 36), QVideoFrameFormat::Format_YUV420P), QSize(32, 32), wide)
                  .toImage()
                  .size(),
              QSize(32, 18));
    // Samples narrower than they are tall: the picture is taller than the frame, never flatter.
    const PictureTraits narrow{{3, 4}, std::nullopt, AVCOL_SPC_UNSPECIFIED};
    EXPECT_EQ(converter.picture(redIn(QSize(48, 36), QVideoFrameFormat::Format_YUV420P), {}, narrow).toImage().size(),
              QSize(48, 48));
    EXPECT_EQ(converter.picture(redIn(QSize(64, 36), QVideoFrameFormat::Format_YUV420P), QSize(32, 32), narrow)
                  .toImage()
                  .size(),
              QSize(32, 24));
}

// A plane's rows are there when the bytes mapped reach the end of its last row; the padding
// after it need not be.
TEST(FrameConverter, TakesAPlaneWhoseLastRowEndsWithItsSamples)
{
    struct Case {
        const char *name;
        qsizetype stride;
        qsizetype mapped;
        int rows;
        int rowBytes;
        bool holds;
    };
    const Case cases[] = {
        {"padded to the end", 64, 64 * 8, 8, 60, true}, {"last row without its padding", 64, 64 * 7 + 60, 8, 60, true},
        {"tightly packed", 60, 60 * 8, 8, 60, true},    {"last row a byte short", 64, 64 * 7 + 59, 8, 60, false},
        {"a row short", 64, 64 * 7, 8, 60, false},      {"rows closer than their samples", 48, 64 * 8, 8, 60, false},
        {"no rows", 64, 64 * 8, 0, 60, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(planeHoldsRows(c.stride, c.mapped, c.rows, c.rowBytes), c.holds) << c.name;
}

// Four-four-four streams reach the picture as packed A, Y, U, V bytes.
TEST(FrameConverter, TurnsPackedFourFourFourFramesIntoTheirColours)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(8, 8), QVideoFrameFormat::Format_AYUV));
    ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            uchar *pixel = frame.bits(0) + y * frame.bytesPerLine(0) + 4 * x;
            const Yuv c = x < 4 ? kRed : kBlue;
            pixel[0] = 255, pixel[1] = c.y, pixel[2] = c.u, pixel[3] = c.v;
        }
    }
    frame.unmap();
    const QImage image = FrameConverter().picture(frame).toImage();
    ASSERT_EQ(image.size(), QSize(8, 8));
    expectNear(image.pixelColor(1, 4), Qt::red, "left");
    expectNear(image.pixelColor(6, 4), Qt::blue, "right");
}

// A frame of `size` in `format` whose luma and colours run across it and down it in gradients
// of their own, so that a colour taken from the wrong place or turned by other weights shows.
QVideoFrame gradientsIn(QSize size, QVideoFrameFormat::PixelFormat format)
{
    QVideoFrame frame(QVideoFrameFormat(size, format));
    frame.map(QVideoFrame::WriteOnly);
    auto row = [&](int plane, int y) { return frame.bits(plane) + y * frame.bytesPerLine(plane); };
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            row(0, y)[x] = uchar(16 + 219 * x / size.width());
    }
    for (int y = 0; y < size.height() / 2; ++y) {
        for (int x = 0; x < size.width() / 2; ++x) {
            const auto blue = uchar(16 + 224 * y * 2 / size.height());
            const auto red = uchar(240 - 224 * x * 2 / size.width());
            if (format == QVideoFrameFormat::Format_NV12) {
                row(1, y)[2 * x] = blue;
                row(1, y)[2 * x + 1] = red;
            } else {
                row(1, y)[x] = blue;
                row(2, y)[x] = red;
            }
        }
    }
    frame.unmap();
    return frame;
}

// Each processor takes one way; both are taken here, whatever the processor, and must agree:
// at the frame's own size, halved, resized by the scaler and stretched, in both layouts, with
// the colours of limited-range BT.601 and of full-range BT.709, at even and odd sides.
TEST(FrameConverter, TheRowsAndTheScalerDrawTheSamePicture)
{
    FrameConverter rows(FrameConverter::Way::Rows);
    FrameConverter scaler(FrameConverter::Way::Scaler);
    for (const QSize size : {QSize(64, 32), QSize(64, 36)}) {
        for (QVideoFrameFormat::PixelFormat format :
             {QVideoFrameFormat::Format_YUV420P, QVideoFrameFormat::Format_NV12}) {
            const QVideoFrame frame = gradientsIn(size, format);
            for (const PictureTraits &traits : {PictureTraits{}, PictureTraits{{1, 1}, true, AVCOL_SPC_BT709}}) {
                for (const QSize box : {QSize(), QSize(24, 12), QSize(48, 24), QSize(160, 80), QSize(48, 27),
                                        QSize(30, 15), QSize(49, 25), QSize(51, 26), QSize(131, 65), QSize(25, 13)}) {
                    const VideoPicture inRows = rows.picture(frame, box, traits);
                    EXPECT_TRUE(inRows.hasPlanes()) << "the rows way hands its planes on";
                    const QImage fromRows = inRows.toImage();
                    const QImage fromScaler = scaler.picture(frame, box, traits).toImage();
                    SCOPED_TRACE(QVideoFrameFormat::pixelFormatToString(format).toStdString() + " " +
                                 std::to_string(size.width()) + "x" + std::to_string(size.height()) + " into " +
                                 std::to_string(fromRows.width()) + "x" + std::to_string(fromRows.height()) +
                                 (traits.fullRange ? ", full range" : ""));
                    ASSERT_EQ(fromRows.size(), fromScaler.size());
                    const Difference difference = largestDifference(fromRows, fromScaler);
                    EXPECT_LE(difference.levels, 3) << "at " << difference.at.x() << ", " << difference.at.y();
                }
            }
        }
    }
}

TEST(FrameConverter, AnInvalidFrameGivesNoImage)
{
    EXPECT_TRUE(FrameConverter().picture(QVideoFrame()).toImage().isNull());
}

} // namespace
} // namespace stashwick::test
