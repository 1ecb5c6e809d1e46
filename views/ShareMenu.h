// The Share menu of an item, in the grid's tile menu and in the viewer's details: its entries
// hand the item's files to the desktop, and it is disabled when none of them is on disk.
#pragma once

#include <QMenu>
#include <QStringList>

namespace stashwick {

class FileHandOff;

class ShareMenu : public QMenu {
    Q_OBJECT

public:
    // `paths` are the item's media files as the library has them.
    ShareMenu(FileHandOff &handOff, const QStringList &paths, QWidget *parent = nullptr);

    static QString menuTitle();
};

} // namespace stashwick
