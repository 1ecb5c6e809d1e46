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

// Held while this process decides whether it is the running copy.
FileDescriptor lockBeside(const QString &socketPath)
{
    FileDescriptor lock(::open(QFile::encodeName(socketPath + QStringLiteral(".lock")).constData(),
                               O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock.isOpen())
        while (::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
    return lock;
}

} // namespace

QString InstanceChannel::socketPath()
{
    return socketPath(instanceFolder(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), appFolder()));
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

InstanceChannel::InstanceChannel(QString socketPath, QObject *parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::claim()
{
    if (m_server)
        return true;
    if (!makePrivateFolder(QFileInfo(m_socketPath).absolutePath()))
        return true; // runs on, only it cannot be asked to come forward
    const FileDescriptor lock = lockBeside(m_socketPath);
    // No socket options: with them Qt replaces a socket that is in use instead of failing,
    // and the private runtime folder already keeps other users out.
    auto server = std::make_unique<QLocalServer>(this);
    if (!server->listen(m_socketPath)) {
        if (answers(m_socketPath))
            return false;
        QLocalServer::removeServer(m_socketPath);
        // A copy that cannot listen at all still runs; it only cannot be asked to come forward.
        if (!server->listen(m_socketPath))
            return !answers(m_socketPath);
    }
    m_server = server.release();
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
    return true;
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
