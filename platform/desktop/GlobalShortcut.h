// A key combination that works in every program. Not every desktop allows one: an X11 display
// lets a program grab the keys, a Wayland session only binds one through the desktop portal,
// and only where the portal offers global shortcuts.
#pragma once

#include <QKeySequence>
#include <functional>

namespace stashwick {

class GlobalShortcut {
public:
    virtual ~GlobalShortcut() = default;
    // Whether this desktop lets the program have a combination at all.
    virtual bool isAvailable() const = 0;
    // Replaces any earlier combination; false when the combination cannot be had (taken by
    // another program, or a key this desktop does not have). An empty sequence only releases.
    virtual bool setShortcut(const QKeySequence &combination) = 0;
    // Called once each time the user presses the combination, however long it is held.
    virtual void setHandler(std::function<void()> handler) = 0;
};

} // namespace stashwick
