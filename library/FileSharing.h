// Handing an item's media files to the rest of the desktop, which has no share menu: copying
// them so that a file manager can paste them, or opening them in the user's default program.
#pragma once

#include <QStringList>
#include <cstdint>
#include <functional>

namespace stashwick {

class Clipboard;
class Workspace;

struct FileSharing {
    // Returns the clipboard's change count after the copy, which the program made itself.
    std::function<std::int64_t(const QStringList &paths)> copyFiles;
    std::function<void(const QStringList &paths)> openFiles;

    // The system clipboard (as a file manager copies files) and the workspace.
    static FileSharing desktop(Workspace &workspace, Clipboard &clipboard);
};

} // namespace stashwick
