// Handing an item's media files to the rest of the desktop: copying them so that a file
// manager can paste them, opening them in the user's default program, and the Share menu's
// mail and program chooser.
#pragma once

#include <QStringList>
#include <cstdint>
#include <functional>

namespace stashwick {

class Clipboard;
class FileHandOff;
class Workspace;

struct FileSharing {
    // Returns the clipboard's change count after the copy, which the program made itself.
    std::function<std::int64_t(const QStringList &paths)> copyFiles;
    std::function<void(const QStringList &paths)> openFiles;
    FileHandOff *handOff = nullptr; // the application's, never null once built

    // The system clipboard (as a file manager copies files), the workspace and the desktop's
    // hand-off.
    static FileSharing desktop(Workspace &workspace, Clipboard &clipboard, FileHandOff &handOff);
};

} // namespace stashwick
