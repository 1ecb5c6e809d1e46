// The "Add to Collection" menu for a set of library items: one entry per collection of the
// library in stored order, a separator when there is any, and "New Collection…", which asks
// the owner (through its naming state) to name a new collection for the items. The menu
// keeps no state: a failed addition goes into the owner's library error message.
#pragma once

#include "model/LibraryModel.h"
#include "model/LibraryWrites.h"
#include "views/OptionalState.h"

#include <QList>
#include <QMenu>
#include <QSet>
#include <QUuid>

namespace stashwick {

struct CollectionMenuEntry {
    enum class Kind { Collection, Separator, NewCollection };
    Kind kind = Kind::NewCollection;
    QUuid collectionID; // set for a collection
    QString title;      // the collection's name verbatim, or the fixed text

    friend bool operator==(const CollectionMenuEntry &, const CollectionMenuEntry &) = default;
};

class CollectionMenu : public QMenu {
    Q_OBJECT

public:
    CollectionMenu(LibraryModel &model, LibraryWrites &writes, OptionalState<QSet<QUuid>> &naming,
                   OptionalState<QString> &errorMessage, QWidget *parent);

    static QString menuTitle();
    static QString newCollectionTitle();
    static QList<CollectionMenuEntry> entries(const QList<ItemCollection> &collections);

    const QSet<QUuid> &itemIDs() const { return m_itemIDs; }
    void setItemIDs(QSet<QUuid> itemIDs) { m_itemIDs = std::move(itemIDs); }

private:
    void rebuild();
    void add(const QUuid &collectionID);

    LibraryModel &m_model;
    LibraryWrites &m_writes;
    OptionalState<QSet<QUuid>> &m_naming;
    OptionalState<QString> &m_errorMessage;
    QSet<QUuid> m_itemIDs;
};

} // namespace stashwick
