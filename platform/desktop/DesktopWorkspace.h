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

class DesktopWorkspace : public Workspace {
public:
    // How long the file manager's service may take to show a file before its folder is opened.
    static constexpr std::chrono::milliseconds kFileManagerTimeLimit{5000};

    explicit DesktopWorkspace(QDBusConnection bus = QDBusConnection::sessionBus(),
                              std::chrono::milliseconds fileManagerTimeLimit = kFileManagerTimeLimit);
    ~DesktopWorkspace() override;

    bool openUrl(const QUrl &address) override;
    void openMail(const QUrl &address, std::function<void()> noMailProgram) override;
    void reveal(const QString &path, std::function<void()> unanswered) override;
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
    const std::chrono::milliseconds m_fileManagerTimeLimit;
    std::unique_ptr<DesktopSignals> m_signals;
    // Owns the questions in flight: their answers end with the workspace.
    QObject m_inFlight;
};

} // namespace stashwick
