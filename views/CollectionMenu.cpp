/*
 * Fills a menu from the model's published collections and turns a click into either a library
 * write or a request for a name. entries() settles the rows as plain data, and rebuild() makes
 * actions of them, once on construction and again on each libraryChanged. The items come from
 * setItemIDs() and are read when an action fires, so a new set needs no rebuild.
 */
#include "views/CollectionMenu.h"

#include "views/EditFailures.h"

namespace stashwick {

CollectionMenu::CollectionMenu(LibraryModel &model, LibraryWrites &writes, OptionalState<QSet<QUuid>> &naming,
                               OptionalState<QString> &errorMessage, QWidget *parent)
    : QMenu(menuTitle(), parent), m_model(model), m_writes(writes), m_naming(naming), m_errorMessage(errorMessage)
{
    setObjectName(QStringLiteral("collectionMenu"));
    // The list follows the published library, so a collection made through "New Collection…"
    // is offered once the owner's refresh arrives.
    connect(&model, &LibraryModel::libraryChanged, this, &CollectionMenu::rebuild);
    rebuild();
}

QString CollectionMenu::menuTitle()
{
    return tr("Add to Collection");
}

QString CollectionMenu::newCollectionTitle()
{
    return tr("New Collection\u2026");
}

QList<CollectionMenuEntry> CollectionMenu::entries(const QList<ItemCollection> &collections)
{
    QList<CollectionMenuEntry> entries;
    for (const ItemCollection &collection : collections)
        entries.append({CollectionMenuEntry::Kind::Collection, collection.id, collection.name});
    // Two collections give four entries, the separator third; an empty library gives the
    // new-collection entry alone.
    if (!collections.isEmpty())
        entries.append({CollectionMenuEntry::Kind::Separator, {}, {}});
    entries.append({CollectionMenuEntry::Kind::NewCollection, {}, newCollectionTitle()});
    return entries;
}

void CollectionMenu::rebuild()
{
    // Deletes the actions the menu owns, and their connections with them, so repeated rebuilds
    // leave no old rows behind.
    clear();
    for (const CollectionMenuEntry &entry : entries(m_model.library().collections)) {
        switch (entry.kind) {
        case CollectionMenuEntry::Kind::Collection: {
            QAction *action = addAction(entry.title);
            action->setObjectName(entry.collectionID.toString(QUuid::WithoutBraces));
            // The id is copied because the entry list is gone by the time the user clicks.
            connect(action, &QAction::triggered, this, [this, id = entry.collectionID] { add(id); });
            break;
        }
        case CollectionMenuEntry::Kind::Separator: addSeparator(); break;
        case CollectionMenuEntry::Kind::NewCollection: {
            QAction *action = addAction(entry.title);
            action->setObjectName(QStringLiteral("newCollection"));
            // The state receives its own copy of the set, so a later setItemIDs() does not alter a
            // naming under way.
            connect(action, &QAction::triggered, this, [this] { m_naming.set(m_itemIDs); });
            break;
        }
        }
    }
}

void CollectionMenu::add(const QUuid &collectionID)
{
    // The menu is passed as the owner: if it is destroyed before the edit ends, the lambda is not
    // called.
    reportFailure(m_writes.addToCollection(m_itemIDs, collectionID), this,
                  [this](const QString &message) { m_errorMessage.set(message); });
}

} // namespace stashwick
