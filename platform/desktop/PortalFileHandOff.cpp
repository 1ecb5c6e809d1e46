#include "platform/desktop/PortalFileHandOff.h"

#include "platform/FileSystem.h"
#include "platform/desktop/DesktopWorkspace.h"
#include "platform/desktop/PortalParentWindow.h"
#include "platform/desktop/PortalRequest.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <chrono>

namespace stashwick {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
// The portal answers once the user has chosen a program, which may take a while.
constexpr std::chrono::minutes kAnswerTimeLimit{10};
const QString kMailFailed = QStringLiteral("Couldn't Start an Email");
const QString kNoMailProgram = QStringLiteral("Mail Not Set Up");
const QString kOpenFailed = QStringLiteral("Couldn't Open the File");
const QString kMailWaits = QStringLiteral("Waiting for your desktop to start the mail…");
const QString kOpenWaits = QStringLiteral("Waiting for your desktop to open the file…");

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

// The note that a request waits for the desktop; once shown, it goes with the answer.
struct PendingNote {
    bool ended = false;
    std::function<void()> close;

    void end()
    {
        ended = true;
        if (close)
            close();
    }
};

// Shows the note when the request has waited a moment, with a way to stop waiting.
void showWhileWaiting(PortalRequest *request, const std::shared_ptr<PendingNote> &note, const QString &message,
                      const PortalFileHandOff::WaitingNote &show)
{
    QTimer::singleShot(PortalFileHandOff::kNoteAfter, request, [request, note, message, show] {
        if (!note->ended)
            note->close = show(message, [request = QPointer(request)] {
                if (request)
                    request->abandon();
            });
    });
}

} // namespace

PortalFileHandOff::PortalFileHandOff(QDBusConnection bus, Complaint complain, QString stagingFolder,
                                     WaitingNote showWaiting)
    : m_bus(std::move(bus)), m_complain(std::move(complain)), m_showWaiting(std::move(showWaiting)),
      m_attachments(std::move(stagingFolder))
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
    askPortal(call, {{QStringLiteral("attachment_fds"), QVariant::fromValue(attachments)}}, {kMailFailed, kMailWaits},
              [this, readable] { emailThroughProgram(readable); });
}

void PortalFileHandOff::askPortal(const QDBusMessage &call, const QVariantMap &options, const Wording &wording,
                                  std::function<void()> withoutPortal)
{
    auto note = std::make_shared<PendingNote>();
    PortalRequest *request = PortalRequest::send(
        m_bus, call, options, kAnswerTimeLimit,
        [this, note, title = wording.failureTitle,
         withoutPortal = std::move(withoutPortal)](const PortalRequest::Answer &answer) {
            note->end();
            if (PortalRequest::meansNoPortal(answer.error))
                withoutPortal();
            else if (answer.response == PortalRequest::kOtherEnd)
                m_complain({title, answer.problem});
        },
        &m_inFlight);
    if (m_showWaiting)
        showWhileWaiting(request, note, wording.waiting, m_showWaiting);
}

void PortalFileHandOff::emailThroughProgram(const QStringList &paths)
{
    const MailAttachments::Prepared attachments = m_attachments.prepare(paths);
    if (attachments.paths.isEmpty()) {
        m_complain({kMailFailed, attachments.problem});
        return;
    }
    using Program = DesktopWorkspace::DefaultProgram;
    DesktopWorkspace::askForDefaultProgram(
        &m_inFlight, DesktopWorkspace::kMailLinks, [this, attachments](Program program) {
            switch (program) {
            case Program::NotNamed:
                m_complain({kNoMailProgram, QStringLiteral("No mail program is set up on this computer.")});
                break;
            case Program::CannotAsk:
            case Program::Named: startMailProgram(attachments.paths); break;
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
    askPortal(call, {{QStringLiteral("ask"), true}}, {kOpenFailed, kOpenWaits},
              [this, path] { openInDefaultProgram(path); });
}

// The desktop's opener reports only that it started: finding nothing for the file's type it
// ends quietly, with nothing opened. The program the desktop names for the type is asked for
// first, with the same tools (xdg-utils) that then open the file.
void PortalFileHandOff::openInDefaultProgram(const QString &path)
{
    using Program = DesktopWorkspace::DefaultProgram;
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    DesktopWorkspace::askForDefaultProgram(&m_inFlight, type, [this, path](Program program) {
        const bool started = program == Program::Named ? QProcess::startDetached(QStringLiteral("xdg-open"), {path})
                             : program == Program::CannotAsk ? QDesktopServices::openUrl(QUrl::fromLocalFile(path))
                                                             : false;
        if (!started)
            m_complain({kOpenFailed, QStringLiteral("No program on this computer opens this kind of file.")});
    });
}

} // namespace stashwick
