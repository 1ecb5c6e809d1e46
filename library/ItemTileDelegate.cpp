#include "library/ItemTileDelegate.h"

#include "library/ItemGridModel.h"
#include "library/ItemTile.h"
#include "library/LibraryStyle.h"
#include "library/PosterCache.h"

#include <QPainter>

namespace stashwick {

ItemTileDelegate::ItemTileDelegate(Sources sources, QObject *parent)
    : QStyledItemDelegate(parent), m_sources(std::move(sources))
{
}

void ItemTileDelegate::setColumnWidth(int width)
{
    m_columnWidth = width;
}

QSize ItemTileDelegate::cellSize() const
{
    return {m_columnWidth + LibraryStyle::kGridSpacing, ItemTile::height(m_columnWidth) + LibraryStyle::kGridSpacing};
}

void ItemTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_sources.items.rowCount())
        return;
    const SavedItem &item = m_sources.items.item(index.row());
    const QRect tile(option.rect.topLeft(), QSize(m_columnWidth, ItemTile::height(m_columnWidth)));
    QImage poster;
    if (const auto path = m_sources.posterPath(item))
        poster = m_sources.posters.poster(*path, ItemTile::posterRect(tile).size() * painter->device()->devicePixelRatio());
    ItemTile::paint(*painter, tile, item, poster, m_sources.isSelected(item));
}

QSize ItemTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return cellSize();
}

} // namespace stashwick
