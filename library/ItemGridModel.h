// The grid's visible items as a list model, in display order; the tiles are painted by the
// grid's delegate from it. It keeps the shown items as positions in the library's own list,
// so that a new search or sort hands it positions, never copies of the items.
#pragma once

#include "library/GridRules.h"

#include <QAbstractListModel>

namespace stashwick {

class ItemGridModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(VisibleRows rows);
    const VisibleRows &rows() const { return m_rows; }
    const SavedItem &item(int row) const { return m_rows.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    VisibleRows m_rows;
};

} // namespace stashwick
