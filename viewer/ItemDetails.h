// The right-hand column of the viewer: the item's creator, caption, counts and date, the
// actions on it, and for videos and sounds the subtitles section. Deleting and naming a new
// collection are handed to the viewer, whose dialogs outlive this panel.
#pragma once

#include "core/SavedItem.h"
#include "viewer/ViewerContext.h"

#include <QSet>
#include <QUuid>
#include <QWidget>
#include <optional>

class QPushButton;

namespace stashwick {

class ItemDetails : public QWidget {
    Q_OBJECT

public:
    ItemDetails(const ViewerContext &context, SavedItem item, std::optional<QUuid> collectionID,
                QWidget *parent = nullptr);

signals:
    // The viewer's delete confirmation is asked for.
    void deleteRequested();
    // A new collection is to be made holding these items.
    void namingRequested(const QSet<QUuid> &itemIDs);
    // A library edit failed; the sentence to show.
    void failed(const QString &message);

private:
    QPushButton *actionButton(const QString &name, const QString &title, const QString &symbol);
    void showInFolder();
    void addToCollection(const QUuid &collectionID);
    void removeFromCollection();
    void editMembership(QUuid collectionID, bool included);
    void showExporting();

    const ViewerContext m_context;
    const SavedItem m_item;
    const std::optional<QUuid> m_collectionID;
    QPushButton *m_showInFolder = nullptr;
};

} // namespace stashwick
