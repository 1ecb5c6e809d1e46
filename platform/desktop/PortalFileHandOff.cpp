#include "platform/desktop/PortalFileHandOff.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stashwick {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// A descriptor for reading the file, or an invalid one when it is no regular file. Opening
// never blocks, so a named pipe put in the file's place cannot hang the window.
QDBusUnixFileDescriptor readableFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QDBusUnixFileDescriptor descriptor;
    if (fd < 0)
        return descriptor;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        descriptor.giveFileDescriptor(fd);
    else
        ::close(fd);
    return descriptor;
}

QDBusMessage portalCall(const QString &interface, const QString &method)
{
    return QDBusMessage::createMethodCall(kPortalService, kPortalPath, interface, method);
}

void emailThroughProgram(const QStringList &paths)
{
    QStringList arguments;
    for (const QString &path : paths)
        arguments << QStringLiteral("--attach") << path;
    QProcess::startDetached(QStringLiteral("xdg-email"), arguments);
}

} // namespace

PortalFileHandOff::PortalFileHandOff(QDBusConnection bus) : m_bus(std::move(bus))
{
    qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
}

bool PortalFileHandOff::portalRuns() const
{
    const QDBusConnectionInterface *names = m_bus.interface();
    return names && names->isServiceRegistered(kPortalService).value();
}

void PortalFileHandOff::email(const QStringList &paths)
{
    if (!portalRuns()) {
        emailThroughProgram(paths);
        return;
    }
    QList<QDBusUnixFileDescriptor> attachments;
    for (const QString &path : paths)
        if (QDBusUnixFileDescriptor file = readableFile(path); file.isValid())
            attachments << file;
    QDBusMessage call = portalCall(QStringLiteral("org.freedesktop.portal.Email"), QStringLiteral("ComposeEmail"));
    call << QString() << QVariantMap{{QStringLiteral("attachment_fds"), QVariant::fromValue(attachments)}};
    // The portal answers with its request at once and shows the mail window on its own.
    m_bus.asyncCall(call);
}

void PortalFileHandOff::openWith(const QString &path)
{
    const QDBusUnixFileDescriptor file = readableFile(path);
    if (!file.isValid())
        return;
    if (!portalRuns()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        return;
    }
    QDBusMessage call = portalCall(QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenFile"));
    call << QString() << QVariant::fromValue(file) << QVariantMap{{QStringLiteral("ask"), true}};
    m_bus.asyncCall(call);
}

} // namespace stashwick
