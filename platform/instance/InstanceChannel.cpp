#include "platform/instance/InstanceChannel.h"

#include "platform/AppFolders.h"
#include "platform/FileSystem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stashwick {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate");
const QByteArray kTakeSharedLinks = QByteArrayLiteral("share");

// Whether a copy listens on the socket and accepts a connection.
bool answers(const QString &socketPath)
{
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    const bool connected = probe.waitForConnected(InstanceChannel::kRequestTimeLimitMs);
    probe.abort();
    return connected;
}

// Makes the folder (and its parents) when missing and keeps it the user's alone.
bool makePrivateFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    QDir().mkpath(folder);
    struct stat status;
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           ((status.st_mode & 077) == 0 || ::chmod(path.constData(), 0700) == 0);
}

FileDescriptor openLockFile(const QString &path)
{
    return FileDescriptor(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
}

bool lock(const FileDescriptor &file, int how)
{
    int result;
    while ((result = ::flock(file.get(), how)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

// The runtime folder Qt names, when it is a usable absolute path; the temporary folder
// otherwise (Qt gives an empty one when its fallback is someone else's).
QString runtimeFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir::isAbsolutePath(runtime) ? runtime : QDir::tempPath();
}

} // namespace

QString InstanceChannel::socketPath()
{
    const QString data = appFolder();
    return socketPath(instanceFolder(runtimeFolder(), data.isEmpty() ? data : QDir(data).absolutePath()));
}

QString InstanceChannel::socketPath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("stashwick.socket"));
}

QString InstanceChannel::instanceFolder(const QString &runtimeFolder, const QString &dataFolder)
{
    const QByteArray name =
        QCryptographicHash::hash(QFile::encodeName(QDir::cleanPath(dataFolder)), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return QDir(runtimeFolder).filePath(QStringLiteral("stashwick-") + QString::fromLatin1(name));
}

InstanceChannel::InstanceChannel(QString socketPath, QString dataFolder, QObject *parent)
    : QObject(parent), m_socketPath(std::move(socketPath)), m_dataFolder(std::move(dataFolder))
{
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::claim()
{
    if (m_running.isOpen())
        return true;
    QDir().mkpath(m_dataFolder);
    const QDir data(m_dataFolder);
    const FileDescriptor turn = openLockFile(data.filePath(QStringLiteral(".instance-starting.lock")));
    FileDescriptor running = openLockFile(data.filePath(QStringLiteral(".instance-running.lock")));
    if (!turn.isOpen() || !running.isOpen() || !lock(turn, LOCK_EX))
        return !answers(m_socketPath); // no lock to be had: only the socket can tell
    if (!lock(running, LOCK_EX | LOCK_NB))
        return false;
    m_running = std::move(running);
    listen();
    return true;
}

void InstanceChannel::listen()
{
    // A copy that cannot listen still runs; it only cannot be asked to come forward.
    if (!makePrivateFolder(QFileInfo(m_socketPath).absolutePath()))
        return;
    // No copy but this one serves the data folder: a socket there is a killed copy's.
    QLocalServer::removeServer(m_socketPath);
    // No socket options: the private folder already keeps other users out.
    auto server = std::make_unique<QLocalServer>(this);
    if (!server->listen(m_socketPath))
        return;
    m_server = server.release();
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

void InstanceChannel::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        QTimer::singleShot(kRequestTimeLimitMs, socket, [socket] { socket->abort(); });
        readRequest(socket);
    }
}

void InstanceChannel::readRequest(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= kMaxRequestBytes)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxRequestBytes + 1);
    socket->abort();
    if (const auto message = decode(line))
        emit requested(message->request, message->activationToken);
}

bool InstanceChannel::send(const QString &socketPath, Request request, const QString &activationToken)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kRequestTimeLimitMs))
        return false;
    const bool withToken = request == Request::Activate && isAcceptableActivationToken(activationToken);
    socket.write(encode({request, withToken ? activationToken : QString()}));
    const bool written = socket.waitForBytesWritten(kRequestTimeLimitMs);
    socket.disconnectFromServer();
    return written;
}

QString InstanceChannel::launcherActivationToken()
{
    for (const char *variable : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const QString token = qEnvironmentVariable(variable);
        if (!token.isEmpty())
            return isAcceptableActivationToken(token) ? token : QString();
    }
    return {};
}

bool InstanceChannel::isAcceptableActivationToken(const QString &token)
{
    return !token.isEmpty() && token.size() <= kMaxActivationTokenBytes &&
           std::all_of(token.cbegin(), token.cend(), [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x7f; });
}

QByteArray InstanceChannel::encode(const Message &message)
{
    QByteArray line = message.request == Request::Activate ? kActivate : kTakeSharedLinks;
    if (!message.activationToken.isEmpty())
        line += ' ' + message.activationToken.toLatin1();
    return line + '\n';
}

std::optional<InstanceChannel::Message> InstanceChannel::decode(const QByteArray &line)
{
    if (!line.endsWith('\n'))
        return std::nullopt;
    const QByteArray words = line.chopped(1);
    if (words == kTakeSharedLinks)
        return Message{Request::TakeSharedLinks, {}};
    if (words == kActivate)
        return Message{Request::Activate, {}};
    if (!words.startsWith(kActivate + ' '))
        return std::nullopt;
    const QString token = QString::fromLatin1(words.sliced(kActivate.size() + 1));
    if (!isAcceptableActivationToken(token))
        return std::nullopt;
    return Message{Request::Activate, token};
}

} // namespace stashwick
