/*
 * Reads a volume's free bytes and turns them into a download's limit.
 */
#include "pipeline/FreeSpace.h"

#include "net/LinkVideoError.h"

#include <QStorageInfo>
#include <algorithm>

namespace stashwick::SavePipeline {

std::optional<std::int64_t> freeSpace(const QString &folder)
{
    const QStorageInfo volume(folder);
    // A negative count means Qt could not read it.
    if (!volume.isValid() || !volume.isReady() || volume.bytesAvailable() < 0)
        return std::nullopt;
    return volume.bytesAvailable();
}

std::int64_t downloadByteCap(std::optional<std::int64_t> freeBytes, std::int64_t ceiling)
{
    if (!freeBytes)
        return ceiling;
    // 1,000,000,000 free bytes leave 700,000,000; 320,000,000 leave exactly the smallest budget
    // and pass, one byte less throws.
    const std::int64_t budget = *freeBytes - kStorageReserve;
    if (budget < kSmallestBudget)
        throw LinkVideoError::insufficientStorage();
    return std::min(budget, ceiling);
}

} // namespace stashwick::SavePipeline
