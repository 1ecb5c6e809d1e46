// The right-hand column of the viewer: the item's creator, caption, counts and date, the
// actions on it, and for videos and sounds the subtitles section. Deleting and naming a new
// collection are handed to the viewer, whose dialogs outlive this panel.
#pragma once

#include "core/SavedItem.h"
#include "viewer/ViewerContext.h"
#include "views/OptionalState.h"
#include "views/SymbolIcons.h"

#include <QSet>
#include <QUuid>
#include <QWidget>
#include <optional>

class QPushButton;

namespace stashwick {

class ItemDetails : public QWidget {
    Q_OBJECT

public:
    // `naming` and `errorMessage` are the viewer's: its name alert and library error alert
    // show them, and they outlive this panel.
    ItemDetails(const ViewerContext &context, SavedItem item, std::optional<QUuid> collectionID,
                OptionalState<QSet<QUuid>> &naming, OptionalState<QString> &errorMessage, QWidget *parent = nullptr);

signals:
    // The viewer's delete confirmation is asked for.
    void deleteRequested();

private:
    QPushButton *actionButton(const QString &name, const QString &title, Symbol symbol);
    void showInFolder();
    void removeFromCollection();
    void showExporting();

    const ViewerContext m_context;
    const SavedItem m_item;
    const std::optional<QUuid> m_collectionID;
    OptionalState<QString> &m_errorMessage;
    QPushButton *m_showInFolder = nullptr;
};

} // namespace stashwick
