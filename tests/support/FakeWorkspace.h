// A workspace that records what it is asked to open and show, and whose screens and motion
// setting the test sets by hand.
#pragma once

#include "platform/Workspace.h"

#include <QList>
#include <QStringList>

namespace stashwick::test {

class FakeWorkspace : public Workspace {
public:
    bool openUrl(const QUrl &address) override
    {
        opened << address;
        return true;
    }
    void openMail(const QUrl &address, std::function<void()> noMailProgram) override
    {
        opened << address;
        if (!acceptsMail)
            noMailProgram();
    }
    void reveal(const QString &path, std::function<void()> unconfirmed) override
    {
        revealed << path;
        if (!revealConfirmed)
            unconfirmed();
    }
    bool reducesMotion() const override { return reducedMotion; }
    void watchScreens(std::function<void(bool asleep)> handler) override { screens = std::move(handler); }

    // The screens go to sleep (true) or wake (false).
    void setScreensAsleep(bool asleep) const
    {
        if (screens)
            screens(asleep);
    }

    bool acceptsMail = true;
    bool revealConfirmed = true;
    bool reducedMotion = false;
    QList<QUrl> opened;
    QStringList revealed;
    std::function<void(bool)> screens;
};

} // namespace stashwick::test
