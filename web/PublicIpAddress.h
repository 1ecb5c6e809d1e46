// The connect-time half of the public-address policy: a host name that passed the name
// test may still resolve to a private machine, so every socket's address is judged too.
#pragma once

#include <QString>

struct sockaddr;

namespace stashwick::PublicIpAddress {

// False for loopback, private, link-local, shared (CGNAT), benchmarking, reserved,
// unique-local, local-use NAT64, multicast and unspecified addresses, for IPv6 addresses
// that carry such an IPv4 address (mapped, translated, NAT64, 6to4), and for other families.
bool allows(const sockaddr *address);

// The same judgement for an address written as text ("10.0.0.1", "::ffff:127.0.0.1");
// text that is no IP address is refused.
bool allowsText(const QString &address);

} // namespace stashwick::PublicIpAddress
