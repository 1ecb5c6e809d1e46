// Saved items one at a time in the library window's detail area: the media on the left, the
// details on the right, Back, Previous and Next above with the item's name and its place in
// the list ("4 / 12"). The window builds it once per visit; it follows every change of the
// navigation state's route and of the library in place, steps through the route's items (also
// when playback ends and play next is on) and owns the dialogs the details panel asks for:
// delete, new collection and the library error, which like the rest of its state outlive a
// step.
#pragma once

#include "core/SavedItem.h"
#include "viewer/ViewerContext.h"
#include "views/ItemCommandsPane.h"
#include "views/OptionalState.h"
#include "views/Presentation.h"

#include <QList>
#include <QSet>
#include <QWidget>
#include <optional>

class QLabel;
class QMessageBox;
class QToolButton;

namespace stashwick {

class CollectionNameAlert;
class ItemDetails;
class MediaView;

class ItemViewer : public ItemCommandsPane {
    Q_OBJECT

public:
    explicit ItemViewer(const ViewerContext &context, QWidget *parent = nullptr);

    // The items the route lists that are in the library, and the one on show.
    const QList<SavedItem> &items() const { return m_items; }
    std::optional<qsizetype> currentIndex() const { return m_current; }
    std::optional<SavedItem> currentItem() const;
    // What the item commands act on: the item on show alone; none when nothing is shown.
    std::optional<ItemCommands> itemCommands() const override;

    MediaView *mediaView() const { return m_media; }
    const OptionalState<QString> &errorMessage() const { return m_errorMessage; }
    ItemDetails *details() const { return m_details; }

    // Moves by `delta` items of the list as last shown; nothing past either end.
    void step(qsizetype delta);

private:
    void refresh();
    void showItem(const SavedItem &item);
    void showEmpty();
    // Deletes a page that leaves, once it is off the screen.
    void dropPage(MediaView *page);
    void confirmDelete();
    void deleteShown(QUuid itemID);

    const ViewerContext m_context;
    QList<SavedItem> m_items;
    std::optional<qsizetype> m_current;
    std::optional<SavedItem> m_shown;
    std::optional<QUuid> m_shownCollection;
    // The items a new collection is to receive while its name alert is up.
    OptionalState<QSet<QUuid>> m_naming;
    // The sentence the library error alert shows while it is up.
    OptionalState<QString> m_errorMessage;

    QToolButton *m_back;
    QToolButton *m_previous;
    QToolButton *m_next;
    QLabel *m_title;
    QLabel *m_position;
    QWidget *m_body;
    QLabel *m_empty;
    MediaView *m_media = nullptr;
    ItemDetails *m_details = nullptr;
    QMessageBox *m_deleteConfirmation = nullptr;
    CollectionNameAlert *m_nameAlert;
};

} // namespace stashwick
