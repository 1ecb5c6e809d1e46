/*
 * Runs a dbus-daemon for one test and opens named connections to it. The constructor writes the
 * configuration, starts the daemon and reads the address that later connections use. The
 * destructor drops those connections before it ends the daemon.
 */
#include "tests/support/dbus/PrivateBus.h"

#include "tests/support/widgets/WaitUntil.h"

namespace stashwick::test {

namespace {

// The session bus's own rules, with only the test's service folder.
constexpr char kConfiguration[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  %2
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateBus::PrivateBus(const QString &serviceFolder)
{
    // Without a folder the element is left out, and the bus has no services to start on demand.
    const QString services =
        serviceFolder.isEmpty() ? QString() : QStringLiteral("<servicedir>%1</servicedir>").arg(serviceFolder);
    const QString configuration = m_dir.write(
        QStringLiteral("bus.conf"),
        QString::fromLatin1(kConfiguration).arg(m_dir.filePath(QStringLiteral("socket")), services).toUtf8());
    // With --nofork the daemon stays the process that QProcess started, so the destructor's kill
    // reaches it.
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + configuration,
                                                   QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
    // The daemon prints its address once it listens.
    waitUntil([this] { return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning; });
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
}

PrivateBus::~PrivateBus()
{
    for (const QString &name : std::as_const(m_names))
        QDBusConnection::disconnectFromBus(name);
    m_daemon.kill();
    m_daemon.waitForFinished();
}

QDBusConnection PrivateBus::connect(const QString &name)
{
    // Remembered because Qt keeps a named connection open until it is disconnected by that name.
    m_names << name;
    return QDBusConnection::connectToBus(m_address, name);
}

} // namespace stashwick::test
