#include "library/ItemGridModel.h"

#include "library/TileText.h"

namespace stashwick {

void ItemGridModel::setItems(QList<SavedItem> items)
{
    beginResetModel();
    m_items = std::move(items);
    m_rows.clear();
    m_rows.reserve(m_items.size());
    for (int row = int(m_items.size()) - 1; row >= 0; --row)
        m_rows.insert(m_items[row].id, row);
    endResetModel();
}

int ItemGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ItemGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return tileTitle(m_items[index.row()]).text;
    return {};
}

} // namespace stashwick
