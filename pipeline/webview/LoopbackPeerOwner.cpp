#include "pipeline/webview/LoopbackPeerOwner.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace stashwick {
namespace {

// A machine with tens of thousands of sockets lists a few megabytes.
constexpr qint64 kListingCap = 32 * 1024 * 1024;

// An address and port as the kernel's listing writes them: each 32-bit word of the address in
// the machine's byte order as eight hexadecimal digits, a colon, the port as four.
QByteArray listed(const sockaddr_storage &address)
{
    QByteArray text;
    const auto words = [&text](const void *bytes, int count) {
        for (int i = 0; i < count; ++i) {
            quint32 word;
            std::memcpy(&word, static_cast<const char *>(bytes) + 4 * i, 4);
            text += QByteArray::number(word, 16).toUpper().rightJustified(8, '0');
        }
    };
    quint16 port = 0;
    if (address.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        words(&v4->sin_addr, 1);
        port = ntohs(v4->sin_port);
    } else {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        words(&v6->sin6_addr, 4);
        port = ntohs(v6->sin6_port);
    }
    return text + ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
}

QByteArray readListing(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    QByteArray text;
    // The kernel makes the listing as it is read: it has no size to ask for.
    while (text.size() < kListingCap) {
        const QByteArray chunk = file.read(std::min<qint64>(64 * 1024, kListingCap - text.size()));
        if (chunk.isEmpty())
            break;
        text += chunk;
    }
    return text;
}

} // namespace

std::optional<uid_t> loopbackPeerOwner(int descriptor)
{
    sockaddr_storage local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr *>(&local), &localLength) != 0 ||
        ::getpeername(descriptor, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0 ||
        (local.ss_family != AF_INET && local.ss_family != AF_INET6) || peer.ss_family != local.ss_family)
        return std::nullopt;
    const QByteArray peerText = listed(peer);
    const QByteArray localText = listed(local);
    // Fields: slot, local address, remote address, state, queues, timer, retransmits, uid, ...
    const QByteArray listing = readListing(local.ss_family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
    for (const QByteArray &line : listing.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 7 && fields[1] == peerText && fields[2] == localText) {
            bool ok = false;
            const uint owner = fields[7].toUInt(&ok);
            if (ok)
                return uid_t(owner);
        }
    }
    return std::nullopt;
}

} // namespace stashwick
