// The workspace of a freedesktop desktop: addresses through the desktop's opener, files shown
// through the file manager's D-Bus service, falling back to opening their folder. Nothing here
// waits for another program on the calling thread: the file manager and the desktop's mail
// settings answer later, each within a time limit.
#pragma once

#include "platform/Workspace.h"

#include <QDBusConnection>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace stashwick {

class DesktopSignals;

// How long showing a file may take: the file manager's service to show it, and then, when it
// has not, the desktop's opener (xdg-open) to open its folder.
struct RevealTimeLimits {
    std::chrono::milliseconds fileManager{5000};
    std::chrono::milliseconds opener{5000};
};

class DesktopWorkspace : public Workspace {
public:
    explicit DesktopWorkspace(QDBusConnection bus = QDBusConnection::sessionBus(), RevealTimeLimits timeLimits = {});
    ~DesktopWorkspace() override;

    bool openUrl(const QUrl &address) override;
    void openMail(const QUrl &address, std::function<void()> noMailProgram) override;
    // Only the file manager's service says that it showed the file: where it does not, the
    // folder goes to the desktop's opener, which never says what came up, and so `unconfirmed`
    // is called once the opener has ended or its time limit has passed.
    void reveal(const QString &path, std::function<void()> unconfirmed) override;
    bool reducesMotion() const override;
    void watchScreens(std::function<void(bool asleep)> handler) override;

    static inline const QString kMailLinks = QStringLiteral("x-scheme-handler/mailto");
    enum class DefaultProgram { Named, NotNamed, CannotAsk };
    // Whether the desktop names a program for the MIME type (kMailLinks for mail), without
    // waiting for the answer, which `answer` gets on the GUI thread unless `context` is gone
    // first. CannotAsk when the desktop's tools (xdg-utils) are missing; an answer slower than
    // a few seconds counts as Named, so that the program gets its try.
    static void askForDefaultProgram(QObject *context, const QString &mimeType,
                                     std::function<void(DefaultProgram)> answer);

private:
    QDBusConnection m_bus;
    const RevealTimeLimits m_revealTimeLimits;
    std::unique_ptr<DesktopSignals> m_signals;
    // Owns the questions in flight: their answers end with the workspace.
    QObject m_inFlight;
};

} // namespace stashwick
