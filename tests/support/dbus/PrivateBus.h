// A session bus of the test's own: a dbus-daemon on a socket in a temporary folder, alive for
// one test. It starts only the services the test describes in its own folder, so only what
// the test puts on it answers there, even on a machine whose own bus would start a desktop
// portal.
#pragma once

#include "tests/support/TempDir.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>

namespace stashwick::test {

class PrivateBus {
public:
    // `serviceFolder` holds the .service files of the names the bus starts on demand.
    explicit PrivateBus(const QString &serviceFolder = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Empty when dbus-daemon (package dbus-daemon) could not be started.
    QString address() const { return m_address; }
    // A connection of this process to the bus, under a name of its own in the process.
    QDBusConnection connect(const QString &name);

private:
    TempDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

} // namespace stashwick::test
