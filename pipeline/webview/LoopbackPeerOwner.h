// Which user's process holds the other end of a TCP connection on this machine. The kernel
// lists every TCP socket with its owner in /proc/net/tcp and /proc/net/tcp6; the peer's socket
// is the one whose local address is our peer address and whose remote address is ours.
#pragma once

#include <optional>
#include <sys/types.h>

namespace stashwick {

// The owner of the peer of the connected socket `descriptor`, or nothing when the peer is
// not a socket of this machine that the kernel lists.
std::optional<uid_t> loopbackPeerOwner(int descriptor);

} // namespace stashwick
