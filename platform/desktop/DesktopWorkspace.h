// The workspace of a freedesktop desktop: addresses through the desktop's opener, files shown
// through the file manager's D-Bus service, falling back to opening their folder.
#pragma once

#include "platform/Workspace.h"

namespace stashwick {

class DesktopWorkspace : public Workspace {
public:
    bool openUrl(const QUrl &address) override;
    void reveal(const QString &path) override;

    // Whether the desktop names a program for mail links.
    static bool hasMailProgram();
};

} // namespace stashwick
