#include "menubar/TibbitSheet.h"
#include "menubar/TrayFrameStore.h"

#include "TibbitArt.h"
#include "platform/ResourceLocator.h"
#include "tests/support/TempDir.h"

#include <QPainter>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace stashwick {
namespace {

using tibbit::loadMenuBarFrames;
using Kind = TibbitFrames::LoadError::Kind;

// A sheet whose every cell is filled with a colour made from its frame index, so that a cut
// can be checked against the cell it came from.
QImage numberedSheet(QSize size, QSize cell)
{
    QImage sheet(size, QImage::Format_ARGB32);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    for (int row = 0; row * cell.height() < size.height(); ++row) {
        for (int column = 0; column < 8; ++column)
            painter.fillRect(QRect(QPoint(column * cell.width(), row * cell.height()), cell),
                             QColor(10 * row, 20 * column, 200));
    }
    return sheet;
}

class SheetFolder : public ::testing::Test {
protected:
    void put(const QString &name, const QImage &image) const { ASSERT_TRUE(image.save(m_dir.filePath(name), "PNG")); }
    ResourceLocator resources() const { return ResourceLocator(m_dir.path()); }

    std::optional<Kind> stageError(TibbitClip clip) const
    {
        try {
            TibbitFrames::load(clip, resources());
        } catch (const TibbitFrames::LoadError &error) {
            EXPECT_EQ(error.fileName(), tibbit::sheetFileName(clip));
            return error.kind();
        }
        return std::nullopt;
    }

    test::TempDir m_dir;
};

struct SizeCase {
    TibbitClip clip;
    int width, height;
};

TEST(TibbitSheet, FileNamesAndSizesOfEverySheet)
{
    const SizeCase cases[] = {
        {TibbitClip::Walk, 768, 312},      {TibbitClip::Save, 2304, 2808},     {TibbitClip::Failure, 2304, 2808},
        {TibbitClip::Idle, 768, 1248},     {TibbitClip::Sleep, 768, 1248},     {TibbitClip::Attention, 768, 624},
        {TibbitClip::Success, 768, 520},   {TibbitClip::TapJump, 2304, 1872},  {TibbitClip::TapSurprise, 2304, 2184},
        {TibbitClip::FootTap, 2304, 3432}, {TibbitClip::Thinking, 2304, 3432}, {TibbitClip::Stretch, 2304, 3744},
    };
    for (const SizeCase &c : cases)
        EXPECT_EQ(tibbit::sheetSize(c.clip), QSize(c.width, c.height)) << tibbit::rawValue(c.clip).toStdString();
    EXPECT_EQ(tibbit::sheetFileName(TibbitClip::TapSurprise), "tibbit-tap-surprise.png");
}

TEST_F(SheetFolder, AGoodSheetGivesBothKindsOfFrames)
{
    put("tibbit-walk.png", numberedSheet({768, 312}, {96, 104}));

    const auto small = loadMenuBarFrames(TibbitClip::Walk, resources());
    ASSERT_TRUE(small);
    ASSERT_EQ(small->size(), 24u);
    for (const QImage &frame : *small) {
        EXPECT_EQ(frame.size(), QSize(42, 41));
        EXPECT_EQ(frame.devicePixelRatio(), 2.0);
    }
    // Frame 9 sits in column 1, row 1; its cut is the reduced cell's inner part.
    EXPECT_EQ(small->at(9).pixelColor(0, 0), QColor(10, 20, 200));
    EXPECT_EQ(small->at(9).pixelColor(41, 40), QColor(10, 20, 200));
    EXPECT_EQ(small->at(23).pixelColor(20, 20), QColor(20, 140, 200));

    const std::vector<QImage> full = TibbitFrames::load(TibbitClip::Walk, resources());
    ASSERT_EQ(full.size(), 24u);
    EXPECT_EQ(full[9].size(), QSize(96, 104));
    EXPECT_EQ(full[9].pixelColor(0, 0), QColor(10, 20, 200));
    EXPECT_EQ(full[9].pixelColor(95, 103), QColor(10, 20, 200));
}

TEST_F(SheetFolder, TheMenuBarCutIsTheReducedSheetsInnerRectangle)
{
    // A sheet marked only where frame 9's visible part begins and ends, once reduced.
    QImage sheet(768, 312, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.fillRect(QRect(104, 110, 2, 2), Qt::red);   // reduced (52, 55), the cut's first pixel
    painter.fillRect(QRect(186, 190, 2, 2), Qt::blue);  // reduced (93, 95), the cut's last pixel
    painter.fillRect(QRect(188, 192, 2, 2), Qt::green); // just outside
    painter.end();
    put("tibbit-walk.png", sheet);

    const auto frames = loadMenuBarFrames(TibbitClip::Walk, resources());
    ASSERT_TRUE(frames);
    const QImage &frame = frames->at(9);
    EXPECT_EQ(frame.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(frame.pixelColor(41, 40), QColor(Qt::blue));
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 42; ++x)
            ASSERT_NE(frame.pixelColor(x, y), QColor(Qt::green)) << x << "," << y;
}

TEST_F(SheetFolder, ASheetUnderTheCaseNameIsMissing)
{
    put("tibbit-footTap.png", numberedSheet({2304, 3432}, {288, 312}));
    EXPECT_FALSE(loadMenuBarFrames(TibbitClip::FootTap, resources()));
    EXPECT_EQ(stageError(TibbitClip::FootTap), Kind::Missing);
}

TEST_F(SheetFolder, SheetsOfTheWrongSizeAreRefused)
{
    put("tibbit-walk.png", numberedSheet({767, 312}, {96, 104}));
    EXPECT_FALSE(loadMenuBarFrames(TibbitClip::Walk, resources()));
    EXPECT_EQ(stageError(TibbitClip::Walk), Kind::WrongSize);

    // Right width, one row short.
    put("tibbit-idle.png", numberedSheet({768, 1144}, {96, 104}));
    EXPECT_FALSE(loadMenuBarFrames(TibbitClip::Idle, resources()));
    EXPECT_EQ(stageError(TibbitClip::Idle), Kind::WrongSize);
}

TEST_F(SheetFolder, ASheetDrawnAtTheWrongScaleIsRefused)
{
    put("tibbit-save.png", numberedSheet({768, 936}, {96, 104}));
    EXPECT_FALSE(loadMenuBarFrames(TibbitClip::Save, resources()));
    EXPECT_EQ(stageError(TibbitClip::Save), Kind::WrongSize);
}

TEST_F(SheetFolder, AFileThatIsNoImageIsUnreadable)
{
    m_dir.write("tibbit-success.png", "not a picture");
    EXPECT_FALSE(loadMenuBarFrames(TibbitClip::Success, resources()));
    EXPECT_EQ(stageError(TibbitClip::Success), Kind::Unreadable);
}

TEST_F(SheetFolder, CellsAfterTheLastFrameAreIgnored)
{
    put("tibbit-failure.png", numberedSheet({2304, 2808}, {288, 312}));
    const std::vector<QImage> full = TibbitFrames::load(TibbitClip::Failure, resources());
    ASSERT_EQ(full.size(), 66u);
    EXPECT_EQ(full[65].size(), QSize(288, 312));
    EXPECT_EQ(full[65].pixelColor(10, 10), QColor(80, 20, 200));
    const auto small = loadMenuBarFrames(TibbitClip::Failure, resources());
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), 66u);
}

void expectSameFrames(const std::vector<QImage> &frames, const std::vector<QImage> &expected)
{
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i], expected[i]) << "frame " << i;
        EXPECT_EQ(frames[i].format(), expected[i].format());
        EXPECT_EQ(frames[i].devicePixelRatio(), 2.0);
    }
}

// A clip read once is not decoded from its sheet again: the store gives the same frames, or
// the first alone, from what it kept, even when the sheet has changed since. A sheet that does not read is tried
// again at the next call.
TEST_F(SheetFolder, TheStoreReadsEachSheetOnceAndGivesItsFramesAgain)
{
    TrayFrameStore store(resources());
    EXPECT_FALSE(store.frames(TibbitClip::Walk));
    put("tibbit-walk.png", numberedSheet({768, 312}, {96, 104}));
    const auto fromSheet = loadMenuBarFrames(TibbitClip::Walk, resources());
    ASSERT_TRUE(fromSheet);
    EXPECT_FALSE(store.kept(TibbitClip::Walk)) << "kept before it was read";
    for (int read = 0; read < 2; ++read) {
        SCOPED_TRACE(read);
        const auto frames = store.frames(TibbitClip::Walk);
        ASSERT_TRUE(frames);
        expectSameFrames(*frames, *fromSheet);
        put("tibbit-walk.png", QImage(768, 312, QImage::Format_ARGB32));
        const auto kept = store.kept(TibbitClip::Walk);
        ASSERT_TRUE(kept);
        expectSameFrames(*kept, *fromSheet);
        const auto pose = store.kept(TibbitClip::Walk, ClipFrames::FirstOnly);
        ASSERT_TRUE(pose);
        expectSameFrames(*pose, {fromSheet->front()});
    }
}

// Read ahead, a clip's frames are kept for its first start; a clip without a sheet is passed
// over.
TEST_F(SheetFolder, TheStoreKeepsTheClipsItReadAhead)
{
    TrayFrameStore store(resources());
    put("tibbit-walk.png", numberedSheet({768, 312}, {96, 104}));
    const auto fromSheet = loadMenuBarFrames(TibbitClip::Walk, resources());
    ASSERT_TRUE(fromSheet);
    store.readAhead(std::array{TibbitClip::Thinking, TibbitClip::Walk});
    put("tibbit-walk.png", QImage(768, 312, QImage::Format_ARGB32));
    const auto frames = store.frames(TibbitClip::Walk);
    ASSERT_TRUE(frames);
    expectSameFrames(*frames, *fromSheet);
    EXPECT_FALSE(store.frames(TibbitClip::Thinking));
}

// A reading told to stop partway through a sheet ends there rather than at the sheet's end: the
// decoder asks again as it goes, and reads no further once told. The clip is not kept, and a later
// reading gives it whole.
TEST_F(SheetFolder, AReadingToldToStopEndsPartwayThroughTheSheet)
{
    // Noise, which does not compress: the file is many of the decoder's blocks long.
    QImage sheet(768, 312, QImage::Format_ARGB32);
    std::mt19937 random(3);
    for (int y = 0; y < sheet.height(); ++y) {
        auto *pixels = reinterpret_cast<quint32 *>(sheet.scanLine(y));
        for (int x = 0; x < sheet.width(); ++x)
            pixels[x] = random() | 0xff000000u;
    }
    put("tibbit-walk.png", sheet);
    int asked = 0;
    const std::function<bool()> neverStopped = [&asked] { return ++asked, false; };
    ASSERT_TRUE(loadMenuBarFrames(TibbitClip::Walk, resources(), neverStopped));
    const int askedWhole = asked;
    ASSERT_GT(askedWhole, 4) << "the sheet should take many blocks";

    asked = 0;
    const std::function<bool()> stoppedAtTheThird = [&asked] { return ++asked >= 3; };
    EXPECT_FALSE(loadMenuBarFrames(TibbitClip::Walk, resources(), stoppedAtTheThird));
    // The decoder may look once more as it gives up; never block after block.
    EXPECT_LE(asked, 4) << "read on after being told to stop, of " << askedWhole << " blocks";

    TrayFrameStore store(resources());
    asked = 0;
    store.readAhead(std::array{TibbitClip::Walk}, stoppedAtTheThird);
    EXPECT_FALSE(store.kept(TibbitClip::Walk));
    const auto whole = store.frames(TibbitClip::Walk);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), size_t(tibbit::frameCount(TibbitClip::Walk)));
}

TEST(TibbitArt, DrawsEverySheetAtItsExactSizeTheSameWayEachTime)
{
    for (TibbitClip clip : tibbit::kAllClips) {
        SCOPED_TRACE(tibbit::rawValue(clip).toStdString());
        const QImage sheet = tibbit::renderSheet(clip);
        EXPECT_EQ(sheet.size(), tibbit::sheetSize(clip));
        // Every frame shows something, and the visible part of the cell holds the character.
        const QSize cell = tibbit::cellSize(clip);
        const int s = tibbit::sheetScale(clip);
        for (int i = 0; i < tibbit::frameCount(clip); ++i) {
            const QPoint corner((i % 8) * cell.width(), (i / 8) * cell.height());
            EXPECT_GT(sheet.pixelColor(corner + QPoint(50 * s, 60 * s)).alpha(), 0) << "frame " << i;
        }
    }
    EXPECT_EQ(tibbit::renderSheet(TibbitClip::Thinking), tibbit::renderSheet(TibbitClip::Thinking));
}

TEST(TibbitArt, TheInstalledSheetsLoadAndTheTapSoundIsAWaveFile)
{
    const ResourceLocator installed(QStringLiteral(STASHWICK_RESOURCE_DIR));
    for (TibbitClip clip : tibbit::kAllClips) {
        SCOPED_TRACE(tibbit::rawValue(clip).toStdString());
        EXPECT_EQ(TibbitFrames::load(clip, installed).size(), std::size_t(tibbit::frameCount(clip)));
        const auto small = loadMenuBarFrames(clip, installed);
        ASSERT_TRUE(small);
        EXPECT_EQ(small->size(), std::size_t(tibbit::frameCount(clip)));
    }
    const QByteArray wav = tibbit::tapSoundWav();
    EXPECT_TRUE(wav.startsWith("RIFF"));
    EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_GT(wav.size(), 44 + 1000);
}

} // namespace
} // namespace stashwick
