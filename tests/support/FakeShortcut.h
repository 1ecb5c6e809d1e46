// A global shortcut that records the combinations it is asked to grab, and whose use a test
// triggers by hand.
#pragma once

#include "platform/desktop/GlobalShortcut.h"

#include <QKeySequence>
#include <QList>
#include <functional>

namespace stashwick::test {

class FakeShortcut : public GlobalShortcut {
public:
    bool isAvailable() const override { return available; }
    bool setShortcut(const QKeySequence &combination) override
    {
        grabs << combination;
        return available;
    }
    void setHandler(std::function<void()> newHandler) override { handler = std::move(newHandler); }
    // The user presses the combination.
    void press() const
    {
        if (handler && !grabs.isEmpty() && !grabs.last().isEmpty())
            handler();
    }

    bool available = true;
    QList<QKeySequence> grabs;
    std::function<void()> handler;
};

} // namespace stashwick::test
