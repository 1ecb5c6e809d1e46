#include "web/PublicIpAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace stashwick::PublicIpAddress {
namespace {

struct Range4 {
    std::uint32_t network;
    int prefix;
};

// Unspecified, private, shared (CGNAT), loopback, link-local, benchmarking, multicast, and
// the reserved 240/4 with the broadcast address in it.
constexpr std::array kRefused4 = {
    Range4{0x00000000, 8},  Range4{0x0A000000, 8},  Range4{0x64400000, 10}, Range4{0x7F000000, 8},
    Range4{0xA9FE0000, 16}, Range4{0xAC100000, 12}, Range4{0xC0A80000, 16}, Range4{0xC6120000, 15},
    Range4{0xE0000000, 4},  Range4{0xF0000000, 4},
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

std::uint32_t ipv4At(const std::uint8_t *bytes, int offset)
{
    return std::uint32_t(bytes[offset]) << 24 | std::uint32_t(bytes[offset + 1]) << 16 |
           std::uint32_t(bytes[offset + 2]) << 8 | std::uint32_t(bytes[offset + 3]);
}

// How an IPv6 range is judged: refused outright, or by the IPv4 address it carries (in its
// last four bytes, or in bytes 2 to 5 for 6to4).
enum class Verdict6 { Refused, ByLastIpv4, BySixToFourIpv4 };

struct Range6 {
    std::array<std::uint8_t, 16> network;
    int prefix;
    Verdict6 verdict;
};

constexpr std::array kSpecial6 = {
    Range6{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 96, Verdict6::ByLastIpv4},       // IPv4-mapped
    Range6{{0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}, 96, Verdict6::ByLastIpv4},       // IPv4-translated
    Range6{{0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0}, 96, Verdict6::ByLastIpv4}, // NAT64
    Range6{{0x00, 0x64, 0xFF, 0x9B, 0x00, 0x01}, 48, Verdict6::Refused},                // local-use NAT64
    Range6{{0x20, 0x02}, 16, Verdict6::BySixToFourIpv4},                                // 6to4
    Range6{{0xFC}, 7, Verdict6::Refused},                                               // unique-local
    Range6{{0xFE, 0x80}, 10, Verdict6::Refused},                                        // link-local
    Range6{{0xFE, 0xC0}, 10, Verdict6::Refused},                                        // old site-local
    Range6{{0xFF}, 8, Verdict6::Refused},                                               // multicast
};

bool inRange(const std::uint8_t *bytes, const Range6 &range)
{
    const int whole = range.prefix / 8;
    if (std::memcmp(bytes, range.network.data(), whole) != 0)
        return false;
    const int rest = range.prefix % 8;
    if (rest == 0)
        return true;
    const std::uint8_t mask = std::uint8_t(0xFF << (8 - rest));
    return (bytes[whole] & mask) == range.network[whole];
}

bool allows6(const std::uint8_t *bytes)
{
    static constexpr std::uint8_t kZero[12] = {};
    // ::/96 holds the unspecified address, loopback and the old IPv4-compatible form.
    if (std::memcmp(bytes, kZero, 12) == 0)
        return ipv4At(bytes, 12) > 1 && allows4(ipv4At(bytes, 12));
    for (const Range6 &range : kSpecial6) {
        if (!inRange(bytes, range))
            continue;
        switch (range.verdict) {
        case Verdict6::Refused: return false;
        case Verdict6::ByLastIpv4: return allows4(ipv4At(bytes, 12));
        case Verdict6::BySixToFourIpv4: return allows4(ipv4At(bytes, 2));
        }
    }
    return true;
}

} // namespace

bool allows(const sockaddr *address)
{
    if (!address)
        return false;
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
