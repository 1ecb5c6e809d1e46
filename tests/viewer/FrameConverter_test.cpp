// Frames of the layouts the backends hand over, left half red and right half blue, come out
// as images with the colours on the right sides, turned as the frame says.
#include "viewer/FrameConverter.h"

#include <QVideoFrame>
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

TEST(FrameConverter, AnInvalidFrameGivesNoImage)
{
    EXPECT_TRUE(FrameConverter().image(QVideoFrame()).isNull());
}

} // namespace
} // namespace stashwick::test
