// The sidebar's collection dialogs and what they do: the "New Collection" alert (up while
// the navigation state asks for it, whoever set it), the "Rename Collection" alert (up while
// `renaming` holds a collection), the delete dialog (while `deleting` holds one) and the
// library error alert they all report to. The sidebar's row menu sets `renaming` and
// `deleting`; everything else happens here.
#pragma once

#include "core/LibrarySnapshot.h"
#include "model/LibraryEditing.h"
#include "model/LibraryModel.h"
#include "views/OptionalState.h"
#include "views/Presentation.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

class QWidget;

namespace stashwick {

class CollectionDeleteDialog;
class CollectionNameAlert;
class LibraryErrorAlert;

class CollectionFlows : public QObject {
    Q_OBJECT

public:
    // The dialogs are children of `host` and sit over its window.
    CollectionFlows(LibraryModel &model, LibraryEditing &edits, Presentation &presentation, QWidget *host);

    OptionalState<ItemCollection> &renaming() { return m_renaming; }
    OptionalState<ItemCollection> &deleting() { return m_deleting; }
    OptionalState<QString> &errorMessage() { return m_errorMessage; }

    CollectionNameAlert &newCollectionAlert() { return *m_newAlert; }
    CollectionNameAlert &renameAlert() { return *m_renameAlert; }
    CollectionDeleteDialog &deleteDialog() { return *m_deleteDialog; }
    LibraryErrorAlert &errorAlert() { return *m_errorAlert; }

    // The rename flow for the collection the alert was confirmed for; none does nothing.
    static QCoro::Task<> rename(LibraryEditing &edits, std::optional<ItemCollection> collection, QString name);
    // The delete flow: the collection goes, its items stay; when it was the section shown, the
    // window goes back to all items. A failure goes into the error message.
    void remove(const ItemCollection &collection);

private:
    void reportError(const QString &message) { m_errorMessage.set(message); }

    LibraryModel &m_model;
    LibraryEditing &m_edits;
    Presentation &m_presentation;
    OptionalState<ItemCollection> m_renaming;
    OptionalState<ItemCollection> m_deleting;
    OptionalState<QString> m_errorMessage;
    CollectionNameAlert *m_newAlert;
    CollectionNameAlert *m_renameAlert;
    CollectionDeleteDialog *m_deleteDialog;
    LibraryErrorAlert *m_errorAlert;
};

} // namespace stashwick
