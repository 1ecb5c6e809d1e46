// The workspace of a freedesktop desktop: addresses through the desktop's opener, files shown
// through the file manager's D-Bus service, falling back to opening their folder.
#pragma once

#include "platform/Workspace.h"

#include <QObject>
#include <functional>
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
    static inline const QString kMailLinks = QStringLiteral("x-scheme-handler/mailto");
    enum class DefaultProgram { Named, NotNamed, CannotAsk };
    // Whether the desktop names a program for the MIME type (kMailLinks for mail), without
    // waiting for the answer, which `answer` gets on the GUI thread unless `context` is gone
    // first. CannotAsk when the desktop's tools (xdg-utils) are missing; an answer slower than
    // a few seconds counts as Named, so that the program gets its try.
    static void askForDefaultProgram(QObject *context, const QString &mimeType,
                                     std::function<void(DefaultProgram)> answer);

private:
    std::unique_ptr<DesktopSignals> m_signals;
};

} // namespace stashwick
