/*
 * Connects the state that asks for a dialog with the dialog itself, and the dialog's answer with
 * an edit. The new and rename alerts are given functions that return the edit's task, while the
 * delete dialog calls remove, which starts its own. Failures from all three arrive in one error
 * message, the state that the error alert is built on.
 */
#include "views/CollectionFlows.h"

#include "views/CollectionDeleteDialog.h"
#include "views/CollectionNameAlert.h"
#include "views/DialogPresentation.h"
#include "views/EditFailures.h"
#include "views/LibraryErrorAlert.h"

#include <QPointer>
#include <QWidget>

namespace stashwick {

namespace {

// The presentation is held weakly because it may be gone when the delete ends. The section is
// compared after the wait, so a user who has moved elsewhere meanwhile stays there; a failed
// delete throws out of the await and leaves the section as it was.
QCoro::Task<> deleteAndLeave(LibraryEditing &edits, QPointer<Presentation> presentation, QUuid collectionID)
{
    auto edit = edits.deleteCollection(collectionID);
    co_await edit;
    if (presentation && presentation->section() == LibrarySection::collection(collectionID))
        presentation->setSection(LibrarySection::items(LibraryFilter::All));
}

} // namespace

CollectionFlows::CollectionFlows(LibraryModel &model, LibraryEditing &edits, Presentation &presentation, QWidget *host)
    : QObject(host), m_model(model), m_edits(edits), m_presentation(presentation)
{
    const auto failed = [this](const QString &message) { reportError(message); };

    m_newAlert =
        new CollectionNameAlert({tr("New Collection"), tr("Create"), [] { return QString(); },
                                 [this](const QString &name) { return m_edits.createCollection(name, {}); }, failed},
                                host);
    m_newAlert->setObjectName(QStringLiteral("newCollectionAlert"));
    bindDialog(*m_newAlert, &presentation, &Presentation::isNamingCollectionChanged,
               {[this] { return m_presentation.isNamingCollection(); },
                [this] { m_presentation.setNamingCollection(false); }, [this] { m_newAlert->resetName(); }});

    // The name is looked up in `renaming` each time the alert asks, not here, and is empty when
    // nothing is held. The rename gets its own copy of the collection, so clearing `renaming` does
    // not disturb one already under way.
    m_renameAlert = new CollectionNameAlert(
        {tr("Rename Collection"), tr("Rename"),
         [this] { return m_renaming.value() ? m_renaming.value()->name : QString(); },
         [this](const QString &name) { return rename(m_edits, m_renaming.value(), name); }, failed},
        host);
    m_renameAlert->setObjectName(QStringLiteral("renameCollectionAlert"));
    bindDialog(*m_renameAlert, m_renaming, [this] { m_renameAlert->resetName(); });

    m_deleteDialog = new CollectionDeleteDialog(
        m_deleting, [this](const ItemCollection &collection) { remove(collection); }, host);
    m_errorAlert = new LibraryErrorAlert(m_errorMessage, host, m_model, m_edits);
}

// Works on its own copies and not on this object, so only `edits` has to outlive it.
QCoro::Task<> CollectionFlows::rename(LibraryEditing &edits, std::optional<ItemCollection> collection, QString name)
{
    if (!collection)
        co_return;
    auto edit = edits.renameCollection(collection->id, name);
    co_await edit;
}

void CollectionFlows::remove(const ItemCollection &collection)
{
    // With this object as the owner, the failure handler, which uses it, runs only while it still
    // exists.
    reportFailure(deleteAndLeave(m_edits, &m_presentation, collection.id), this,
                  [this](const QString &message) { reportError(message); });
}

} // namespace stashwick
