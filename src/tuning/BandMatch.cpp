#include "BandMatch.h"

#include "ElementScales.h"
#include "MatchSynthesis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace zemra {

namespace {

constexpr double TwoPi = 6.283185307179586;
constexpr double Infinity = std::numeric_limits<double>::infinity();

double SmallestSearchValue(ElementKind kind) {
    return kind == ElementKind::Inductor ? SmallestSearchInductance : SmallestSearchCapacitance;
}

double LargestSearchValue(ElementKind kind) {
    return kind == ElementKind::Inductor ? LargestSearchInductance : LargestSearchCapacitance;
}

unsigned ThreadCount(unsigned requested) {
    if (requested > 0)
        return requested;
    return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

// Runs work(thread index) on `count` threads, the calling one among them.
template <class Work> void RunOnThreads(unsigned count, Work work) {
    std::vector<std::thread> helpers;
    helpers.reserve(count - 1);
    for (unsigned t = 1; t < count; ++t)
        helpers.emplace_back([&work, t] { work(t); });
    work(0u);
    for (std::thread& helper : helpers)
        helper.join();
}

double ReturnLossDb(double squaredReflection) {
    return squaredReflection > 0 ? -10 * std::log10(squaredReflection) : Infinity;
}

// Whether the layout's first element is the one MatchedSlots names first.
bool FirstIsMatchedFirst(std::int32_t topology, const TopologyLayout& layout) {
    return MatchedSlots(topology)[0] == layout.First.Value;
}

// The largest squared reflection over the loads, by the circuit evaluation; infinite when one is not
// a number.
double WorstSquaredReflection(const TopologyLayout& layout, std::array<double, SlotCount>& trial,
                              const BandLoads& loads) {
    double worst = 0;
    for (std::size_t f = 0; f < loads.Frequencies.size(); ++f) {
        const double g2 =
            std::norm(EvaluateCircuit(layout, trial, TwoPi * loads.Frequencies[f], loads.Loads[f]).Reflection);
        if (!(g2 <= worst))
            worst = std::isnan(g2) ? Infinity : g2;
    }
    return worst;
}

// What the exhaustive search keeps of a pair; indices are into the candidate lists of the layout's
// first and second element.
struct Candidate {
    double Worst = Infinity; // largest squared reflection
    double Mean = -Infinity; // mean return loss, dB
    int First = -1;
    int Second = -1;
    std::array<int, 2> Order{-1, -1}; // the indices in MatchedSlots order, for ties
};

bool Better(const Candidate& x, const Candidate& y) {
    if (x.First < 0)
        return false;
    if (y.First < 0)
        return true;
    if (x.Worst != y.Worst)
        return x.Worst < y.Worst;
    if (x.Mean != y.Mean)
        return x.Mean > y.Mean;
    return x.Order < y.Order;
}

// The tables of the exhaustive search: frequency-major, so that one frequency of many pairs lies
// together. With v and w = Z0 i the voltage and scaled current of a unit wave at the load, carried
// through the second element (`State`), the first element adds `Step` times v to w (shunt) or times
// w to v (series), as EvaluateCircuit does.
struct SearchTables {
    std::size_t Frequencies = 0;
    std::vector<double> FirstValues, SecondValues;
    std::vector<TComplex> StateV, StateW; // [f * SecondValues.size() + b]
    std::vector<TComplex> Step;           // [f * FirstValues.size() + a]
    bool FirstShunt = false;
};

SearchTables BuildTables(const TopologyLayout& layout, const BandLoads& loads,
                         const std::array<double, SlotCount>& values, std::int32_t mode) {
    SearchTables t;
    t.Frequencies = loads.Frequencies.size();
    t.FirstValues = CandidateValues(layout.First.Kind, mode);
    t.SecondValues = CandidateValues(layout.Second.Kind, mode);
    t.FirstShunt = layout.First.Where == Position::Shunt;
    const std::size_t na = t.FirstValues.size(), nb = t.SecondValues.size();
    t.StateV.resize(t.Frequencies * nb);
    t.StateW.resize(t.Frequencies * nb);
    t.Step.resize(t.Frequencies * na);
    const TComplex thru{ThruAdmittance, 0.0};
    for (std::size_t f = 0; f < t.Frequencies; ++f) {
        const double omega = TwoPi * loads.Frequencies[f];
        const TComplex load = loads.Loads[f];
        for (std::size_t b = 0; b < nb; ++b) {
            TComplex v = 1.0 + load, w = 1.0 - load;
            const TComplex y = ElementAdmittance(layout.Second, t.SecondValues[b], values, omega);
            if (layout.Second.Where == Position::Shunt)
                w += v * (ReferenceOhms * y);
            else if (y != thru)
                v += w / (ReferenceOhms * y);
            t.StateV[f * nb + b] = v;
            t.StateW[f * nb + b] = w;
        }
        for (std::size_t a = 0; a < na; ++a) {
            const TComplex y = ElementAdmittance(layout.First, t.FirstValues[a], values, omega);
            TComplex step;
            if (t.FirstShunt)
                step = ReferenceOhms * y;
            else if (y != thru)
                step = 1.0 / (ReferenceOhms * y);
            t.Step[f * na + a] = step;
        }
    }
    return t;
}

inline double SquaredReflection(const SearchTables& t, std::size_t f, std::size_t a, std::size_t b) {
    const std::size_t nb = t.SecondValues.size();
    TComplex v = t.StateV[f * nb + b], w = t.StateW[f * nb + b];
    const TComplex k = t.Step[f * t.FirstValues.size() + a];
    if (t.FirstShunt)
        w += v * k;
    else
        v += w * k;
    const double g2 = std::norm(v - w) / std::norm(v + w);
    return std::isnan(g2) ? Infinity : g2;
}

// The pair's worst squared reflection, or nothing once one frequency shows it worse than `bound`.
// The frequency that dropped a pair is tried first for the next: neighbouring pairs tend to fail at
// the same frequency. Only the order changes, never which pairs survive.
bool WithinBound(const SearchTables& t, std::size_t a, std::size_t b, double bound, std::vector<std::size_t>& order,
                 double& worst) {
    worst = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const double g2 = SquaredReflection(t, order[k], a, b);
        if (g2 > bound) {
            if (k > 0)
                std::swap(order[k], order[0]);
            return false;
        }
        worst = std::max(worst, g2);
    }
    return true;
}

double MeanReturnLoss(const SearchTables& t, std::size_t a, std::size_t b) {
    double sum = 0;
    for (std::size_t f = 0; f < t.Frequencies; ++f)
        sum += ReturnLossDb(SquaredReflection(t, f, a, b));
    return sum / static_cast<double>(t.Frequencies);
}

class SharedBound {
public:
    explicit SharedBound(double start) : value_(start) {}
    double Get() const { return value_.load(std::memory_order_relaxed); }
    void Lower(double x) {
        double current = value_.load(std::memory_order_relaxed);
        while (x < current && !value_.compare_exchange_weak(current, x, std::memory_order_relaxed)) {
        }
    }

private:
    std::atomic<double> value_;
};

Candidate SearchGrid(const SearchTables& t, bool firstIsMatchedFirst, unsigned threads) {
    const std::size_t na = t.FirstValues.size(), nb = t.SecondValues.size();
    const auto consider = [&](std::size_t a, std::size_t b, double worst, Candidate& best) {
        if (worst > best.Worst)
            return;
        Candidate c;
        c.Worst = worst;
        c.First = static_cast<int>(a);
        c.Second = static_cast<int>(b);
        c.Order = firstIsMatchedFirst ? std::array{c.First, c.Second} : std::array{c.Second, c.First};
        if (worst == best.Worst)
            c.Mean = MeanReturnLoss(t, a, b);
        if (Better(c, best)) {
            if (c.Mean == -Infinity)
                c.Mean = MeanReturnLoss(t, a, b);
            best = c;
        }
    };

    // A coarse pass gives the fine one a bound to drop pairs by; it is not a result of its own.
    std::vector<std::size_t> order(t.Frequencies);
    for (std::size_t f = 0; f < order.size(); ++f)
        order[f] = f;
    Candidate coarse;
    const std::size_t strideA = std::max<std::size_t>(1, na / 24), strideB = std::max<std::size_t>(1, nb / 24);
    for (std::size_t a = 0; a < na; a += strideA)
        for (std::size_t b = 0; b < nb; b += strideB) {
            double worst = 0;
            if (WithinBound(t, a, b, coarse.Worst, order, worst))
                consider(a, b, worst, coarse);
        }

    SharedBound bound(coarse.Worst);
    std::atomic<std::size_t> nextRow{0};
    std::vector<Candidate> bests(threads);
    RunOnThreads(threads, [&](unsigned index) {
        std::vector<std::size_t> localOrder = order;
        Candidate& best = bests[index];
        for (std::size_t a = nextRow.fetch_add(1); a < na; a = nextRow.fetch_add(1)) {
            for (std::size_t b = 0; b < nb; ++b) {
                double worst = 0;
                if (!WithinBound(t, a, b, std::min(bound.Get(), best.Worst), localOrder, worst))
                    continue;
                consider(a, b, worst, best);
                bound.Lower(best.Worst);
            }
        }
    });
    Candidate best;
    for (const Candidate& c : bests)
        if (Better(c, best))
            best = c;
    return best;
}

// A compass search on the logarithms of the present values, accepting strict improvements of the
// worst squared reflection only: the result is never worse than the start.
std::array<double, 2> ContinuousOptimum(const TopologyLayout& layout, std::array<double, 2> start,
                                        const std::array<double, SlotCount>& values, const BandLoads& loads,
                                        double& worst) {
    std::array<double, SlotCount> trial = values;
    const std::array<const CircuitElement*, 2> elements{&layout.First, &layout.Second};
    const auto evaluate = [&](const std::array<double, 2>& pair) {
        trial[CodeOf(layout.First.Value)] = pair[0];
        trial[CodeOf(layout.Second.Value)] = pair[1];
        return WorstSquaredReflection(layout, trial, loads);
    };
    std::array<double, 2> x = start;
    worst = evaluate(x);
    const std::array<std::array<double, 2>, 8> directions{
        {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}}};
    for (double step = 0.05; step > 1e-7;) {
        bool moved = false;
        for (const auto& d : directions) {
            std::array<double, 2> y = x;
            bool changed = false;
            for (std::size_t i = 0; i < 2; ++i) {
                if (d[i] == 0 || !(x[i] > 0))
                    continue;
                const ElementKind kind = elements[i]->Kind;
                y[i] = std::clamp(x[i] * std::exp(d[i] * step), SmallestSearchValue(kind), LargestSearchValue(kind));
                changed = changed || y[i] != x[i];
            }
            if (!changed)
                continue;
            const double g = evaluate(y);
            if (g < worst) {
                worst = g;
                x = y;
                moved = true;
                break;
            }
        }
        if (!moved)
            step *= 0.5;
    }
    return x;
}

} // namespace

BandLoads LoadsInBands(const DutData& dut, std::span<const FrequencyBand> bands) {
    BandLoads loads;
    for (std::size_t i = 0; i < dut.Frequencies.size() && i < dut.S.S11.size(); ++i) {
        const double f = dut.Frequencies[i];
        if (std::any_of(bands.begin(), bands.end(),
                        [f](const FrequencyBand& band) { return f >= band.Low && f <= band.High; })) {
            loads.Frequencies.push_back(f);
            loads.Loads.push_back(dut.S.S11[i]);
        }
    }
    return loads;
}

std::vector<double> CandidateValues(ElementKind kind, std::int32_t mode) {
    const double largest = LargestSearchValue(kind);
    std::vector<double> candidates{0.0};
    for (double v = SnapToScale(SmallestSearchValue(kind), mode, 0); v <= largest; v = SnapToScale(v, mode, 1))
        candidates.push_back(v);
    return candidates;
}

TComplex ElementAdmittance(const CircuitElement& element, double value, const std::array<double, SlotCount>& values,
                           double omega) {
    std::array<double, SlotCount> slots = values;
    slots[CodeOf(element.Value)] = value;
    return PositionalAdmittance(element, slots, omega);
}

BandScore ScoreBandPair(std::int32_t topology, std::array<double, 2> pair, const std::array<double, SlotCount>& values,
                        const BandLoads& loads) {
    const TopologyLayout* layout = TopologyOf(topology);
    if (layout == nullptr || loads.Frequencies.empty())
        return {};
    std::array<double, SlotCount> trial = values;
    const std::array<ElementSlot, 2> slots = MatchedSlots(topology);
    trial[CodeOf(slots[0])] = pair[0];
    trial[CodeOf(slots[1])] = pair[1];
    BandScore score{Infinity, 0, 0};
    double efficiency = 1;
    for (std::size_t f = 0; f < loads.Frequencies.size(); ++f) {
        const CircuitPower power = EvaluateCircuit(*layout, trial, TwoPi * loads.Frequencies[f], loads.Loads[f]);
        const double g2 = std::norm(power.Reflection);
        const double db = std::isnan(g2) ? -Infinity : ReturnLossDb(g2);
        score.WorstDb = std::min(score.WorstDb, db);
        score.MeanDb += db;
        efficiency = std::min(efficiency, power.Efficiency);
    }
    score.CircuitLossDb = efficiency > 0 ? -10 * std::log10(efficiency) + 0.0 : Infinity;
    score.MeanDb /= static_cast<double>(loads.Frequencies.size());
    return score;
}

BandMatch OptimiseBand(std::int32_t topology, const BandLoads& loads, const std::array<double, SlotCount>& values,
                       std::int32_t mode, unsigned threads) {
    BandMatch match;
    match.Topology = topology;
    const TopologyLayout* layout = TopologyOf(topology);
    if (layout == nullptr || loads.Frequencies.empty())
        return match;
    const SearchTables tables = BuildTables(*layout, loads, values, mode);
    const bool straight = FirstIsMatchedFirst(topology, *layout);
    const Candidate best = SearchGrid(tables, straight, ThreadCount(threads));
    if (best.First < 0)
        return match;
    match.Found = true;
    const std::array<double, 2> layoutPair{tables.FirstValues[static_cast<std::size_t>(best.First)],
                                           tables.SecondValues[static_cast<std::size_t>(best.Second)]};
    match.Snapped = straight ? layoutPair : std::array{layoutPair[1], layoutPair[0]};
    match.SnappedScore = ScoreBandPair(topology, match.Snapped, values, loads);

    double worst = Infinity;
    std::array<double, 2> continuous = ContinuousOptimum(*layout, layoutPair, values, loads, worst);
    // The search cannot bring an absent element in by small steps: it also starts from the best pair
    // with that element present at a coarse choice of values.
    if (layoutPair[0] == 0 || layoutPair[1] == 0) {
        std::array<double, SlotCount> trial = values;
        std::array<double, 2> start{};
        double startWorst = Infinity;
        const auto coarse = [](const std::vector<double>& candidates, double current) {
            std::vector<double> picks;
            if (current != 0)
                return std::vector<double>{current};
            for (std::size_t i = 1; i < candidates.size(); i += std::max<std::size_t>(1, candidates.size() / 16))
                picks.push_back(candidates[i]);
            return picks;
        };
        for (const double a : coarse(tables.FirstValues, layoutPair[0]))
            for (const double b : coarse(tables.SecondValues, layoutPair[1])) {
                trial[CodeOf(layout->First.Value)] = a;
                trial[CodeOf(layout->Second.Value)] = b;
                if (const double g = WorstSquaredReflection(*layout, trial, loads); g < startWorst) {
                    startWorst = g;
                    start = {a, b};
                }
            }
        double presentWorst = Infinity;
        const std::array<double, 2> present = ContinuousOptimum(*layout, start, values, loads, presentWorst);
        if (presentWorst < worst) {
            worst = presentWorst;
            continuous = present;
        }
    }
    match.Continuous = straight ? continuous : std::array{continuous[1], continuous[0]};
    match.ContinuousWorstDb = ReturnLossDb(worst);
    return match;
}

std::vector<BandMatch> OptimiseAllTopologies(const BandLoads& loads, const std::array<double, SlotCount>& values,
                                             std::int32_t mode, unsigned threads) {
    std::vector<BandMatch> matches;
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology)
        matches.push_back(OptimiseBand(topology, loads, values, mode, threads));
    return matches;
}

bool BetterBandMatch(const BandMatch& x, const BandMatch& y) {
    if (!x.Found || !y.Found)
        return x.Found && !y.Found;
    if (x.SnappedScore.WorstDb != y.SnappedScore.WorstDb)
        return x.SnappedScore.WorstDb > y.SnappedScore.WorstDb;
    return x.SnappedScore.MeanDb > y.SnappedScore.MeanDb;
}

} // namespace zemra
