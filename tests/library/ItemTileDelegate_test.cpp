#include "library/ItemGridModel.h"
#include "library/ItemTile.h"
#include "library/ItemTileDelegate.h"
#include "library/PosterCache.h"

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
    EXPECT_EQ(paintCell(dark).pixelColor(0, 0), dark);
    EXPECT_EQ(paintCell(light).pixelColor(0, 0), light) << "a tile made on another background was reused";
    EXPECT_EQ(paintCell(dark).pixelColor(0, 0), dark);
}

// Text too long for a tile ends in an ellipsis inside the tile, never runs past its edge: a
// handle that cannot wrap, and a caption that runs past its two lines.
TEST(ItemTile, LongTextEndsInsideTheTile)
{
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
        QImage canvas(tile.width() + 200, tile.height(), QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        ItemTile::paint(painter, tile, item, QImage(), false);
        painter.end();
        int beyond = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = kWidth + 1; x < canvas.width(); ++x)
                beyond += canvas.pixel(x, y) != QColor(Qt::black).rgb();
        EXPECT_EQ(beyond, 0) << "text ran past the tile's edge";
    }
}

} // namespace
