// The workspace of a freedesktop desktop: addresses through the desktop's opener, files shown
// through the file manager's D-Bus service, falling back to opening their folder.
#pragma once

#include "platform/Workspace.h"

#include <memory>

namespace stashwick {

class DesktopSignals;

class DesktopWorkspace : public Workspace {
public:
    DesktopWorkspace();
    ~DesktopWorkspace() override;

    bool openUrl(const QUrl &address) override;
    bool reveal(const QString &path) override;
    bool reducesMotion() const override;
    void watchScreens(std::function<void(bool asleep)> handler) override;

    // Whether the desktop names a program for mail links.
    static bool hasMailProgram();

private:
    std::unique_ptr<DesktopSignals> m_signals;
};

} // namespace stashwick
