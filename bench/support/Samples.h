// What every benchmark reports of a figure: the median and the best of its samples, taken
// after a warm-up and interleaved with its peers' so that a slow spell of the machine falls
// on every contestant alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace stashwick::bench {

struct Summary {
    double median = 0;
    double min = 0;
    int samples = 0;
};

Summary summarize(std::vector<double> samples);

// One contestant: its name and one run that returns the figure it measured (a time in
// milliseconds, a size in MiB, ...).
struct Contestant {
    std::string name;
    std::function<double()> run;
};

struct InterleavedOptions {
    int warmups = 1;
    int samples = 5;
};

// Runs every contestant `warmups` times unrecorded, then `samples` rounds in which each runs
// once, the order rotating from round to round. Returns one summary per contestant, in order.
std::vector<Summary> runInterleaved(const std::vector<Contestant> &contestants, InterleavedOptions options = {});

// A contestant whose every run measures several figures at once (a time and a peak memory),
// always the same ones in the same order.
struct MultiFigureContestant {
    std::string name;
    std::function<std::vector<double>()> run;
};

// As above; returns, per contestant, one summary per figure.
std::vector<std::vector<Summary>> runInterleaved(const std::vector<MultiFigureContestant> &contestants,
                                                 InterleavedOptions options = {});

// As above, with every sample kept: [contestant][figure][round], the rounds in order, so
// that figures taken in the same round can be paired.
using RoundSamples = std::vector<std::vector<std::vector<double>>>;
RoundSamples runInterleavedRounds(const std::vector<MultiFigureContestant> &contestants,
                                  InterleavedOptions options = {});

// The median over the rounds of ours / peer, each ratio of two samples of the same round:
// a slow spell of the machine then changes both sides of a ratio, not one side of a median.
// Rounds whose peer sample is 0 have no ratio; with none left the summary has no samples.
Summary pairedRatio(const std::vector<double> &ours, const std::vector<double> &peer);

} // namespace stashwick::bench
