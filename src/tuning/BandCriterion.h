#pragma once

// What the band searches judge a circuit by at each point of the loads: the two-element band search
// and the footprint search alike.

#include "model/Ladder.h"
#include "tuning/BandMatch.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace zemra {

// What a point of the loads costs a circuit, larger being worse, from the wave at the test port of a
// unit incident voltage at the load in units of 50 ohm (a source of EMF V + I): the squared
// reflection, or the available power over the delivered one (1 / DeliveredShare). Its figure in dB
// is LossDb(cost): the return loss, or the delivered power. Not a number is the worst.
class BandCriterion {
public:
    BandCriterion(const BandLoads& loads, BandRank rank) : rank_(rank) {
        if (rank == BandRank::DeliveredPower)
            for (const TComplex load : loads.Loads) {
                const double taken = 1.0 - std::norm(load);
                weights_.push_back(taken > 0 ? 0.25 / taken : std::numeric_limits<double>::infinity());
            }
    }

    double Cost(const LadderWave& wave, std::size_t point) const {
        const double cost = rank_ == BandRank::ReturnLoss ? wave.SquaredReflection(1.0)
                                                          : std::norm(wave.V + wave.I) * weights_[point];
        return std::isnan(cost) ? std::numeric_limits<double>::infinity() : cost;
    }

private:
    BandRank rank_;
    std::vector<double> weights_; // per point: 1 / (4 (1 - |load|^2)), infinite for a load that takes nothing
};

} // namespace zemra
