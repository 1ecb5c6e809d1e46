// Handing an item's media files to the rest of the desktop, which has no share menu: copying
// them so that a file manager can paste them, or opening them in the user's default program.
#pragma once

#include <QStringList>
#include <functional>

namespace stashwick {

class Workspace;

struct FileSharing {
    std::function<void(const QStringList &paths)> copyFiles;
    std::function<void(const QStringList &paths)> openFiles;

    // The system clipboard (as a file manager copies files) and the workspace.
    static FileSharing desktop(Workspace &workspace);
};

} // namespace stashwick
