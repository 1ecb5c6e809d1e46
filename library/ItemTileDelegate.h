// Paints each cell of the grid as an item tile, with its poster from the cache.
#pragma once

#include <QCache>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QUuid>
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
    // What a finished tile was drawn from: the item and the texts it shows, its selection, its
    // poster, the pixel ratio and the grid's background.
    struct TileKey {
        QUuid itemID;
        size_t texts = 0;
        bool selected = false;
        qint64 poster = 0;
        qreal ratio = 1;
        QRgb background = 0;

        friend bool operator==(const TileKey &, const TileKey &) = default;
        friend size_t qHash(const TileKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.itemID, key.texts, key.selected, key.poster, key.ratio, key.background);
        }
    };

    Sources m_sources;
    int m_columnWidth = 150;
    int m_tileHeight = 0;
    // Finished tiles, so that a scroll paints only the tiles it brings into view; a tile is
    // drawn again when its width, its selection or its poster changes.
    mutable QCache<TileKey, QPixmap> m_tiles;
};

} // namespace stashwick
