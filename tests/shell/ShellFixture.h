// The application put together as main() does, over a temporary home: fake desktop layers
// that record what the shell asks of them, and a pipeline whose inspections the test sees.
#pragma once

#include "shell/Application.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/FakeFileChooser.h"
#include "tests/support/FakeScheduler.h"
#include "tests/support/FakeShortcut.h"
#include "tests/support/FakeSound.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/TempDir.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QList>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace stashwick::test {

// The links the pipeline was asked to inspect, from any thread.
class InspectLog {
public:
    void add(const SourceLink &link)
    {
        const std::lock_guard lock(m_mutex);
        m_links << link.url().toString();
    }
    QStringList links() const
    {
        const std::lock_guard lock(m_mutex);
        return m_links;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_links;
};

class ShellTest : public ::testing::Test {
protected:
    ShellTest();
    ~ShellTest() override;

    // Builds the application; the fakes stay reachable through the pointers below. With
    // `desktopShortcut` the display's own global shortcut stands in for the fake.
    Application &compose(bool desktopShortcut = false);
    // As above, with `shortcutLayer` as the global shortcut (none: the display's own).
    Application &compose(std::unique_ptr<GlobalShortcut> shortcutLayer);
    // The terms were accepted at an earlier launch.
    void acceptTermsBeforeLaunch();

    QString appFolder() const { return dir.filePath("data/Stashwick"); }
    QString socketPath() const { return dir.filePath("runtime/stashwick.socket"); }

    TempDir dir;
    std::shared_ptr<InspectLog> inspected = std::make_shared<InspectLog>();
    // Answers each inspection on the pipeline's thread; unset, every inspection fails.
    std::function<SavePipeline::Prepared(const SourceLink &)> prepare;
    // The covers of prepared saves; unset, the application's own default.
    PreviewCover::Preview preview;
    FakeClipboard *clipboard = nullptr;
    FakeShortcut *shortcut = nullptr;
    FakeSound *sound = nullptr;
    FakeWorkspace *workspace = nullptr;
    FakeFileChooser *fileChooser = nullptr;
    // Set before compose(): where the tray icon may go (none by default), and time that moves
    // only when the test says so.
    std::optional<TrayDesktop> trayDesktop;
    bool fakeTime = false;
    // Set before compose(): the players; none takes the media module beside the program.
    std::optional<MediaParts> media;
    FakeScheduler *scheduler = nullptr;
    std::function<std::optional<bool>(const QString &)> readOnlyProbe = [](const QString &) { return false; };
    QList<LocationWarning> locationWarnings;
    QList<LocationWarning> libraryInUse;
    // Each question whether to open the library over a copy that may have ended, and the
    // person's answer.
    QList<LocationWarning> askedToOpenAnyway;
    bool opensAnyway = false;
    // What the library's lease learns of the system; none takes the system's own (a local
    // folder here, where the lease is kept by its lock).
    std::optional<LibraryLease::Surroundings> leaseSurroundings;
    // What a start that found another copy out of its reach told the user.
    QList<LocationWarning> outOfReach;
    // Each window brought in front: its object name, a colon and the activation token it was
    // given.
    QStringList broughtToFront;
    // Whether the desktop grants a window's request to come forward; a Wayland desktop does
    // not for a window it has not mapped yet.
    bool grantsActivation = true;
    // Whether the clipboard is read only with the focus, as in a Wayland session.
    bool clipboardNeedsFocus = false;
    std::unique_ptr<Application> application;
};

} // namespace stashwick::test
