/*
 * Binds the sharing callbacks to a given clipboard and workspace; these and the hand-off are held
 * by reference or pointer, so they must outlive the returned struct and its copies.
 */
#include "library/FileSharing.h"

#include "platform/Clipboard.h"
#include "platform/Workspace.h"

#include <QUrl>

namespace stashwick {

FileSharing FileSharing::desktop(Workspace &workspace, Clipboard &clipboard, FileHandOff &handOff)
{
    FileSharing sharing;
    sharing.handOff = &handOff;
    sharing.copyFiles = [&clipboard](const QStringList &paths) { return clipboard.setFiles(paths); };
    sharing.openFiles = [&workspace](const QStringList &paths) {
        for (const QString &path : paths)
            workspace.openUrl(QUrl::fromLocalFile(path));
    };
    return sharing;
}

} // namespace stashwick
