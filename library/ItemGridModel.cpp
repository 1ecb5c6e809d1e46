/*
 * Hands the grid's rows to Qt's views: setRows() replaces them all within one model reset, and
 * data() offers only the tile's title, as display and accessible text.
 */
#include "library/ItemGridModel.h"

#include "library/TileText.h"

namespace stashwick {

void ItemGridModel::setRows(VisibleRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ItemGridModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ItemGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return tileTitle(m_rows.at(index.row())).text;
    return {};
}

} // namespace stashwick
