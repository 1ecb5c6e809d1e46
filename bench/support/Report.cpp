/*
 * Prints a figure as one table row on standard output, working out the ratio to the peer from what
 * the figure carries.
 */
#include "bench/support/Report.h"

#include <cmath>
#include <cstdio>

namespace stashwick::bench {
namespace {

// Three significant digits for small figures (a real-time factor of 0.35), one decimal for
// the rest.
std::string number(double value)
{
    // 0.3512 becomes 0.351 and 123.456 becomes 123.5; zero takes the one-decimal form, 0.0.
    char text[32];
    std::snprintf(text, sizeof text, std::abs(value) >= 100 || value == 0 ? "%.1f" : "%.3g", value);
    return text;
}

std::string formatted(const Summary &summary, const std::string &unit)
{
    return number(summary.median) + " " + unit + " (min " + number(summary.min) +
           ", n=" + std::to_string(summary.samples) + ")";
}

} // namespace

Report::Report(std::string benchmark) : m_benchmark(std::move(benchmark)) {}

void Report::row(const Figure &figure) const
{
    std::string peer = "-";
    std::string ratio = "-";
    if (figure.peer) {
        peer = figure.peerName + ": " + formatted(*figure.peer, figure.unit);
        // The paired ratio wins when it has samples; otherwise the medians are divided, so 30
        // against 40 gives 0.75. With no samples and a peer median of 0 the column keeps its dash.
        if (figure.pairedRatio && figure.pairedRatio->samples > 0) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f paired", figure.pairedRatio->median);
            ratio = text;
        } else if (figure.peer->median > 0) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", figure.ours.median / figure.peer->median);
            ratio = text;
        }
    }
    std::printf("| %s | %s | %s | %s | %s | %s |\n", m_benchmark.c_str(), figure.name.c_str(),
                formatted(figure.ours, figure.unit).c_str(), peer.c_str(), ratio.c_str(),
                figure.goal.empty() ? "-" : figure.goal.c_str());
    // Output to a pipe is buffered in blocks, so flushing here keeps finished rows from being lost
    // if a later measurement ends the program.
    std::fflush(stdout);
}

} // namespace stashwick::bench
