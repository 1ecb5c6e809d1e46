#include "platform/instance/PrivateSocket.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace stashwick {

namespace {

// Starts and share commands arriving at once wait here until the copy takes them.
constexpr int kBacklog = 50;

// Whether the folder is one only this user can enter: theirs, and closed to everyone else.
bool isPrivate(const struct stat &folder)
{
    return S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid() && (folder.st_mode & 077) == 0;
}

// The address of `name` in the opened folder, reached through the folder itself.
std::optional<sockaddr_un> addressIn(const FileDescriptor &folder, const QByteArray &name)
{
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(folder.get()) + '/' + name;
    sockaddr_un address{};
    if (name.isEmpty() || path.size() >= qsizetype(sizeof address.sun_path))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), path.size());
    return address;
}

// Lets the blocking calls on the socket wait no longer than the deadline: connect for room in
// a full backlog, send for room in the other end's buffer. False once it has passed.
bool waitNoLongerThan(const FileDescriptor &socket, const QDeadlineTimer &deadline)
{
    const qint64 remaining = deadline.remainingTime();
    if (remaining <= 0)
        return false; // a limit of 0 would let them wait for ever
    const timeval limit{remaining / 1000, (remaining % 1000) * 1000};
    return ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

} // namespace

FileDescriptor makePrivateFolder(const QString &folder)
{
    QDir().mkpath(folder);
    FileDescriptor opened(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!opened.isOpen() || ::fstat(opened.get(), &status) != 0 || status.st_uid != ::geteuid() ||
        ((status.st_mode & 077) != 0 && ::fchmod(opened.get(), 0700) != 0))
        return {};
    return opened;
}

FileDescriptor listenIn(const FileDescriptor &folder, const QByteArray &name)
{
    const std::optional<sockaddr_un> address = addressIn(folder, name);
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!address || !socket.isOpen() ||
        ::bind(socket.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0 ||
        ::listen(socket.get(), kBacklog) != 0)
        return {};
    return socket;
}

FileDescriptor connectPrivately(const QString &socketPath, int timeLimitMs, bool *busy)
{
    if (busy)
        *busy = false;
    if (socketPath.isEmpty())
        return {};
    const QDeadlineTimer deadline(timeLimitMs);
    const QFileInfo socketInfo(socketPath);
    const FileDescriptor folder(
        ::open(QFile::encodeName(socketInfo.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status;
    if (!folder.isOpen() || ::fstat(folder.get(), &status) != 0 || !isPrivate(status))
        return {};
    const std::optional<sockaddr_un> address = addressIn(folder, QFile::encodeName(socketInfo.fileName()));
    // Blocking, so that a full backlog is waited out in the kernel rather than polled for: a
    // socket that is not yet connected always looks writable.
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!address || !socket.isOpen())
        return {};
    while (waitNoLongerThan(socket, deadline)) {
        if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address) == 0)
            return socket;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        if (errno != EINTR)
            return {};
    }
    // A listener is there, but it made no room within the limit.
    if (busy)
        *busy = true;
    return {};
}

bool sendWithin(const FileDescriptor &socket, QByteArrayView bytes, int timeLimitMs)
{
    const QDeadlineTimer deadline(timeLimitMs);
    while (!bytes.isEmpty()) {
        if (!waitNoLongerThan(socket, deadline))
            return false;
        const ssize_t sent = ::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno != EINTR)
            return false;
        if (sent > 0)
            bytes = bytes.sliced(sent);
    }
    return true;
}

std::optional<QByteArray> receiveLine(const FileDescriptor &socket, qsizetype maxBytes, int timeLimitMs)
{
    const QDeadlineTimer deadline(timeLimitMs);
    QByteArray line(maxBytes, Qt::Uninitialized);
    qsizetype received = 0;
    while (received < maxBytes) {
        pollfd readable{socket.get(), POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(std::max<qint64>(deadline.remainingTime(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        const ssize_t got = ::recv(socket.get(), line.data() + received, maxBytes - received, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (got <= 0)
            return std::nullopt;
        received += got;
        if (const qsizetype end = QByteArrayView(line).first(received).indexOf('\n'); end >= 0)
            return line.first(end + 1);
    }
    return std::nullopt;
}

} // namespace stashwick
