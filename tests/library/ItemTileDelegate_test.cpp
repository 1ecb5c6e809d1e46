#include "library/ItemGridModel.h"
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

} // namespace
