// Paints each cell of the grid as an item tile, with its poster from the cache.
#pragma once

#include <QCache>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

namespace stashwick {

class ItemGridModel;
class PosterCache;
struct SavedItem;

class ItemTileDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct Sources {
        const ItemGridModel &items;
        PosterCache &posters;
        // The item's poster file; none while no library is open.
        std::function<std::optional<QString>(const SavedItem &)> posterPath;
        std::function<bool(const SavedItem &)> isSelected;
    };

    explicit ItemTileDelegate(Sources sources, QObject *parent = nullptr);

    // The cell's size: the column and the tile height, and the spacing right and below.
    void setColumnWidth(int width);
    int columnWidth() const { return m_columnWidth; }
    QSize cellSize() const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    Sources m_sources;
    int m_columnWidth = 150;
    int m_tileHeight = 0;
    // Finished tiles, so that a scroll paints only the tiles it brings into view; a tile is
    // drawn again when its width, its selection or its poster changes.
    mutable QCache<QString, QPixmap> m_tiles;
};

} // namespace stashwick
