#include "tuning/BandYield.h"

#include "model/Rf.h"
#include "tuning/TrialStudy.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zemra {

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double Z0 = ReferenceOhms;

// The pair's circuit over the loads, tabulated once so that a trial costs a few multiplications per
// frequency. A trial moves an element by a factor, and every way an element is formed scales its
// own immittance x (an inductor's impedance, a capacitor's admittance) linearly with it: a value
// moves omega L or omega C and leaves the loss slot, a loss from a Q moves with the value, a part's
// immittance is taken factor times. So x = Fixed + factor Moved, and the tables hold both per
// frequency, scaled so that what the wave needs is x itself or its reciprocal.
//
// As in the band search's tables: v and w = Z0 i of a unit wave at the load; a shunt element adds
// Z0 y v to w, a series one z w / Z0 to v; the reflection at the test port is (v - w) / (v + w).
// Results agree with BandCircuit::Evaluate to rounding.
class TrialCircuit {
public:
    TrialCircuit(std::int32_t topology, const std::array<double, 2>& pair,
                 const std::array<double, SlotCount>& values, const BandLoads& loads, const BandElements* elements)
        : n_(loads.Frequencies.size()) {
        BandCircuit circuit(topology, values, elements);
        const TopologyLayout& layout = *circuit.Layout();
        straight_ = MatchedSlots(topology)[0] == layout.First.Value;
        load_.resize(2 * n_);
        for (std::size_t f = 0; f < n_; ++f) {
            load_[2 * f] = 1.0 + loads.Loads[f];
            load_[2 * f + 1] = 1.0 - loads.Loads[f];
        }
        for (std::size_t position = 0; position < 2; ++position) {
            const CircuitElement& element = position == 0 ? layout.First : layout.Second;
            const BandCandidate candidate = circuit.CandidateOf(position, pair[straight_ ? position : 1 - position]);
            Element& e = elements_[position];
            e.Shunt = element.Where == Position::Shunt;
            const bool inductor = element.Kind == ElementKind::Inductor;
            // A shunt inductor and a series capacitor put the reciprocal of their own immittance
            // into the wave; Z0 y and z / Z0 come out of x Z0 or x / Z0.
            e.Reciprocal = inductor == e.Shunt;
            e.Scale = inductor ? 1 / Z0 : Z0;
            e.Terms.resize(2 * n_);
            std::array<double, SlotCount> slots = values;
            slots[static_cast<std::size_t>(CodeOf(element.Value))] = candidate.Value;
            const double loss = values[static_cast<std::size_t>(CodeOf(element.Loss))];
            std::size_t cursor = 0;
            for (std::size_t f = 0; f < n_; ++f) {
                const double frequency = loads.Frequencies[f], omega = TwoPi * frequency;
                TComplex fixed, moved;
                if (candidate.Model == nullptr) {
                    fixed = {loss, 0.0};
                    moved = {0.0, omega * candidate.Value};
                } else {
                    // A loss from a Q grows with the value, a part's immittance with its factor.
                    moved = ElementImmittance(element, slots, *candidate.Model, frequency, omega, cursor);
                }
                e.Terms[2 * f] = fixed * e.Scale;
                e.Terms[2 * f + 1] = moved * e.Scale;
            }
        }
    }

    std::size_t Frequencies() const { return n_; }

    // The factors of a trial (MatchedSlots order) in layout order.
    std::array<double, 2> LayoutOrder(const std::array<double, 2>& factors) const {
        return straight_ ? factors : std::array{factors[1], factors[0]};
    }

    // The wave at the test port at frequency f with the layout's elements moved by `factors`.
    void Wave(std::size_t f, const std::array<double, 2>& factors, double& vr, double& vi, double& wr,
              double& wi) const {
        vr = load_[2 * f].real();
        vi = load_[2 * f].imag();
        wr = load_[2 * f + 1].real();
        wi = load_[2 * f + 1].imag();
        Pass(elements_[1], f, factors[1], vr, vi, wr, wi);
        Pass(elements_[0], f, factors[0], vr, vi, wr, wi);
    }

    // |reflection|^2 at the test port; NaN when the wave has no reflection that is a number.
    double SquaredReflection(std::size_t f, const std::array<double, 2>& factors) const {
        double vr, vi, wr, wi;
        Wave(f, factors, vr, vi, wr, wi);
        const double nr = vr - wr, ni = vi - wi, dr = vr + wr, di = vi + wi;
        return (nr * nr + ni * ni) / (dr * dr + di * di);
    }

    TComplex Reflection(std::size_t f, const std::array<double, 2>& factors) const {
        double vr, vi, wr, wi;
        Wave(f, factors, vr, vi, wr, wi);
        return TComplex(vr - wr, vi - wi) / TComplex(vr + wr, vi + wi);
    }

private:
    struct Element {
        bool Shunt = false;
        bool Reciprocal = false;
        double Scale = 1;
        std::vector<TComplex> Terms; // [2 f]: Fixed, [2 f + 1]: Moved, both times Scale
    };

    static void Pass(const Element& e, std::size_t f, double factor, double& vr, double& vi, double& wr,
                     double& wi) {
        const TComplex fixed = e.Terms[2 * f], moved = e.Terms[2 * f + 1];
        double kr = fixed.real() + factor * moved.real(), ki = fixed.imag() + factor * moved.imag();
        const double limit = ZeroLimit * e.Scale;
        if (std::fabs(kr) <= limit && std::fabs(ki) <= limit)
            return; // the thru in series, nothing as a shunt
        if (e.Reciprocal) {
            const double norm = kr * kr + ki * ki;
            kr /= norm;
            ki = -ki / norm;
        }
        if (e.Shunt) {
            wr += vr * kr - vi * ki;
            wi += vr * ki + vi * kr;
        } else {
            vr += wr * kr - wi * ki;
            vi += wr * ki + wi * kr;
        }
    }

    std::size_t n_ = 0;
    bool straight_ = true;
    std::vector<TComplex> load_; // [2 f]: v, [2 f + 1]: w of the unit wave at the load
    std::array<Element, 2> elements_{};
};

} // namespace

double DefaultTolerance(std::int32_t mode) {
    switch (ModeOf(mode)) {
    case ValueMode::E6:
        return 0.20;
    case ValueMode::E12:
        return 0.10;
    case ValueMode::E24:
        return 0.05;
    case ValueMode::Smooth:
        break;
    }
    return 0.02;
}

std::uint64_t PortableRandom::Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

std::array<double, 2> ElementTolerances(std::int32_t topology, std::int32_t mode, const BandElements* elements,
                                        std::optional<double> chosen) {
    const std::array<ElementSlot, 2> slots = MatchedSlots(topology);
    std::array<double, 2> tolerances{};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto code = static_cast<std::size_t>(CodeOf(slots[i]));
        if (elements != nullptr && elements->Fixed(slots[i]))
            tolerances[i] = 0;
        else if (chosen)
            tolerances[i] = *chosen;
        else if (elements != nullptr && elements->FromLibrary(slots[i]) && elements->LibraryTolerances[code])
            tolerances[i] = *elements->LibraryTolerances[code];
        else
            tolerances[i] = DefaultTolerance(mode);
    }
    return tolerances;
}

void TrialFactors(std::span<const double> tolerances, std::uint64_t seed, std::uint64_t trial,
                  std::span<double> factors) {
    // The trial's stream starts from a hash of the seed and the trial number, far from its
    // neighbours' streams.
    PortableRandom stream(PortableRandom(seed ^ (trial * 0xD1B54A32D192ED03u)).Next());
    for (std::size_t i = 0; i < tolerances.size() && i < factors.size(); ++i) {
        const double u = stream.Uniform();
        factors[i] = 1 + tolerances[i] * (2 * u - 1);
    }
}

std::array<double, 2> TrialFactors(const std::array<double, 2>& tolerances, std::uint64_t seed, std::uint64_t trial) {
    std::array<double, 2> factors{};
    TrialFactors(tolerances, seed, trial, factors);
    return factors;
}

std::array<double, 2> TrialPair(std::array<double, 2> pair, const std::array<double, 2>& tolerances, std::uint64_t seed,
                                std::uint64_t trial) {
    const std::array<double, 2> factors = TrialFactors(tolerances, seed, trial);
    return {pair[0] * factors[0], pair[1] * factors[1]};
}

YieldResult EstimateYield(std::int32_t topology, std::array<double, 2> pair, const std::array<double, SlotCount>& values,
                          const BandLoads& loads, double targetDb, const std::array<double, 2>& tolerances, int trials,
                          std::uint64_t seed, unsigned threads, const BandElements* elements) {
    YieldResult result;
    if (TopologyOf(topology) == nullptr || loads.Frequencies.empty() || trials <= 0)
        return result;
    result.Trials = trials;
    // The trials are judged on |reflection|^2 against the target's; no logarithm is taken per trial.
    const double limit = std::pow(10.0, -targetDb / 10);
    const TrialCircuit circuit(topology, pair, values, loads, elements);

    double worst = 0;
    for (const double a : {1 - tolerances[0], 1 + tolerances[0]})
        for (const double b : {1 - tolerances[1], 1 + tolerances[1]}) {
            const std::array<double, 2> factors = circuit.LayoutOrder({a, b});
            for (std::size_t f = 0; f < circuit.Frequencies(); ++f) {
                const double g2 = circuit.SquaredReflection(f, factors);
                if (!(g2 <= worst))
                    worst = std::isnan(g2) ? Infinity : g2;
            }
        }
    result.WorstCornerDb = LossDb(worst);

    const int passed =
        CountMeetingTrials(circuit, circuit.Frequencies(), trials, limit, threads, std::array<double, 2>{},
                           [&](std::uint64_t k, std::array<double, 2>& trial) {
                               trial = circuit.LayoutOrder(TrialFactors(tolerances, seed, k));
                           });
    result.Yield = static_cast<double>(passed) / trials;
    return result;
}

ToleranceSpread ComputeToleranceSpread(std::int32_t topology, std::array<double, 2> pair,
                                       const std::array<double, SlotCount>& values, const BandLoads& loads,
                                       const std::array<double, 2>& tolerances, int trials, std::uint64_t seed,
                                       int cloudTrials, const BandElements* elements, unsigned threads) {
    ToleranceSpread spread;
    if (TopologyOf(topology) == nullptr)
        return spread;
    const TrialCircuit circuit(topology, pair, values, loads, elements);
    std::vector<std::array<double, 2>> factors(static_cast<std::size_t>(std::max(trials, 0)));
    for (std::size_t k = 0; k < factors.size(); ++k)
        factors[k] = circuit.LayoutOrder(TrialFactors(tolerances, seed, k));
    return SpreadOfTrials(circuit, loads, trials, cloudTrials, threads,
                          [&](std::size_t k) -> const std::array<double, 2>& { return factors[k]; });
}

} // namespace zemra
