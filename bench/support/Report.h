// One table row per figure, in the form bench/run-all.sh gathers from every benchmark:
//   | benchmark | figure | ours | peer | ours/peer | goal |
// A ratio marked "paired" is the median of the rounds' own ratios.
// Rows start with "| " and everything else a benchmark prints is commentary.
#pragma once

#include "bench/support/Samples.h"

#include <optional>
#include <string>

namespace stashwick::bench {

struct Figure {
    std::string name;
    Summary ours;
    std::string unit; // "ms", "MiB", ...
    std::optional<Summary> peer;
    std::string peerName;
    std::string goal;
    // The median of the per-round ratios (pairedRatio), shown in place of the ratio of the
    // two medians.
    std::optional<Summary> pairedRatio = {};
};

class Report {
public:
    explicit Report(std::string benchmark);
    void row(const Figure &figure) const;

private:
    std::string m_benchmark;
};

} // namespace stashwick::bench
