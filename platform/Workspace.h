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
    // False when no program takes the address (for a mail link: no mail program is set up).
    virtual bool openUrl(const QUrl &address) = 0;
    // Shows the file selected in the file manager, or at least its folder; false when no
    // program answered.
    virtual bool reveal(const QString &path) = 0;
    // The desktop asks programs to keep animation to a minimum; false when it does not say.
    virtual bool reducesMotion() const = 0;
    // Called with true when the screens go to sleep (screen saver, suspend) and with false
    // when they wake; one handler, replaced by the next call.
    virtual void watchScreens(std::function<void(bool asleep)> handler) = 0;
};

} // namespace stashwick
