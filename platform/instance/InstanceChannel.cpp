#include "platform/instance/InstanceChannel.h"

#include "platform/AppFolders.h"
#include "platform/FileSystem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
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

// Whether the folder is one only this user can enter: theirs, and closed to everyone else.
bool isPrivate(const struct stat &folder)
{
    return S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid() && (folder.st_mode & 077) == 0;
}

// Connects to the socket only when its folder is the user's alone: a folder someone else
// made could hold their socket, which would be handed the request. The folder is checked
// as opened and the socket reached through that very folder, so that a path swapped
// between the two leads nowhere else.
bool connectPrivately(QLocalSocket &socket, const QString &socketPath)
{
    if (socketPath.isEmpty())
        return false;
    const QFileInfo socketInfo(socketPath);
    const FileDescriptor folder(
        ::open(QFile::encodeName(socketInfo.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status;
    if (!folder.isOpen() || ::fstat(folder.get(), &status) != 0 || !isPrivate(status))
        return false;
    socket.connectToServer(QStringLiteral("/proc/self/fd/%1/").arg(folder.get()) + socketInfo.fileName());
    return socket.waitForConnected(InstanceChannel::kRequestTimeLimitMs);
}

// Whether a copy listens on the socket and accepts a connection.
bool answers(const QString &socketPath)
{
    QLocalSocket probe;
    const bool connected = connectPrivately(probe, socketPath);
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

// Two starts take turns through the first; the running copy holds the second while it runs.
QString turnLockPath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral(".instance-starting.lock"));
}

QString runningLockPath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral(".instance-running.lock"));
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

// The runtime folder Qt names: $XDG_RUNTIME_DIR, else its own stand-in in the temporary
// folder, each only once it has found the folder the user's and closed to others. Empty when
// neither is: any other folder in a shared place could be one that someone else made first.
QString runtimeFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir::isAbsolutePath(runtime) ? runtime : QString();
}

} // namespace

QString InstanceChannel::socketPath()
{
    const QString runtime = runtimeFolder();
    if (runtime.isEmpty())
        return {};
    const QString data = appFolder();
    return socketPath(instanceFolder(runtime, data.isEmpty() ? data : QDir(data).absolutePath()));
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
    const FileDescriptor turn = openLockFile(turnLockPath(m_dataFolder));
    FileDescriptor running = openLockFile(runningLockPath(m_dataFolder));
    if (!turn.isOpen() || !running.isOpen() || !lock(turn, LOCK_EX))
        return !answers(m_socketPath); // no lock to be had: only the socket can tell
    // A copy whose lock file was removed from under it still answers on its socket: a start
    // never runs beside it, nor takes its socket.
    if (!lock(running, LOCK_EX | LOCK_NB) || answers(m_socketPath))
        return false;
    m_running = std::move(running);
    keepRunningLock();
    listen();
    return true;
}

void InstanceChannel::keepRunningLock()
{
    m_dataFolderWatch = new QFileSystemWatcher({m_dataFolder}, this);
    connect(m_dataFolderWatch, &QFileSystemWatcher::directoryChanged, this, &InstanceChannel::relockIfRemoved);
}

void InstanceChannel::relockIfRemoved()
{
    const QString path = runningLockPath(m_dataFolder);
    struct stat held;
    struct stat current;
    if (::fstat(m_running.get(), &held) == 0 && ::lstat(QFile::encodeName(path).constData(), &current) == 0 &&
        held.st_dev == current.st_dev && held.st_ino == current.st_ino)
        return;
    FileDescriptor running = openLockFile(path);
    if (running.isOpen() && lock(running, LOCK_EX | LOCK_NB))
        m_running = std::move(running);
}

void InstanceChannel::listen()
{
    // A copy that cannot listen still runs; it only cannot be asked to come forward, and
    // other starts and the share command say so when they find it out of reach.
    if (m_socketPath.isEmpty()) {
        qWarning("stashwick: there is no runtime folder only you can use, so other starts and stashwick-share "
                 "can't reach this copy. Set XDG_RUNTIME_DIR to a folder of yours that no one else can open.");
        return;
    }
    const QString folder = QFileInfo(m_socketPath).absolutePath();
    if (!makePrivateFolder(folder)) {
        qWarning("stashwick: %s isn't a folder only you can use, so other starts and stashwick-share can't reach "
                 "this copy.",
                 qUtf8Printable(folder));
        return;
    }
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
    if (!connectPrivately(socket, socketPath))
        return false;
    const bool withToken = request == Request::Activate && isAcceptableActivationToken(activationToken);
    socket.write(encode({request, withToken ? activationToken : QString()}));
    const bool written = socket.waitForBytesWritten(kRequestTimeLimitMs);
    socket.disconnectFromServer();
    return written;
}

InstanceChannel::Delivery InstanceChannel::deliver(const QString &socketPath, const QString &dataFolder,
                                                   Request request, const QString &activationToken)
{
    if (send(socketPath, request, activationToken))
        return Delivery::Delivered;
    // A copy that has claimed the data folder listens, if it can, before the next start has
    // its turn: one that holds its lock by then is out of this process's reach.
    const FileDescriptor turn = openLockFile(turnLockPath(dataFolder));
    const FileDescriptor running = openLockFile(runningLockPath(dataFolder));
    if (!turn.isOpen() || !running.isOpen() || !lock(turn, LOCK_EX) || lock(running, LOCK_EX | LOCK_NB))
        return Delivery::NoCopyRuns;
    return send(socketPath, request, activationToken) ? Delivery::Delivered : Delivery::Unreachable;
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
