#pragma once

// What the tolerance studies of a pair and of a footprint share, whatever circuit they tabulate: a
// circuit gives SquaredReflection(point, trial) and Reflection(point, trial) for a trial's factors.

#include "model/Rf.h"
#include "tuning/BandYield.h"
#include "tuning/SearchSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <thread>
#include <vector>

namespace zemra {

// Half the cores unless asked otherwise: the spread and the yield follow every step of a slider drag,
// and with every core busy the window's thread, the apply and the curves wait for one and fall
// behind the hand.
inline unsigned TrialThreads(unsigned requested) {
    return requested > 0 ? requested : std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u);
}

// How many of trials 0 .. trials - 1 keep |reflection|^2 at or below limit at every point (NaN
// fails). fill(k, trial) puts trial k's factors into a Trial each thread owns. The point that failed
// the last trial is tried first: neighbouring trials tend to fail at the same one. Only the order
// changes, never the decision.
template <class Trial, class Circuit, class Fill>
int CountMeetingTrials(const Circuit& circuit, std::size_t points, int trials, double limit, unsigned threads,
                       const Trial& blank, Fill fill) {
    threads = std::min(TrialThreads(threads), static_cast<unsigned>(std::max(trials, 1)));
    std::atomic<int> passed{0};
    RunOnThreads(threads, [&](unsigned index) {
        std::vector<std::size_t> order(points);
        std::iota(order.begin(), order.end(), std::size_t{0});
        Trial trial = blank;
        int count = 0;
        for (int k = static_cast<int>(index); k < trials; k += static_cast<int>(threads)) {
            fill(static_cast<std::uint64_t>(k), trial);
            bool meets = true;
            for (std::size_t i = 0; i < points && meets; ++i)
                if (!(circuit.SquaredReflection(order[i], trial) <= limit)) {
                    std::swap(order[i], order[0]);
                    meets = false;
                }
            count += meets ? 1 : 0;
        }
        passed += count;
    });
    return passed.load();
}

// The spread of trials 0 .. trials - 1 over the loads' frequencies: at each frequency the extremes
// of the trials' return loss, each trial on the state it matches worst there (a reflection that is
// not a number counts as a perfect match, as its return loss in dB did), and the first cloudTrials
// trials' reflections on that state. trialOf(k) gives trial k's factors. The extremes are found on
// |reflection|^2 and only they are turned into dB. Each thread takes its own run of frequencies, so
// the result does not depend on the threads.
template <class Circuit, class TrialOf>
ToleranceSpread SpreadOfTrials(const Circuit& circuit, const BandLoads& loads, int trials, int cloudTrials,
                               unsigned threads, TrialOf trialOf) {
    constexpr double Infinity = std::numeric_limits<double>::infinity();
    ToleranceSpread spread;
    const std::size_t states = std::max<std::size_t>(loads.States, 1);
    const std::size_t n = loads.Frequencies.size() / states;
    trials = std::max(trials, 0);
    const auto worst = [&](std::size_t f, const auto& trial, std::size_t& point) {
        double largest = -Infinity;
        for (std::size_t p = f * states; p < (f + 1) * states; ++p) {
            double g2 = circuit.SquaredReflection(p, trial);
            if (std::isnan(g2))
                g2 = 0;
            if (g2 > largest) {
                largest = g2;
                point = p;
            }
        }
        return largest;
    };
    spread.MinDb.resize(n);
    spread.MaxDb.resize(n);
    const std::size_t clouds = static_cast<std::size_t>(std::clamp(cloudTrials, 0, trials));
    spread.Cloud.resize(clouds * n);
    threads = static_cast<unsigned>(
        std::clamp<std::size_t>(TrialThreads(threads), 1, std::max<std::size_t>(n / 256, 1)));
    RunOnThreads(threads, [&](unsigned index) {
        const std::size_t from = n * index / threads, to = n * (index + 1) / threads;
        for (std::size_t f = from; f < to; ++f) {
            double largest = -Infinity, smallest = Infinity;
            std::size_t point = 0;
            for (std::size_t k = 0; k < static_cast<std::size_t>(trials); ++k) {
                const double g2 = worst(f, trialOf(k), point);
                largest = std::max(largest, g2);
                smallest = std::min(smallest, g2);
            }
            spread.MinDb[f] = trials > 0 ? LossDb(largest) : Infinity;
            spread.MaxDb[f] = trials > 0 ? LossDb(smallest) : -Infinity;
            for (std::size_t k = 0; k < clouds; ++k) {
                worst(f, trialOf(k), point);
                spread.Cloud[k * n + f] = circuit.Reflection(point, trialOf(k));
            }
        }
    });
    return spread;
}

} // namespace zemra
