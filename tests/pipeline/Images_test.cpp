/*
 * Tests photo validation, thumbnails, JPEG encoding and size fitting on small pictures made in
 * memory. The helpers draw a two-coloured image, encode it and, where a case needs it, patch the
 * JPEG bytes to claim another size or an orientation. The result goes to a temporary folder, since
 * validation and thumbnails take a path. Thumbnails are decoded again, so size and colours are
 * checked on the finished JPEG.
 */
#include "pipeline/Images.h"

#include "net/LinkVideoError.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

using namespace stashwick;
using namespace stashwick::test;

namespace {

// Oversized, broken, empty and missing files all end in this one error, so callers cannot tell
// them apart by it.
const LinkVideoError kRefused = LinkVideoError::parseFailed("invalid or oversized photo");

// A picture whose left half is red and right half blue.
QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    // The right part takes the remainder, so an odd width leaves no undrawn column.
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

QByteArray jpegOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// The JPEG with its frame header rewritten to claim another size; the pixels stay as small as they were.
QByteArray claimingSize(QByteArray jpeg, int width, int height)
{
    // The baseline frame header is the marker (2 bytes), a length (2) and the sample precision
    // (1), then height and width as big-endian pairs. That puts height at offsets 5 and 6 and
    // width at 7 and 8; a height of 2442 becomes 09 8A. The input must contain this marker, as the
    // offsets are not checked.
    const qsizetype frame = jpeg.indexOf("\xFF\xC0");
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xFF);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width & 0xFF);
    return jpeg;
}

// The JPEG with an Exif segment that records the orientation tag.
QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
    // The explicit lengths are needed because the bytes contain zeros, at which a plain C string
    // would end.
    QByteArray tiff("MM\0\x2A\0\0\0\x08", 8);               // big-endian header, first directory at 8
    tiff.append(QByteArray("\0\x01", 2));                   // one entry
    tiff.append(QByteArray("\x01\x12\0\x03\0\0\0\x01", 8)); // Orientation, SHORT, count 1
    // A SHORT sits at the front of the four-byte value field, so two padding bytes follow. The
    // orientation must fit in one byte.
    tiff.append(char(0)).append(char(orientation)).append(QByteArray(2, '\0'));
    tiff.append(QByteArray(4, '\0')); // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker: 6 for the Exif prefix, 26
    // for the TIFF part and 2 make 34.
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(payload);
    // The segment goes right after the two-byte start-of-image marker, ahead of the other
    // segments.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QImage decoded(const QByteArray &jpeg)
{
    return QImage::fromData(jpeg, "JPEG");
}

bool near(QColor actual, QColor expected)
{
    // JPEG is lossy, so pure red or blue comes back slightly off in each channel.
    return std::abs(actual.red() - expected.red()) < 40 && std::abs(actual.green() - expected.green()) < 40 &&
           std::abs(actual.blue() - expected.blue()) < 40;
}

struct SizeCase {
    int width;
    int height;
    bool accepted;
};
void PrintTo(const SizeCase &c, std::ostream *out)
{
    *out << c.width << "x" << c.height;
}

class PhotoSizeLimits : public testing::TestWithParam<SizeCase> {};

TEST_P(PhotoSizeLimits, AreCheckedFromTheHeaderAlone)
{
    const SizeCase &c = GetParam();
    TempDir dir;
    // The real pixels stay 16x16, so getting the claimed size back shows that it was read from the
    // header.
    const QString path = dir.write("photo.jpg", claimingSize(jpegOf(halves(16, 16)), c.width, c.height));
    if (c.accepted) {
        const SavePipeline::PhotoSource source = SavePipeline::validatePhoto(path);
        EXPECT_EQ(source.width, c.width);
        EXPECT_EQ(source.height, c.height);
    } else {
        try {
            SavePipeline::validatePhoto(path);
            ADD_FAILURE() << "accepted";
        } catch (const LinkVideoError &error) {
            EXPECT_EQ(error, kRefused);
        }
    }
}

// Two limits apply: no side over 8192, and a pixel count whose bound lies between 8192 * 2441 =
// 19,996,672 (accepted) and 8192 * 2442 = 20,004,864 (refused). At 65535x65535, the largest the
// header can state, the product no longer fits a signed 32-bit integer and must still be refused.
INSTANTIATE_TEST_SUITE_P(Sizes, PhotoSizeLimits,
                         testing::Values(SizeCase{1, 1, true}, SizeCase{8192, 2441, true}, SizeCase{2441, 8192, true},
                                         SizeCase{8192, 2442, false}, SizeCase{8193, 1, false},
                                         SizeCase{1, 8193, false}, SizeCase{65535, 65535, false}));

TEST(ValidatePhoto, RefusesWhatIsNoImage)
{
    TempDir dir;
    // The third file is cut after four bytes, so it starts like a JPEG but has no frame header.
    // The last path is not written at all.
    for (const QString &path : {dir.write("note.jpg", "not a picture"), dir.write("empty.png", ""),
                                dir.write("cut.jpg", jpegOf(halves(16, 16)).left(4)), dir.filePath("missing.jpg")}) {
        try {
            SavePipeline::validatePhoto(path);
            ADD_FAILURE() << path.toStdString() << " accepted";
        } catch (const LinkVideoError &error) {
            EXPECT_EQ(error, kRefused) << path.toStdString();
        }
    }
}

TEST(Thumbnail, FitsTheLongerSideInto600Pixels)
{
    TempDir dir;
    const auto wide = SavePipeline::thumbnail(dir.write("wide.jpg", jpegOf(halves(1500, 500))));
    ASSERT_TRUE(wide);
    // 1500 shrinks to 600, a factor of 0.4, which takes 500 to 200.
    EXPECT_EQ(decoded(*wide).size(), QSize(600, 200));

    const auto small = SavePipeline::thumbnail(dir.write("small.jpg", jpegOf(halves(120, 90))));
    ASSERT_TRUE(small);
    EXPECT_EQ(decoded(*small).size(), QSize(120, 90)) << "small pictures are not enlarged";
}

TEST(Thumbnail, AppliesTheExifOrientation)
{
    TempDir dir;
    // Orientation 6: the stored picture is shown turned a quarter clockwise, so its left edge is on top.
    const auto thumb = SavePipeline::thumbnail(dir.write("turned.jpg", withOrientation(jpegOf(halves(1200, 600)), 6)));
    ASSERT_TRUE(thumb);
    const QImage image = decoded(*thumb);
    // The stored 1200x600 is 600x1200 once turned, and fitting gives 300x600. Ignoring the tag
    // would give 600x300, and turning the other way would put blue on top. The samples lie near
    // the two ends, far from the colour border at 300.
    ASSERT_EQ(image.size(), QSize(300, 600));
    EXPECT_TRUE(near(image.pixelColor(150, 10), Qt::red));
    EXPECT_TRUE(near(image.pixelColor(150, 590), Qt::blue));
}

TEST(Thumbnail, PassesTheValidationErrorOn)
{
    TempDir dir;
    try {
        // thumbnail() returns an optional, but a refused photo comes out as the exception and not
        // as an empty result.
        SavePipeline::thumbnail(dir.write("huge.jpg", claimingSize(jpegOf(halves(16, 16)), 30000, 30000)));
        ADD_FAILURE() << "no error";
    } catch (const LinkVideoError &error) {
        EXPECT_EQ(error, kRefused);
    }
}

TEST(JpegData, EncodesAtTheGivenQuality)
{
    QImage noisy(200, 200, QImage::Format_RGB32);
    // The busy pattern gives the encoder detail to drop; on a flat picture the two qualities could
    // come out almost equal in size.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) % 256));
    const auto fine = SavePipeline::jpegData(noisy, 0.85);
    const auto coarse = SavePipeline::jpegData(noisy, 0.2);
    ASSERT_TRUE(fine && coarse);
    EXPECT_EQ(decoded(*fine).size(), QSize(200, 200));
    EXPECT_GT(fine->size(), coarse->size());
    EXPECT_FALSE(SavePipeline::jpegData(QImage(), 0.85));
}

TEST(FittedSize, KeepsTheAspectAndNeverEnlarges)
{
    EXPECT_EQ(SavePipeline::fittedSize(QSize(1200, 600), 600), QSize(600, 300));
    EXPECT_EQ(SavePipeline::fittedSize(QSize(600, 1200), 600), QSize(300, 600));
    EXPECT_EQ(SavePipeline::fittedSize(QSize(600, 600), 600), QSize(600, 600));
    EXPECT_EQ(SavePipeline::fittedSize(QSize(30, 20), 600), QSize(30, 20));
    // The short side would be 2 * 600 / 8000 = 0.15, which is held at 1.
    EXPECT_EQ(SavePipeline::fittedSize(QSize(8000, 2), 600), QSize(600, 1)) << "no side shrinks to nothing";
}

} // namespace
