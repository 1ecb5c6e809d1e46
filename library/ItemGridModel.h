// The grid's visible items as a list model, in display order; the tiles are painted by the
// grid's delegate from it.
#pragma once

#include "core/SavedItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

namespace stashwick {

class ItemGridModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setItems(QList<SavedItem> items);
    const QList<SavedItem> &items() const { return m_items; }
    const SavedItem &item(int row) const { return m_items.at(row); }
    // The row of an item; -1 when it is not shown.
    int row(const QUuid &itemID) const { return m_rows.value(itemID, -1); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<SavedItem> m_items;
    QHash<QUuid, int> m_rows;
};

} // namespace stashwick
