/*
 * Finds the user who owns the other end of a local TCP connection. It reads both addresses of the
 * descriptor, swaps them to describe the peer's own socket, and puts that one question to the
 * kernel over a netlink socket. The reply counts only if its length, type, addresses and state all
 * fit the question; anything else yields no owner, so a caller has to treat an empty result as
 * unknown.
 */
#include "pipeline/webview/LoopbackPeerOwner.h"

#include "platform/FileSystem.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace stashwick {
namespace {

struct Endpoint {
    quint16 port = 0; // in network order, as the kernel's answer has it
    quint32 address[4] = {};
};

// Expects an IPv4 or IPv6 socket: whatever is not AF_INET is read as IPv6. An IPv4 address fills
// only the first of the four words and leaves the others zero, the layout that the request and the
// comparison use.
Endpoint endpointOf(const sockaddr_storage &socket)
{
    Endpoint endpoint;
    if (socket.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&socket);
        endpoint.port = v4->sin_port;
        std::memcpy(endpoint.address, &v4->sin_addr, sizeof v4->sin_addr);
    } else {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&socket);
        endpoint.port = v6->sin6_port;
        std::memcpy(endpoint.address, &v6->sin6_addr, sizeof v6->sin6_addr);
    }
    return endpoint;
}

bool sameAddress(const __be32 (&kernel)[4], const Endpoint &endpoint)
{
    // Compares all 16 bytes, so for IPv4 the three unused words must be zero on both sides.
    return std::memcmp(kernel, endpoint.address, sizeof endpoint.address) == 0;
}

// A socket that has gone (one waiting out its last packets, reported with owner 0) or one that
// only listens is no peer to trust.
bool liveConnection(quint8 state)
{
    // The upper bound also drops the kernel's states numbered past TCP_CLOSING, such as a
    // connection request not yet accepted.
    return state != TCP_TIME_WAIT && state != TCP_LISTEN && state <= TCP_CLOSING;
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
    const Endpoint ours = endpointOf(local);
    const Endpoint theirs = endpointOf(peer);

    const FileDescriptor diagnostics(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!diagnostics.isOpen())
        return std::nullopt;
    // The peer's socket is the one whose own end is our peer's and whose other end is ours.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.body.sdiag_family = quint8(local.ss_family);
    request.body.sdiag_protocol = IPPROTO_TCP;
    // Asks for every state; liveConnection sorts them out afterwards.
    request.body.idiag_states = ~0u;
    // Source and destination are seen from the peer. If our end is port 8080 and the peer's is
    // 40000, the request asks for source 40000 and destination 8080.
    request.body.id.idiag_sport = theirs.port;
    request.body.id.idiag_dport = ours.port;
    std::memcpy(request.body.id.idiag_src, theirs.address, sizeof theirs.address);
    std::memcpy(request.body.id.idiag_dst, ours.address, sizeof ours.address);
    // No cookie from an earlier answer is at hand, so the socket is looked up by its addresses
    // alone.
    request.body.id.idiag_cookie[0] = request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    // The port id stays 0, which addresses the kernel itself.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diagnostics.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr *>(&kernel),
                 sizeof kernel) != ssize_t(sizeof request))
        return std::nullopt;

    // The kernel answers while it takes the request: the answer is there or never comes.
    alignas(nlmsghdr) char answer[1024];
    ssize_t got;
    do
        got = ::recv(diagnostics.get(), answer, sizeof answer, MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    const auto *header = reinterpret_cast<const nlmsghdr *>(answer);
    // The received length is tested first, so that no header field is read from bytes that never
    // arrived. A kernel error arrives as another message type and ends here too.
    if (got < ssize_t(NLMSG_LENGTH(sizeof(inet_diag_msg))) || !NLMSG_OK(header, size_t(got)) ||
        header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return std::nullopt;
    const auto *found = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
    // The owner is used only if the answer names exactly the connection asked about, both ends
    // included.
    if (found->idiag_family != local.ss_family || found->id.idiag_sport != theirs.port ||
        found->id.idiag_dport != ours.port || !sameAddress(found->id.idiag_src, theirs) ||
        !sameAddress(found->id.idiag_dst, ours) || !liveConnection(found->idiag_state))
        return std::nullopt;
    return uid_t(found->idiag_uid);
}

} // namespace stashwick
