// Frames of the layouts the backends hand over, left half red and right half blue, come out
// as images with the colours on the right sides, turned as the frame says.
#include "tests/support/MediaFixtures.h"
#include "tests/support/QtPrinters.h"
#include "viewer/media/FrameConverter.h"

#include <QVideoFrame>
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
        const QImage image = converter.image(halvesIn(format));
        ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
        expectNear(image.pixelColor(2, kHeight / 2), Qt::red, "left");
        expectNear(image.pixelColor(kWidth - 3, kHeight / 2), Qt::blue, "right");
    }
}

TEST(FrameConverter, ATurnedFrameComesOutTurned)
{
    QVideoFrame frame = halvesIn(QVideoFrameFormat::Format_YUV420P);
    frame.setRotationAngle(QVideoFrame::Rotation90);
    const QImage image = FrameConverter().image(frame);
    ASSERT_EQ(image.size(), QSize(kHeight, kWidth));
    expectNear(image.pixelColor(kHeight / 2, 2), Qt::red, "the left half turned to the top");
    expectNear(image.pixelColor(kHeight / 2, kWidth - 3), Qt::blue, "the right half turned to the bottom");
}

// A frame of `size` in `format` red all over, its planes as tightly packed as a backend maps them.
QVideoFrame redIn(QSize size, QVideoFrameFormat::PixelFormat format)
{
    QVideoFrame frame(QVideoFrameFormat(size, format));
    frame.map(QVideoFrame::WriteOnly);
    std::memset(frame.bits(0), kRed.y, frame.mappedBytes(0));
    if (format == QVideoFrameFormat::Format_NV12) {
        for (int at = 0; at + 1 < frame.mappedBytes(1); at += 2) {
            frame.bits(1)[at] = kRed.u;
            frame.bits(1)[at + 1] = kRed.v;
        }
    } else {
        std::memset(frame.bits(1), kRed.u, frame.mappedBytes(1));
        std::memset(frame.bits(2), kRed.v, frame.mappedBytes(2));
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
        const QImage image = converter.image(redIn(size, format));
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

TEST(FrameConverter, AnInvalidFrameGivesNoImage)
{
    EXPECT_TRUE(FrameConverter().image(QVideoFrame()).isNull());
}

} // namespace
} // namespace stashwick::test
