// The byte-count relay of a download: the counts advance the save's progress estimate and
// reach whoever shows the transfer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace stashwick {
class EstimatedProgress;
}

namespace stashwick::SavePipeline {

// Bytes received so far and the expected total when the server announced one.
using TransferCallback = std::function<void(std::int64_t received, std::optional<std::int64_t> expected)>;

// Advances the estimate with received ÷ max(expected, 1), at most 1, when the total is
// known, then hands the counts on to `transfer` unchanged, outside the estimate's lock.
void relayTransfer(std::int64_t received, std::optional<std::int64_t> expected, EstimatedProgress &progress,
                   const TransferCallback &transfer);

} // namespace stashwick::SavePipeline
