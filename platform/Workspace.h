// The desktop around the application: opening an address in the user's programs, showing a
// file in the file manager, the screens going to sleep and waking, and the desktop's choice
// to reduce motion.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace stashwick {

class Workspace {
public:
    virtual ~Workspace() = default;
    // Hands the address to the user's programs without waiting for them; false when none
    // could be started. A mail link goes through openMail().
    virtual bool openUrl(const QUrl &address) = 0;
    // Starts a new mail from the mailto address in the user's mail program. Returns at once;
    // `noMailProgram` is called later, on this thread, when none is set up or none started.
    virtual void openMail(const QUrl &address, std::function<void()> noMailProgram) = 0;
    // Shows the file selected in the file manager, or at least its folder. Returns at once;
    // `unconfirmed` is called later, on this thread, when no program said in time that it
    // showed the file, so that the user learns where it is: the folder may not have come up.
    virtual void reveal(const QString &path, std::function<void()> unconfirmed) = 0;
    // The desktop asks programs to keep animation to a minimum; false when it does not say.
    virtual bool reducesMotion() const = 0;
    // Called with true when the screens go to sleep (screen saver, suspend) and with false
    // when they wake; one handler, replaced by the next call.
    virtual void watchScreens(std::function<void(bool asleep)> handler) = 0;
};

} // namespace stashwick
