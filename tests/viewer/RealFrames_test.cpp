// Frames of real streams, as the real backend hands them to the picture: each colour range and
// matrix comes out as a reference conversion of the frame's own samples says, and a stream
// whose display matrix mirrors or turns it comes out as that matrix places its corners.
#include "tests/support/MediaFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/PictureDifference.h"
#include "tests/viewer/RealBackend.h"
#include "viewer/media/FrameConverter.h"
#include "viewer/media/MediaPlayer.h"

#include <QFile>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace stashwick::test {
namespace {

// A colour that each wrong reading moves far: a matrix or a range taken for the other shifts
// some channel by 18 levels or more.
const QStringList kLime = {"-f", "lavfi", "-i", "color=c=0x90F020:s=64x32:r=25:d=1"};

// Red, green, blue and white corners, clockwise from the top left, on a wide picture.
const QStringList kCorners = {
    "-f", "lavfi", "-i",
    "color=red:s=32x16:r=25:d=1[a];color=lime:s=32x16:r=25:d=1[b];color=white:s=32x16:r=25:d=1[c];"
    "color=blue:s=32x16:r=25:d=1[d];[a][b]hstack[top];[d][c]hstack[bottom];[top][bottom]vstack"};

// H.264 of the picture in the colour matrix and range given, as FFmpeg names them, and said
// so in the stream.
QStringList h264(const QString &matrix, const QString &colourSpace, const QString &range)
{
    return {"-vf",          QStringLiteral("scale=out_color_matrix=%1:out_range=%2,format=yuv420p").arg(matrix, range),
            "-c:v",         "libx264",
            "-preset",      "ultrafast",
            "-colorspace",  colourSpace,
            "-color_range", range};
}

// The player's first frame turned into a picture, with the frame itself for its samples.
struct Shown {
    QVideoFrame frame;
    QImage image;
};

// Plays the file until its first frame comes; an empty result when the backend cannot play it.
Shown firstFrame(const QString &path)
{
    // Made before the player, so that they outlive its sink: the backend goes on handing frames
    // over on the sink's thread until the player has closed, after the first one is taken.
    std::mutex handedOver;
    QVideoFrame firstHandedOver;
    MediaPlayer player(path);
    QObject::connect(player.videoSink(), &QVideoSink::videoFrameChanged, player.videoSink(),
                     [&](const QVideoFrame &frame) {
                         const std::lock_guard lock(handedOver);
                         if (frame.isValid() && !firstHandedOver.isValid())
                             firstHandedOver = frame;
                     });
    if (!waitUntil([&] { return player.duration().has_value() || !player.errorText().isEmpty(); }) ||
        !player.errorText().isEmpty())
        return {};
    player.play();
    const auto first = [&] {
        const std::lock_guard lock(handedOver);
        return firstHandedOver;
    };
    if (!waitUntil([&] { return first().isValid(); }))
        return {};
    const QVideoFrame frame = first();
    return {frame, FrameConverter().picture(frame).toImage().convertToFormat(QImage::Format_RGB32)};
}

testing::AssertionResult hasPicture(const Shown &shown)
{
    if (shown.image.isNull())
        return testing::AssertionFailure() << "the multimedia backend handed over no frame to turn into a picture";
    return testing::AssertionSuccess();
}

// ITU-R BT.601 and BT.709 as their papers give them: the luma weights of red and blue.
struct Matrix {
    double kr, kb;
};
constexpr Matrix kBt601{0.299, 0.114};
constexpr Matrix kBt709{0.2126, 0.0722};

// The colour a Y'CbCr sample stands for, worked out from the standard's equations alone.
QColor reference(int y, int cb, int cr, Matrix matrix, bool fullRange)
{
    const double luma = fullRange ? y / 255.0 : (y - 16) / 219.0;
    const double chromaScale = fullRange ? 255.0 : 224.0;
    const double pb = (cb - 128) / chromaScale;
    const double pr = (cr - 128) / chromaScale;
    const double r = luma + 2 * (1 - matrix.kr) * pr;
    const double b = luma + 2 * (1 - matrix.kb) * pb;
    const double g = (luma - matrix.kr * r - matrix.kb * b) / (1 - matrix.kr - matrix.kb);
    auto level = [](double value) { return std::clamp(int(std::lround(value * 255)), 0, 255); };
    return QColor(level(r), level(g), level(b));
}

// The reference colour of the frame's sample at `point`, read from its planes as they lie.
QColor referenceAt(QVideoFrame frame, QPoint point, Matrix matrix, bool fullRange)
{
    EXPECT_TRUE(frame.map(QVideoFrame::ReadOnly));
    const auto at = [&](int plane, int x, int y) { return frame.bits(plane)[y * frame.bytesPerLine(plane) + x]; };
    const int x = point.x(), y = point.y();
    int cb = 0, cr = 0;
    switch (frame.pixelFormat()) {
    case QVideoFrameFormat::Format_YUV420P: cb = at(1, x / 2, y / 2), cr = at(2, x / 2, y / 2); break;
    case QVideoFrameFormat::Format_NV12: cb = at(1, x / 2 * 2, y / 2), cr = at(1, x / 2 * 2 + 1, y / 2); break;
    default:
        ADD_FAILURE() << "no reference for "
                      << QVideoFrameFormat::pixelFormatToString(frame.pixelFormat()).toStdString();
    }
    const QColor colour = reference(at(0, x, y), cb, cr, matrix, fullRange);
    frame.unmap();
    return colour;
}

struct ColourCase {
    const char *name;
    QString (*file)();
    Matrix matrix;
    bool fullRange;
};
void PrintTo(const ColourCase &c, std::ostream *out)
{
    *out << c.name;
}

class RealFrameColours : public testing::TestWithParam<ColourCase> {};

TEST_P(RealFrameColours, MatchTheReferenceConversionOfTheirSamples)
{
    const Shown shown = firstFrame(GetParam().file());
    ASSERT_TRUE(hasPicture(shown));
    for (const QPoint point : {QPoint(8, 8), QPoint(40, 20)}) {
        const QColor expected = referenceAt(shown.frame, point, GetParam().matrix, GetParam().fullRange);
        const QColor seen = shown.image.pixelColor(point);
        EXPECT_NEAR(seen.red(), expected.red(), 4) << "at " << point.x() << "," << point.y();
        EXPECT_NEAR(seen.green(), expected.green(), 4) << "at " << point.x() << "," << point.y();
        EXPECT_NEAR(seen.blue(), expected.blue(), 4) << "at " << point.x() << "," << point.y();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RealFrameColours,
    testing::Values(
        // The usual stream of a high-definition video.
        ColourCase{"Bt709Limited",
                   [] { return MediaFixtures::make("lime-bt709-limited.mp4", kLime + h264("bt709", "bt709", "tv")); },
                   kBt709, false},
        // In Matroska, since the GStreamer backend reads the full range from its colour elements
        // and not from an MPEG-4 file's.
        ColourCase{"Bt601Full",
                   [] { return MediaFixtures::make("lime-bt601-full.mkv", kLime + h264("bt601", "smpte170m", "pc")); },
                   kBt601, true}),
    [](const testing::TestParamInfo<ColourCase> &info) { return info.param.name; });

// A real stream of odd sides, its colours running down it steeply, whose last row of colours
// serves one row of luma: drawn both ways at its own size and fitted into boxes of odd sides,
// the two pictures agree.
TEST(RealFrames, OfOddSidesAreDrawnAlikeBothWays)
{
    const QString file = MediaFixtures::make(
        "gradient-63x27.mp4", {"-f", "lavfi", "-i", "gradients=s=63x27:c0=red:c1=blue:x0=0:y0=0:x1=0:y1=26:r=25:d=1",
                               "-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-deadline", "realtime", "-cpu-used", "8"});
    const Shown shown = firstFrame(file);
    ASSERT_TRUE(hasPicture(shown));
    FrameConverter rows(FrameConverter::Way::Rows);
    FrameConverter scaler(FrameConverter::Way::Scaler);
    for (const QSize box : {QSize(), QSize(47, 21), QSize(125, 55)}) {
        const QImage fromRows = rows.picture(shown.frame, box).toImage();
        const QImage fromScaler = scaler.picture(shown.frame, box).toImage();
        ASSERT_FALSE(fromRows.isNull());
        ASSERT_EQ(fromRows.size(), fromScaler.size());
        const Difference difference = largestDifference(fromRows, fromScaler);
        EXPECT_LE(difference.levels, 3) << fromRows.width() << "x" << fromRows.height() << " at " << difference.at.x()
                                        << ", " << difference.at.y();
    }
}

// A display matrix as an MPEG-4 track header holds it: a point (x, y) of the stored picture,
// taken from its centre, is shown at (a x + c y, b x + d y).
struct DisplayMatrix {
    const char *name;
    int a, b, c, d;
};
void PrintTo(const DisplayMatrix &m, std::ostream *out)
{
    *out << m.name;
}

// The corners video with its track header's matrix replaced, in `dir`.
QString withDisplayMatrix(const TempDir &dir, const DisplayMatrix &matrix)
{
    QFile source(MediaFixtures::make("corners.mp4", kCorners + QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p"}));
    if (!source.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the corners video");
    QByteArray bytes = source.readAll();
    // The only track's header: version and flags, four times and two reserved words, then
    // layer, group, volume and padding, then the matrix of 16.16 numbers.
    const qsizetype header = bytes.indexOf("tkhd");
    if (header < 0 || bytes.at(header + 4) != 0)
        throw std::runtime_error("the corners video has no version-0 track header");
    const qsizetype at = header + 4 + 40;
    for (const auto &[offset, value] : {std::pair{0, matrix.a}, {4, matrix.b}, {12, matrix.c}, {16, matrix.d}})
        qToBigEndian<qint32>(value * 0x10000, bytes.data() + at + offset);
    return dir.write(QStringLiteral("turned.mp4"), bytes);
}

class RealFrameOrientation : public testing::TestWithParam<DisplayMatrix> {};

TEST_P(RealFrameOrientation, PutsEachCornerWhereTheDisplayMatrixSays)
{
    TempDir dir;
    const DisplayMatrix m = GetParam();
    const Shown shown = firstFrame(withDisplayMatrix(dir, m));
    ASSERT_TRUE(hasPicture(shown));
    const QSize stored(64, 32);
    const bool quarterTurn = m.b != 0;
    ASSERT_EQ(shown.image.size(), quarterTurn ? stored.transposed() : stored);

    const struct {
        const char *name;
        QPoint point; // in the stored picture, from its centre
        QColor colour;
    } corners[] = {{"top left", {-16, -8}, Qt::red},
                   {"top right", {16, -8}, Qt::green},
                   {"bottom right", {16, 8}, Qt::white},
                   {"bottom left", {-16, 8}, Qt::blue}};
    for (const auto &corner : corners) {
        const int x = corner.point.x(), y = corner.point.y();
        const QPoint placed = QPoint(m.a * x + m.c * y, m.b * x + m.d * y) + shown.image.rect().center();
        const QColor seen = shown.image.pixelColor(placed);
        EXPECT_NEAR(seen.red(), corner.colour.red(), 60) << corner.name;
        EXPECT_NEAR(seen.green(), corner.colour.green(), 60) << corner.name;
        EXPECT_NEAR(seen.blue(), corner.colour.blue(), 60) << corner.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Matrices, RealFrameOrientation,
                         testing::Values(DisplayMatrix{"Mirrored", -1, 0, 0, 1},
                                         DisplayMatrix{"MirroredUpsideDown", 1, 0, 0, -1},
                                         DisplayMatrix{"MirroredAcrossTheDiagonal", 0, 1, 1, 0},
                                         DisplayMatrix{"TurnedAQuarterClockwise", 0, 1, -1, 0}),
                         [](const testing::TestParamInfo<DisplayMatrix> &info) { return info.param.name; });

} // namespace
} // namespace stashwick::test
