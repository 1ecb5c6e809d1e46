/*
 * Paints grid tiles and poster frames into off-screen images and judges them by their pixels. The
 * first test goes through ItemTileDelegate with a model and a poster cache behind it; the other
 * two call PosterFrame::paint and ItemTile::paint directly. Each canvas starts in a known colour,
 * so a pixel tells whether it was painted, and with what.
 */
#include "library/ItemGridModel.h"
#include "library/ItemTile.h"
#include "library/ItemTileDelegate.h"
#include "library/PosterCache.h"
#include "library/PosterFrame.h"
#include "views/Palette.h"

#include "tests/library/LibrarySeed.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace stashwick;
using namespace stashwick::test;

namespace {

TEST(ItemTileDelegate, TilesStandOnTheGridsBackgroundAndFollowItsChange)
{
    PosterCache posters;
    ItemGridModel model;
    SavedItem item = seededItem(MediaKind::Video, QStringLiteral("ana"), QStringLiteral("Sunset"), 60, 1000);
    model.setRows(VisibleRows{{item}, {0}, 1});
    ItemTileDelegate delegate(
        {model, posters, [](const SavedItem &) { return std::nullopt; }, [](const SavedItem &) { return false; }});
    // Paints row 0 with the one delegate each time, so that only the background differs between
    // calls. A corner the delegate left unpainted would come out magenta and fail as well.
    const auto paintCell = [&](const QColor &background) {
        QImage canvas(delegate.cellSize(), QImage::Format_RGB32);
        canvas.fill(Qt::magenta); // whatever lay under the cell before
        QPainter painter(&canvas);
        QStyleOptionViewItem option;
        option.rect = QRect(QPoint(), delegate.cellSize());
        option.palette.setColor(QPalette::Base, background);
        delegate.paint(&painter, option, model.index(0));
        return canvas;
    };
    // The rounded frame's corner lies outside the poster: the grid's background shows there.
    const QColor dark(20, 20, 24), light(236, 236, 240);
    // Dark is asked for again at the end, so that going back to an earlier background is tested as
    // well as leaving it.
    EXPECT_EQ(paintCell(dark).pixelColor(0, 0), dark);
    EXPECT_EQ(paintCell(light).pixelColor(0, 0), light) << "a tile made on another background was reused";
    EXPECT_EQ(paintCell(dark).pixelColor(0, 0), dark);
}

// Selecting swaps the thin outline for the thick accent ring, both inside the frame's edge:
// 3 pixels of accent, or 1 pixel of the stroke colour at 60 % over the poster.
TEST(ItemTile, SelectionRingIsThreeAccentPixelsInsideTheEdge)
{
    const QRect frame(0, 0, 150, 200);
    const auto leftEdge = [&](bool selected) {
        QImage canvas(frame.size(), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        PosterFrame::paint(painter, frame, QImage(), selected, 1.0);
        // Ends the painting before the pixels are read from the canvas.
        painter.end();
        QList<QColor> pixels;
        // Reads the five leftmost pixels at half height, well away from the rounded corners.
        for (int x = 0; x < 5; ++x)
            pixels << canvas.pixelColor(x, frame.height() / 2);
        return pixels;
    };
    const QList<QColor> selected = leftEdge(true);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(selected[x], Palette::accent()) << x;
    EXPECT_EQ(selected[3], Palette::fill()) << "the ring is 3 wide";

    const QList<QColor> plain = leftEdge(false);
    const QColor &stroke = Palette::stroke(), &fill = Palette::fill();
    // One colour channel of the stroke laid over the fill: 200 over 100 gives 0.6 * 200 + 0.4 *
    // 100 = 160. The checks allow a difference of 2, since painting rounds to whole channel
    // values.
    const auto mixed = [](int over, int under) { return 0.6 * over + 0.4 * under; };
    EXPECT_NEAR(plain[0].red(), mixed(stroke.red(), fill.red()), 2);
    EXPECT_NEAR(plain[0].green(), mixed(stroke.green(), fill.green()), 2);
    EXPECT_NEAR(plain[0].blue(), mixed(stroke.blue(), fill.blue()), 2);
    EXPECT_EQ(plain[1], Palette::fill()) << "the outline is 1 wide";
}

// Text too long for a tile ends in an ellipsis inside the tile, never runs past its edge: a
// handle that cannot wrap, and a caption that runs past its two lines.
TEST(ItemTile, LongTextEndsInsideTheTile)
{
    // Without a space there is nowhere to break between words, so wrapping alone cannot make it
    // fit.
    const QString longWord = QStringLiteral("averyveryverylongcreatorhandlethatnevershouldfitonatile");
    const struct {
        const char *name;
        std::optional<QString> creator, caption;
    } cases[] = {
        {"a long handle", longWord, QStringLiteral("Sunset")},
        {"a long word in the caption", QStringLiteral("ana"), QStringLiteral("look ") + longWord + " here"},
        {"a long title of words", std::nullopt, QString(QStringLiteral("many words ")).repeated(30)},
    };
    constexpr int kWidth = 150;
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const SavedItem item = seededItem(MediaKind::Video, test.creator, test.caption, 60, 1000);
        const QRect tile(0, 0, kWidth, ItemTile::height(kWidth));
        // The canvas is 200 pixels wider than the tile, so text that runs over lands on visible
        // pixels and is not cut off by the image's own edge.
        QImage canvas(tile.width() + 200, tile.height(), QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        ItemTile::paint(painter, tile, item, QImage(), false);
        painter.end();
        int beyond = 0;
        // The tile covers columns 0 to 149. Column 150 is not counted; every pixel in columns 151
        // to 349 must still be black, and each that is not adds one.
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = kWidth + 1; x < canvas.width(); ++x)
                beyond += canvas.pixel(x, y) != QColor(Qt::black).rgb();
        EXPECT_EQ(beyond, 0) << "text ran past the tile's edge";
    }
}

} // namespace
