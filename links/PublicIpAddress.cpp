/*
 * Decides whether a numeric IP address may be contacted, by refusing the listed ranges and letting
 * through what is left. Text is parsed into a socket address and takes the same path as one from
 * the network layer: the address family picks the IPv4 table or the IPv6 prefix tests. Three IPv6
 * forms that carry an IPv4 address are handed on to the IPv4 table. Null, unparsable text and
 * other families are refused.
 */
#include "links/PublicIpAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace stashwick::PublicIpAddress {
namespace {

struct Range4 {
    // In host byte order, with the bits below the prefix zero; otherwise the masked comparison in
    // allows4 could not match.
    std::uint32_t network;
    int prefix;
};

// Unspecified, private, shared (CGNAT), loopback, link-local, multicast, broadcast.
constexpr std::array kRefused4 = {
    Range4{0x00000000, 8},  Range4{0x0A000000, 8},  Range4{0x64400000, 10}, Range4{0x7F000000, 8},
    Range4{0xA9FE0000, 16}, Range4{0xAC100000, 12}, Range4{0xC0A80000, 16}, Range4{0xE0000000, 4},
    Range4{0xFFFFFFFF, 32},
};

bool allows4(std::uint32_t address)
{
    for (const Range4 &range : kRefused4) {
        const std::uint32_t mask = range.prefix == 0 ? 0 : ~std::uint32_t(0) << (32 - range.prefix);
        if ((address & mask) == range.network)
            return false;
    }
    return true;
}

std::uint32_t embedded4(const std::uint8_t *bytes)
{
    return std::uint32_t(bytes[12]) << 24 | std::uint32_t(bytes[13]) << 16 | std::uint32_t(bytes[14]) << 8 |
           std::uint32_t(bytes[15]);
}

bool startsWith(const std::uint8_t *bytes, std::initializer_list<std::uint8_t> prefix)
{
    return std::memcmp(bytes, prefix.begin(), prefix.size()) == 0;
}

bool allows6(const std::uint8_t *bytes)
{
    static constexpr std::uint8_t kZero[12] = {};
    // ::/96 holds the unspecified address, loopback and the old IPv4-compatible form.
    if (std::memcmp(bytes, kZero, 12) == 0)
        return embedded4(bytes) > 1 && allows4(embedded4(bytes));
    if (startsWith(bytes, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}) ||
        startsWith(bytes, {0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0}))
        return allows4(embedded4(bytes));
    if ((bytes[0] & 0xFE) == 0xFC) // unique-local fc00::/7
        return false;
    if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) // link-local fe80::/10
        return false;
    if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0xC0) // old site-local fec0::/10
        return false;
    if (bytes[0] == 0xFF) // multicast
        return false;
    return true;
}

} // namespace

bool allows(const sockaddr *address)
{
    if (!address)
        return false;
    // The family decides the cast, so the caller's storage must hold the full structure of that
    // family.
    if (address->sa_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(address);
        return allows4(ntohl(v4->sin_addr.s_addr));
    }
    if (address->sa_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(address);
        return allows6(v6->sin6_addr.s6_addr);
    }
    return false;
}

bool allowsText(const QString &address)
{
    const QByteArray text = address.toLatin1();
    sockaddr_in v4{};
    // inet_pton takes only four decimal parts here, so shorthand such as "127.1" fails both parses
    // and is refused, as is a host name.
    if (inet_pton(AF_INET, text.constData(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        return allows(reinterpret_cast<const sockaddr *>(&v4));
    }
    sockaddr_in6 v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        return allows(reinterpret_cast<const sockaddr *>(&v6));
    }
    return false;
}

} // namespace stashwick::PublicIpAddress
