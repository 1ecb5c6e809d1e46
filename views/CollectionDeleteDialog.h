// "Delete this collection?": up while the owner's `deleting` holds a collection, with one
// destructive action for that collection; closing it in any way clears `deleting`.
#pragma once

#include "core/LibrarySnapshot.h"
#include "views/OptionalState.h"

#include <QDialog>
#include <functional>

namespace stashwick {

class CollectionDeleteDialog : public QDialog {
    Q_OBJECT

public:
    using Delete = std::function<void(const ItemCollection &collection)>;

    CollectionDeleteDialog(OptionalState<ItemCollection> &deleting, Delete remove, QWidget *parent);

    static QString title();
    static QString message();
};

} // namespace stashwick
