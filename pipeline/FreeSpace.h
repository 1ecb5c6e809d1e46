// The free space of the volume that holds the staging folder, and the byte budget a
// download gets from it.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace stashwick::SavePipeline {

constexpr std::int64_t kStorageReserve = 300'000'000; // kept free on the volume
constexpr std::int64_t kSmallestBudget = 20'000'000;  // below this a download is refused
constexpr std::int64_t kLargestDownload = 2'000'000'000;

// The bytes available to us on the folder's volume; none when they cannot be read.
std::optional<std::int64_t> freeSpace(const QString &folder);

// The byte cap of a download given the volume's free bytes: the free bytes less the
// reserve, at most `ceiling` (also when the free bytes are unknown). Throws
// LinkVideoError::insufficientStorage when that leaves less than kSmallestBudget.
std::int64_t downloadByteCap(std::optional<std::int64_t> freeBytes, std::int64_t ceiling = kLargestDownload);

} // namespace stashwick::SavePipeline
