#include "library/ItemTileDelegate.h"

#include "library/ItemGridModel.h"
#include "library/ItemTile.h"
#include "library/LibraryStyle.h"
#include "library/PosterCache.h"

#include <QPainter>

namespace stashwick {

namespace {

// Some two hundred tiles at their largest.
constexpr qsizetype kTileCacheBytes = 48 * 1024 * 1024;

} // namespace

ItemTileDelegate::ItemTileDelegate(Sources sources, QObject *parent)
    : QStyledItemDelegate(parent), m_sources(std::move(sources)), m_tileHeight(ItemTile::height(m_columnWidth)),
      m_tiles(kTileCacheBytes)
{
}

void ItemTileDelegate::setColumnWidth(int width)
{
    if (width == m_columnWidth)
        return;
    m_columnWidth = width;
    m_tileHeight = ItemTile::height(width);
    m_tiles.clear();
}

QSize ItemTileDelegate::cellSize() const
{
    return {m_columnWidth + LibraryStyle::kGridSpacing, m_tileHeight + LibraryStyle::kGridSpacing};
}

void ItemTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_sources.items.rowCount())
        return;
    const SavedItem &item = m_sources.items.item(index.row());
    const qreal ratio = painter->device()->devicePixelRatio();
    const QSize size(m_columnWidth, m_tileHeight);
    QImage poster;
    if (const auto path = m_sources.posterPath(item))
        poster = m_sources.posters.poster(*path, ItemTile::posterRect(QRect(QPoint(), size)).size() * ratio);
    const bool selected = m_sources.isSelected(item);
    const QColor background = option.palette.color(QPalette::Base);
    // The texts drawn are part of the key, so an edited item is drawn anew.
    const TileKey key{item.id,  qHashMulti(0, item.caption.value_or(QString()), item.creator.value_or(QString())),
                      selected, poster.cacheKey(),
                      ratio,    background.rgba()};
    // The region being painted is often made of several rectangles, and blending a picture
    // through such a clip goes span by span, handed to worker threads and waited for; the
    // cell's own rectangle, within the region, is one rectangle and blends directly.
    const auto place = [&](const QPixmap &tile) {
        painter->save();
        painter->setClipRect(option.rect, Qt::IntersectClip);
        painter->drawPixmap(option.rect.topLeft(), tile);
        painter->restore();
    };
    if (const QPixmap *cached = m_tiles.object(key)) {
        place(*cached);
        return;
    }
    auto *tile = new QPixmap(size * ratio);
    tile->setDevicePixelRatio(ratio);
    // On the grid's own background the tile is opaque, and placing an opaque picture is a copy
    // of its rows; a transparent one is blended pixel by pixel, which cost more than drawing it.
    tile->fill(background);
    QPainter tilePainter(tile);
    ItemTile::paint(tilePainter, QRect(QPoint(), size), item, poster, selected);
    tilePainter.end();
    place(*tile);
    m_tiles.insert(key, tile, qMax<qsizetype>(1, tile->width() * tile->height() * 4));
}

QSize ItemTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return cellSize();
}

} // namespace stashwick
