/*
 * Computes zlib's CRC-32 over bytes in memory or an open file; the same bytes give the same value
 * either way.
 */
#include "core/ContentChecksum.h"

#include <cerrno>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace stashwick {
namespace {

constexpr std::size_t kReadBuffer = std::size_t(1) << 20;

} // namespace

std::uint32_t contentChecksum(QByteArrayView bytes)
{
    return std::uint32_t(
        ::crc32_z(::crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef *>(bytes.data()), std::size_t(bytes.size())));
}

std::optional<std::uint32_t> contentChecksum(const FileDescriptor &file)
{
    std::vector<unsigned char> buffer(kReadBuffer);
    uLong checksum = ::crc32_z(0, nullptr, 0);
    off_t at = 0;
    for (;;) {
        // pread takes its own offset, so the descriptor's file position neither matters nor moves.
        const ssize_t got = ::pread(file.get(), buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return std::uint32_t(checksum);
        // Feeding the running value back in makes the result independent of where reads split the
        // file.
        checksum = ::crc32_z(checksum, buffer.data(), std::size_t(got));
        at += got;
    }
}

} // namespace stashwick
