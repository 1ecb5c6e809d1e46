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
    void setHandler(Handler newHandler) override { handler = std::move(newHandler); }
    // The user presses the combination; the desktop hands `activationToken` with it.
    void press(const QString &activationToken = {}) const
    {
        if (handler && !grabs.isEmpty() && !grabs.last().isEmpty())
            handler(activationToken);
    }

    bool available = true;
    QList<QKeySequence> grabs;
    Handler handler;
};

} // namespace stashwick::test
