// The window's left column: the library's filters, the collections with their counts and
// the "New Collection" button, and "History". Choosing a row sets the navigation state's
// section; a collection row takes dragged library items and offers renaming and deleting
// through the shared collection flows.
#pragma once

#include "library/SidebarRows.h"
#include "model/LibraryEditing.h"
#include "model/LibraryModel.h"
#include "views/Presentation.h"

#include <QListWidget>
#include <optional>

namespace stashwick {

class CollectionFlows;

class Sidebar : public QListWidget {
    Q_OBJECT

public:
    Sidebar(LibraryModel &model, LibraryEditing &edits, Presentation &presentation, QWidget *parent = nullptr);

    const QList<SidebarRow> &rows() const { return m_rows; }
    const std::optional<QUuid> &dropTarget() const { return m_dropTarget; }
    // The collection alerts, the delete dialog and the error alert of this column.
    CollectionFlows &flows() { return *m_flows; }
    // The row's index in the list for a section; -1 when no row shows it.
    int rowOf(const LibrarySection &section) const;

    // The drop of dragged items onto the collection `collectionID`: adds those that exist.
    void dropItems(const QSet<QUuid> &itemIDs, const QUuid &collectionID);
    // A drag enters or leaves a collection row.
    void setTargeted(const QUuid &collectionID, bool entered);

    QSize sizeHint() const override;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void rebuild();
    void showSection();
    void chooseRow(int row);
    std::optional<QUuid> collectionAt(const QPoint &position) const;

    LibraryModel &m_model;
    LibraryWrites &m_writes;
    Presentation &m_presentation;
    QList<SidebarRow> m_rows;
    std::optional<QUuid> m_dropTarget;
    CollectionFlows *m_flows = nullptr;
    bool m_rebuilding = false;
};

} // namespace stashwick
