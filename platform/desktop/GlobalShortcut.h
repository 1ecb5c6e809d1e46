// A key combination that works in every program, its handler called when the keys are let
// go. Not every display allows one: a Wayland session gives no program a global key grab.
#pragma once

#include <QKeySequence>
#include <functional>

namespace stashwick {

class GlobalShortcut {
public:
    virtual ~GlobalShortcut() = default;
    // Whether this display lets the program grab a combination at all.
    virtual bool isAvailable() const = 0;
    // Replaces any earlier combination; false when the combination cannot be grabbed (taken by
    // another program, or a key this display does not have). An empty sequence only releases.
    virtual bool setShortcut(const QKeySequence &combination) = 0;
    virtual void setReleaseHandler(std::function<void()> handler) = 0;
};

} // namespace stashwick
