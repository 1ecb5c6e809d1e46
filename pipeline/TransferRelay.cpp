/*
 * Turns one byte count into a progress fraction, then passes the count on.
 */
#include "pipeline/TransferRelay.h"

#include "pipeline/EstimatedProgress.h"

#include <algorithm>
#include <mutex>

namespace stashwick::SavePipeline {

void relayTransfer(std::int64_t received, std::optional<std::int64_t> expected, EstimatedProgress &progress,
                   const TransferCallback &transfer)
{
    if (expected) {
        // 30 of 120 bytes gives 0.25. An announced total of 0 is divided as 1, and surplus bytes
        // stay at 1.0.
        const double fraction = std::min(double(received) / double(std::max<std::int64_t>(*expected, 1)), 1.0);
        std::lock_guard guard(progress.lock());
        progress.advance(fraction);
    }
    if (transfer)
        transfer(received, expected);
}

} // namespace stashwick::SavePipeline
