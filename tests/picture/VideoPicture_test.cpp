// A picture of colour planes becomes pixels only where it is drawn: written into a picture of
// someone else's exactly where a clip lets it, the same pixels as the whole picture turned.
#include "tests/support/NoisePictures.h"
#include "viewer/picture/VideoPicture.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <vector>

using namespace stashwick;
using stashwick::test::noisePlanes;

namespace {

constexpr QRgb kUntouched = 0xff123456;

struct DrawCase {
    const char *what;
    int chromaShift;
    QPoint at;
    std::vector<QRect> clip;
};

} // namespace

// Every pixel of the target is the picture's, turned as a whole, where the picture and the clip
// meet, and untouched elsewhere: clip parts that start on a pixel sharing its colours with the one
// before, that reach past the picture or the target, and a picture placed partly off the target.
TEST(VideoPicture, DrawsIntoATargetOnlyWhereTheClipLetsIt)
{
    const QSize size(37, 21);
    const DrawCase cases[] = {
        {"whole, colours for every other row", 1, {4, 6}, {QRect(0, 0, 64, 40)}},
        {"whole, colours for every row", 0, {3, 5}, {QRect(0, 0, 64, 40)}},
        {"parts starting on odd columns", 1, {4, 6}, {QRect(9, 7, 6, 5), QRect(18, 14, 21, 9), QRect(0, 25, 64, 3)}},
        {"parts starting on odd columns, placed at an odd column",
         1,
         {5, 3},
         {QRect(6, 0, 1, 40), QRect(8, 10, 30, 2)}},
        {"partly off the target", 1, {-3, -2}, {QRect(0, 0, 64, 40)}},
        {"partly off the far side", 0, {40, 30}, {QRect(0, 0, 80, 60)}},
        {"a clip beside the picture", 1, {4, 6}, {QRect(50, 0, 10, 40)}},
    };
    for (const DrawCase &drawCase : cases) {
        SCOPED_TRACE(drawCase.what);
        const VideoPicture picture = noisePlanes(size, drawCase.chromaShift);
        const QImage whole = picture.toImage();
        ASSERT_EQ(whole.size(), size);
        QImage target(64, 40, QImage::Format_RGB32);
        target.fill(kUntouched);
        QRegion clip;
        for (const QRect &part : drawCase.clip)
            clip += part;
        ASSERT_TRUE(picture.drawInto(target, drawCase.at, clip));
        for (int y = 0; y < target.height(); ++y) {
            for (int x = 0; x < target.width(); ++x) {
                const QPoint inPicture = QPoint(x, y) - drawCase.at;
                const bool drawn = clip.contains(QPoint(x, y)) && whole.rect().contains(inPicture);
                ASSERT_EQ(target.pixel(x, y), drawn ? whole.pixel(inPicture) : kUntouched) << x << "," << y;
            }
        }
    }
}

// Pixels it cannot write as they are, or that would land in a copy, are left to the painter.
TEST(VideoPicture, LeavesTargetsItCannotWriteAlone)
{
    const VideoPicture planes = noisePlanes(QSize(8, 8), 1);
    QImage narrow(16, 16, QImage::Format_RGB16);
    narrow.fill(Qt::green);
    const QImage narrowBefore = narrow.copy();
    EXPECT_FALSE(planes.drawInto(narrow, {}, QRegion(narrow.rect()))) << "16-bit pixels";
    EXPECT_EQ(narrow, narrowBefore);

    QImage shared(16, 16, QImage::Format_RGB32);
    shared.fill(kUntouched);
    const QImage otherHolder = shared;
    EXPECT_FALSE(planes.drawInto(shared, {}, QRegion(shared.rect()))) << "a picture someone else holds";
    EXPECT_EQ(otherHolder.pixel(0, 0), kUntouched);

    QImage pixels(8, 8, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    QImage target(16, 16, QImage::Format_RGB32);
    target.fill(kUntouched);
    EXPECT_FALSE(VideoPicture(pixels).drawInto(target, {}, QRegion(target.rect()))) << "a picture of pixels";
    EXPECT_EQ(target.pixel(0, 0), kUntouched);
}
