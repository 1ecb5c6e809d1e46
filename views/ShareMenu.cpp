/*
 * Builds its entries once, in the constructor, from what shareChoices finds on disk at that
 * moment; files that vanish later do not change it.
 */
#include "views/ShareMenu.h"

#include "platform/FileHandOff.h"
#include "views/ShareChoices.h"

namespace stashwick {

ShareMenu::ShareMenu(FileHandOff &handOff, const QStringList &paths, QWidget *parent) : QMenu(menuTitle(), parent)
{
    setObjectName(QStringLiteral("shareMenu"));
    const ShareChoices choices = shareChoices(paths);
    for (const ShareAction action : choices.actions) {
        switch (action) {
        case ShareAction::Email:
            // The entry keeps its own copy of the file list but only a reference to handOff, which
            // must outlive the menu.
            connect(addAction(tr("Email")), &QAction::triggered, this,
                    [&handOff, files = choices.files] { handOff.email(files); });
            break;
        case ShareAction::OpenWith:
            connect(addAction(tr("Open With\u2026")), &QAction::triggered, this,
                    [&handOff, file = choices.files.first()] { handOff.openWith(file); });
            break;
        }
    }
    setEnabled(!choices.actions.isEmpty());
}

QString ShareMenu::menuTitle()
{
    return tr("Share");
}

} // namespace stashwick
