// The desktop portal as the tests need it: org.freedesktop.portal.Desktop on a private bus,
// offering the GlobalShortcuts interface or not. It grants every session and binding at once
// and records what it was asked; the test makes it report the user pressing and letting go of
// a shortcut. It serves on a thread of its own, so that it answers while the program's thread
// waits on a call.
#pragma once

#include "platform/desktop/PortalGlobalShortcut.h"

#include <QList>
#include <QStringList>
#include <QThread>
#include <memory>

namespace stashwick::test {

class StandInPortal {
public:
    struct Binding {
        QString session;
        QList<PortalShortcut> shortcuts;
    };

    // Connects to the bus at `address` and owns the portal's name there once this returns.
    StandInPortal(const QString &address, bool offersShortcuts);
    ~StandInPortal();
    StandInPortal(const StandInPortal &) = delete;
    StandInPortal &operator=(const StandInPortal &) = delete;

    // What the program asked for. A session or binding is recorded once its answer is sent:
    // whatever the test then has the portal report comes after it.
    QStringList createdSessions() const;
    QList<Binding> bindings() const;
    QStringList closedSessions() const;

    // The shortcut `id` of `session` was pressed (Activated) or let go (Deactivated).
    void press(const QString &session, const QString &id) const;
    void release(const QString &session, const QString &id) const;

private:
    class Service;

    QThread m_thread;
    std::unique_ptr<Service> m_service;
};

} // namespace stashwick::test
