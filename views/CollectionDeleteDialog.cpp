/*
 * Builds the confirmation with a temporary AlertFrame and ties it to the owner's optional
 * collection, which must outlive the dialog because the confirm handler reads it by reference.
 * Cancel only closes the dialog; confirm closes it first and then runs the delete callback.
 */
#include "views/CollectionDeleteDialog.h"

#include "views/AlertFrame.h"
#include "views/DialogPresentation.h"
#include "views/Palette.h"

#include <QPushButton>

namespace stashwick {

CollectionDeleteDialog::CollectionDeleteDialog(OptionalState<ItemCollection> &deleting, Delete remove, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("collectionDeleteDialog"));
    AlertFrame frame(*this, title());
    frame.addMessage(message());
    QPushButton *cancel = frame.addButton(tr("Cancel"), QStringLiteral("collectionDeleteCancel"));
    QPushButton *confirm = frame.addButton(tr("Delete Collection"), QStringLiteral("collectionDeleteConfirm"));
    // Starting from the button's own palette changes the text colour and leaves its other colours
    // alone.
    QPalette destructive = confirm->palette();
    destructive.setColor(QPalette::ButtonText, Palette::warning());
    confirm->setPalette(destructive);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The collection is the one the dialog was given, taken before closing clears `deleting`.
    connect(confirm, &QPushButton::clicked, this, [this, &deleting, remove = std::move(remove)] {
        const std::optional<ItemCollection> collection = deleting.value();
        accept();
        // With no collection held at the click, the dialog just closes and no delete runs.
        if (collection)
            remove(*collection);
    });
    bindDialog(*this, deleting);
}

QString CollectionDeleteDialog::title()
{
    return tr("Delete this collection?");
}

QString CollectionDeleteDialog::message()
{
    return tr("Its items stay in your Library.");
}

} // namespace stashwick
