#include "platform/desktop/PortalFileHandOff.h"

#include "platform/FileSystem.h"
#include "platform/desktop/DesktopWorkspace.h"
#include "platform/desktop/PortalParentWindow.h"
#include "platform/desktop/PortalRequest.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>
#include <chrono>

namespace stashwick {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
// The portal answers once the user has chosen a program, which may take a while.
constexpr std::chrono::minutes kAnswerTimeLimit{10};
const QString kMailFailed = QStringLiteral("Couldn't Start a Mail");
const QString kOpenFailed = QStringLiteral("Couldn't Open the File");

// A descriptor for reading the file, or an invalid one when it is missing or no regular file.
// Opening never blocks, so a named pipe put in the file's place cannot hang the window.
QDBusUnixFileDescriptor readableFile(const QString &path)
{
    try {
        return QDBusUnixFileDescriptor(openForReading(path).get()); // the descriptor takes a copy
    } catch (const std::exception &) {
        return {};
    }
}

QDBusMessage portalCall(const QString &interface, const QString &method)
{
    return QDBusMessage::createMethodCall(kPortalService, kPortalPath, interface, method);
}

} // namespace

PortalFileHandOff::PortalFileHandOff(QDBusConnection bus, Complaint complain, QString stagingFolder)
    : m_bus(std::move(bus)), m_complain(std::move(complain)), m_attachments(std::move(stagingFolder))
{
    qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
}

QString PortalFileHandOff::defaultStagingFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/mail-attachments");
}

void PortalFileHandOff::email(const QStringList &paths)
{
    QList<QDBusUnixFileDescriptor> attachments;
    QStringList readable;
    for (const QString &path : paths) {
        if (QDBusUnixFileDescriptor file = readableFile(path); file.isValid()) {
            attachments << file;
            readable << path;
        }
    }
    if (readable.isEmpty()) {
        m_complain({kMailFailed, QStringLiteral("The files are no longer in your library.")});
        return;
    }
    QDBusMessage call = portalCall(QStringLiteral("org.freedesktop.portal.Email"), QStringLiteral("ComposeEmail"));
    call << portalParentWindow();
    askPortal(call, {{QStringLiteral("attachment_fds"), QVariant::fromValue(attachments)}}, kMailFailed,
              [this, readable] { emailThroughProgram(readable); });
}

void PortalFileHandOff::askPortal(const QDBusMessage &call, const QVariantMap &options, const QString &failureTitle,
                                  std::function<void()> withoutPortal)
{
    PortalRequest::send(
        m_bus, call, options, kAnswerTimeLimit,
        [this, failureTitle, withoutPortal = std::move(withoutPortal)](const PortalRequest::Answer &answer) {
            if (PortalRequest::meansNoPortal(answer.error))
                withoutPortal();
            else if (answer.response == PortalRequest::kOtherEnd)
                m_complain({failureTitle, answer.problem});
        },
        &m_inFlight);
}

void PortalFileHandOff::emailThroughProgram(const QStringList &paths)
{
    const MailAttachments::Prepared attachments = m_attachments.prepare(paths);
    if (attachments.paths.isEmpty()) {
        m_complain({kMailFailed, attachments.problem});
        return;
    }
    DesktopWorkspace::askForMailProgram(&m_inFlight, [this, attachments](DesktopWorkspace::MailProgram program) {
        switch (program) {
        case DesktopWorkspace::MailProgram::NotNamed:
            m_complain({kMailFailed, QStringLiteral("No mail program is set up on this computer.")});
            break;
        case DesktopWorkspace::MailProgram::CannotAsk:
        case DesktopWorkspace::MailProgram::Named: startMailProgram(attachments.paths); break;
        }
    });
}

void PortalFileHandOff::startMailProgram(const QStringList &attachments)
{
    // Paths are UTF-8 whatever the locale; without being told, xdg-email converts them from
    // the locale's encoding and, under the C locale, cuts each at its first non-ASCII letter.
    QStringList arguments{QStringLiteral("--utf8")};
    for (const QString &path : attachments)
        arguments << QStringLiteral("--attach") << path;
    // Detached: the mail program may run as long as the user writes, beyond this program's end.
    if (!QProcess::startDetached(QStringLiteral("xdg-email"), arguments))
        m_complain(
            {kMailFailed, QStringLiteral("No mail program could be started: xdg-email, from the package xdg-utils, is "
                                         "missing.")});
}

void PortalFileHandOff::openWith(const QString &path)
{
    const QDBusUnixFileDescriptor file = readableFile(path);
    if (!file.isValid()) {
        m_complain({kOpenFailed, QStringLiteral("The file is no longer in your library.")});
        return;
    }
    QDBusMessage call = portalCall(QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenFile"));
    call << portalParentWindow() << QVariant::fromValue(file);
    askPortal(call, {{QStringLiteral("ask"), true}}, kOpenFailed, [this, path] { openInDefaultProgram(path); });
}

void PortalFileHandOff::openInDefaultProgram(const QString &path)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        m_complain({kOpenFailed, QStringLiteral("No program on this computer opens this kind of file.")});
}

} // namespace stashwick
