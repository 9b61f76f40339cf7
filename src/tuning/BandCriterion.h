#pragma once

// What the band searches judge a circuit by at each point of the loads: the two-element band search
// and the footprint search alike.

#include "model/Ladder.h"
#include "model/Rf.h"
#include "tuning/BandMatch.h"
#include "tuning/MatchSynthesis.h"

#include <algorithm>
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

// A circuit's BandScore gathered point by point: each point's wave at the test port, its frequency's
// states one after the other, each frequency judged by its worst state.
class BandScoreTally {
public:
    void Add(const LadderWave& wave, TComplex load) {
        const CircuitPower power = PowerOf(wave, load);
        const double g2 = std::norm(power.Reflection);
        db_ = std::min(db_, std::isnan(g2) ? -Infinity : LossDb(g2));
        const double delivered = DeliveredShare(wave, load, ReferenceOhms);
        powerDb_ = std::min(powerDb_, std::isnan(delivered) ? -Infinity : -LossDb(delivered));
        efficiency_ = std::min(efficiency_, power.Efficiency);
    }

    // After the last state of a frequency.
    void EndFrequency() {
        score_.WorstDb = std::min(score_.WorstDb, db_);
        score_.MeanDb += db_;
        score_.WorstPowerDb = std::min(score_.WorstPowerDb, powerDb_);
        score_.MeanPowerDb += powerDb_;
        db_ = powerDb_ = Infinity;
    }

    BandScore Score(std::size_t frequencies) const {
        BandScore score = score_;
        score.CircuitLossDb = efficiency_ > 0 ? LossDb(efficiency_) + 0.0 : Infinity;
        score.MeanDb /= static_cast<double>(frequencies);
        score.MeanPowerDb /= static_cast<double>(frequencies);
        return score;
    }

private:
    static constexpr double Infinity = std::numeric_limits<double>::infinity();
    BandScore score_{Infinity, 0, Infinity, 0, 0};
    double efficiency_ = 1;
    double db_ = Infinity, powerDb_ = Infinity; // the current frequency's worst state
};

} // namespace zemra
