#include "bench/support/Samples.h"

#include <algorithm>

namespace stashwick::bench {

Summary summarize(std::vector<double> samples)
{
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    const double median =
        samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
    return {median, samples.front(), int(samples.size())};
}

std::vector<Summary> runInterleaved(const std::vector<Contestant> &contestants, InterleavedOptions options)
{
    for (int round = 0; round < options.warmups; ++round)
        for (const Contestant &contestant : contestants)
            contestant.run();
    std::vector<std::vector<double>> samples(contestants.size());
    for (int round = 0; round < options.samples; ++round)
        for (std::size_t step = 0; step < contestants.size(); ++step) {
            const std::size_t index = (step + std::size_t(round)) % contestants.size();
            samples[index].push_back(contestants[index].run());
        }
    std::vector<Summary> summaries;
    for (auto &values : samples)
        summaries.push_back(summarize(std::move(values)));
    return summaries;
}

} // namespace stashwick::bench
