#include "platform/instance/InstanceChannel.h"

#include "platform/AppFolders.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/instance/PrivateSocket.h"
#include "platform/instance/RequestListener.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStandardPaths>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stashwick {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate");
const QByteArray kTakeSharedLinks = QByteArrayLiteral("share");
const QByteArray kTaken = QByteArrayLiteral("ok\n");
// The most of the running lock file read: a socket's path fits a sockaddr_un.
constexpr qsizetype kMaxLockNoteBytes = 4096;

// Whether a copy listens on the socket and accepts a connection.
bool answers(const QString &socketPath)
{
    return connectPrivately(socketPath, InstanceChannel::kRequestTimeLimitMs).isOpen();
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

// How a request went: taken and answered; no one listens at the socket (or it cannot be
// reached privately); or someone listens but takes no request, or answers none, in time.
enum class Exchange { Answered, NoListener, Silent };

Exchange exchange(const QString &socketPath, const QByteArray &request)
{
    bool busy = false;
    const FileDescriptor socket = connectPrivately(socketPath, InstanceChannel::kRequestTimeLimitMs, &busy);
    if (!socket.isOpen())
        return busy ? Exchange::Silent : Exchange::NoListener;
    if (!sendWithin(socket, request, InstanceChannel::kRequestTimeLimitMs))
        return Exchange::Silent;
    const auto answer = receiveLine(socket, kTaken.size(), InstanceChannel::kAnswerTimeLimitMs);
    return answer == kTaken ? Exchange::Answered : Exchange::Silent;
}

// What an exchange with someone listening at the socket tells of the copy.
InstanceChannel::Delivery heard(Exchange exchange)
{
    return exchange == Exchange::Answered ? InstanceChannel::Delivery::Delivered : InstanceChannel::Delivery::NoAnswer;
}

// Where the copy holding the running lock file listens, as it wrote there.
QString whereItListens(const FileDescriptor &lockFile)
{
    QByteArray note(kMaxLockNoteBytes, Qt::Uninitialized);
    const ssize_t read = ::pread(lockFile.get(), note.data(), note.size(), 0);
    return read > 0 ? QFile::decodeName(note.first(read)) : QString();
}

FileDescriptor openLockFile(const QString &path)
{
    return FileDescriptor(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
}

// Takes the turn that starts and senders take, unless whoever has it keeps it past the limit.
LockWait takeTurn(const FileDescriptor &turn, std::chrono::milliseconds timeLimit)
{
    return turn.isOpen() ? lockExclusively(turn, {.timeLimit = timeLimit}) : LockWait::Failed;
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

bool InstanceChannel::claim(std::chrono::milliseconds turnTimeLimit)
{
    if (m_running.isOpen())
        return true;
    QDir().mkpath(m_dataFolder);
    const FileDescriptor turn = openLockFile(turnLockPath(m_dataFolder));
    FileDescriptor running = openLockFile(runningLockPath(m_dataFolder));
    const LockWait turnTaken = running.isOpen() ? takeTurn(turn, turnTimeLimit) : LockWait::Failed;
    // Another start keeps the turn past the limit: stopped or hung in its start, it is a copy
    // all the same, and this one never runs beside it.
    if (turnTaken == LockWait::TimedOut)
        return false;
    if (turnTaken == LockWait::Failed)
        return !answers(m_socketPath); // no lock to be had: only the socket can tell
    // A copy whose lock file was removed from under it still answers on its socket: a start
    // never runs beside it, nor takes its socket.
    if (!lockFile(running, LOCK_EX | LOCK_NB) || answers(m_socketPath))
        return false;
    m_running = std::move(running);
    keepRunningLock();
    listen();
    sayWhereItListens();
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
    if (running.isOpen() && lockFile(running, LOCK_EX | LOCK_NB)) {
        m_running = std::move(running);
        sayWhereItListens();
    }
}

void InstanceChannel::sayWhereItListens()
{
    // A note that cannot be written leaves the file empty: the copy is then told out of reach.
    const QByteArray where = m_listener ? QFile::encodeName(m_socketPath) : QByteArray();
    if (::ftruncate(m_running.get(), 0) != 0 || where.isEmpty())
        return;
    if (::pwrite(m_running.get(), where.constData(), where.size(), 0) != where.size())
        qWarning("stashwick: couldn't note in the data folder where this copy listens.");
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
    const QFileInfo socket(m_socketPath);
    FileDescriptor folder = makePrivateFolder(socket.absolutePath());
    if (!folder.isOpen()) {
        qWarning("stashwick: %s isn't a folder only you can use, so other starts and stashwick-share can't reach "
                 "this copy.",
                 qUtf8Printable(socket.absolutePath()));
        return;
    }
    const QByteArray name = QFile::encodeName(socket.fileName());
    // No copy but this one serves the data folder: a socket there is a killed copy's.
    ::unlinkat(folder.get(), name.constData(), 0);
    // No socket options: the private folder already keeps other users out.
    auto listener = std::make_unique<RequestListener>(std::move(folder), name, kMaxRequestBytes, kRequestTimeLimitMs,
                                                      kTaken, m_scheduler);
    if (!listener->isListening())
        return;
    m_listener = std::move(listener);
    connect(m_listener.get(), &RequestListener::lineArrived, this, &InstanceChannel::take);
}

void InstanceChannel::take(const QByteArray &line)
{
    if (const auto message = decode(line))
        emit requested(message->request, message->activationToken);
}

bool InstanceChannel::send(const QString &socketPath, Request request, const QString &activationToken)
{
    const bool withToken = request == Request::Activate && isAcceptableActivationToken(activationToken);
    return exchange(socketPath, encode({request, withToken ? activationToken : QString()})) == Exchange::Answered;
}

InstanceChannel::Delivery InstanceChannel::deliver(const QString &socketPath, const QString &dataFolder,
                                                   Request request, const QString &activationToken,
                                                   std::chrono::milliseconds turnTimeLimit)
{
    const bool withToken = request == Request::Activate && isAcceptableActivationToken(activationToken);
    const QByteArray line = encode({request, withToken ? activationToken : QString()});
    if (const Exchange first = exchange(socketPath, line); first != Exchange::NoListener)
        return heard(first);
    // A copy that has claimed the data folder listens, if it can, before the next start has
    // its turn: one that holds its lock by then says where it listens.
    const FileDescriptor turn = openLockFile(turnLockPath(dataFolder));
    const FileDescriptor running = openLockFile(runningLockPath(dataFolder));
    const LockWait turnTaken = running.isOpen() ? takeTurn(turn, turnTimeLimit) : LockWait::Failed;
    // A copy keeps the turn past the limit: stopped or hung in its start, it answers nothing.
    if (turnTaken == LockWait::TimedOut)
        return Delivery::NoAnswer;
    if (turnTaken == LockWait::Failed || lockFile(running, LOCK_EX | LOCK_NB))
        return Delivery::NoCopyRuns;
    if (socketPath.isEmpty() || whereItListens(running) != socketPath)
        return Delivery::Unreachable;
    const Exchange second = exchange(socketPath, line);
    if (second != Exchange::NoListener)
        return heard(second);
    // It listens no more where it said: its socket was removed, or another file put there.
    return QFileInfo::exists(socketPath) ? Delivery::Unreachable : Delivery::SocketGone;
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
