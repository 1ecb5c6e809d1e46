// The panel's card when no attempt is on show: a hint with a paste button, and the four
// most recent saves, each opening the viewer on the whole library at that item.
#pragma once

#include "menubar/PanelServices.h"
#include "views/Presentation.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace stashwick {

class MenuRow;
struct LibrarySnapshot;

inline constexpr int kRecentRows = 4;

// The items the card lists, in the library's own order.
QList<SavedItem> recentItems(const LibrarySnapshot &library);
// The viewer over every item of the library, at the pressed one; none when it is gone.
std::optional<ViewerRoute> recentRoute(const LibrarySnapshot &library, const QUuid &pressed);

class IdleCard : public QWidget {
    Q_OBJECT

public:
    // `hint` tells how a copied link is saved from where the card is.
    IdleCard(const PanelServices &services, const PanelActions &actions, const QString &hint,
             std::function<void()> paste, QWidget *parent = nullptr);

    // Follows the library: the row of an item still among the recent ones, unchanged, stays
    // the same row, with the keyboard's focus if it has it.
    void refresh(const QString &hint);

private:
    MenuRow *recentRow(const SavedItem &item);

    PanelServices m_services;
    PanelActions m_actions;
    QLabel *m_hint = nullptr;
    QWidget *m_heading = nullptr;
    QVBoxLayout *m_list = nullptr;
    QList<SavedItem> m_shown;
    QList<MenuRow *> m_rows;
};

} // namespace stashwick
