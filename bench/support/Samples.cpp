/*
 * Runs contestants in turn, round by round, and reduces their samples to medians and minima.
 * runInterleavedRounds does the running, and both runInterleaved overloads summarise what it
 * returns. pairedRatio needs the unsummarised rounds, because it matches samples by their
 * position.
 */
#include "bench/support/Samples.h"

#include <algorithm>

namespace stashwick::bench {

Summary summarize(std::vector<double> samples)
{
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    // An even count averages the middle two: 1, 2, 3, 4 gives 2.5, while 1, 3, 4 gives 3.
    const double median = samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
    return {median, samples.front(), int(samples.size())};
}

RoundSamples runInterleavedRounds(const std::vector<MultiFigureContestant> &contestants, InterleavedOptions options)
{
    for (int round = 0; round < options.warmups; ++round)
        for (const MultiFigureContestant &contestant : contestants)
            contestant.run();
    // samples[contestant][figure] holds that figure's values over the rounds.
    std::vector<std::vector<std::vector<double>>> samples(contestants.size());
    for (int round = 0; round < options.samples; ++round)
        for (std::size_t step = 0; step < contestants.size(); ++step) {
            // With three contestants, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0. Results are
            // filed under the contestant's own index, so the rotation does not show in them.
            const std::size_t index = (step + std::size_t(round)) % contestants.size();
            const std::vector<double> figures = contestants[index].run();
            // The number of figures is known only once a run returns. Runs must keep returning the
            // same figures, or a figure's positions would no longer match the rounds.
            samples[index].resize(std::max(samples[index].size(), figures.size()));
            for (std::size_t figure = 0; figure < figures.size(); ++figure)
                samples[index][figure].push_back(figures[figure]);
        }
    return samples;
}

std::vector<std::vector<Summary>> runInterleaved(const std::vector<MultiFigureContestant> &contestants,
                                                 InterleavedOptions options)
{
    RoundSamples samples = runInterleavedRounds(contestants, options);
    std::vector<std::vector<Summary>> summaries(contestants.size());
    for (std::size_t index = 0; index < contestants.size(); ++index)
        for (auto &values : samples[index])
            summaries[index].push_back(summarize(std::move(values)));
    return summaries;
}

Summary pairedRatio(const std::vector<double> &ours, const std::vector<double> &peer)
{
    std::vector<double> ratios;
    // Samples beyond the shorter list have no partner and are ignored. Ours 10, 30 against 20, 20
    // gives ratios 0.5 and 1.5, a median of 1.
    for (std::size_t round = 0; round < std::min(ours.size(), peer.size()); ++round)
        if (peer[round] > 0)
            ratios.push_back(ours[round] / peer[round]);
    return summarize(std::move(ratios));
}

std::vector<Summary> runInterleaved(const std::vector<Contestant> &contestants, InterleavedOptions options)
{
    std::vector<MultiFigureContestant> single;
    // The lambda holds its own copy of the run function and wraps its result as a list of one
    // figure.
    for (const Contestant &contestant : contestants)
        single.push_back({contestant.name, [run = contestant.run] { return std::vector<double>{run()}; }});
    std::vector<Summary> summaries;
    // With zero rounds there are no figures, and an empty summary keeps the results in step with
    // the contestants.
    for (const auto &figures : runInterleaved(single, options))
        summaries.push_back(figures.empty() ? Summary{} : figures.front());
    return summaries;
}

} // namespace stashwick::bench
