// Which user's process holds the other end of a TCP connection on this machine. The kernel
// answers for the one socket asked about, by its addresses and ports, through its socket
// diagnostics: no listing of every socket to read and search.
#pragma once

#include <optional>
#include <sys/types.h>

namespace stashwick {

// The owner of the peer of the connected socket `descriptor`, or nothing when the peer is
// not a live socket of this machine or the kernel cannot be asked.
std::optional<uid_t> loopbackPeerOwner(int descriptor);

} // namespace stashwick
