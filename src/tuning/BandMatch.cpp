#include "tuning/BandMatch.h"

#include "model/ElementScales.h"
#include "touchstone/PartFiles.h"
#include "tuning/BandYield.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace zemra {

namespace {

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

// Whether the layout's first element is the one MatchedSlots names first.
bool FirstIsMatchedFirst(std::int32_t topology, const TopologyLayout& layout) {
    return MatchedSlots(topology)[0] == layout.First.Value;
}

// The pair in the other of the two orders (layout order and MatchedSlots order).
std::array<double, 2> Reordered(const std::array<double, 2>& pair, bool straight) {
    return straight ? pair : std::array{pair[1], pair[0]};
}

// The largest squared reflection over the loads of the pair (layout order); infinite when one is not
// a number.
double WorstSquaredReflection(BandCircuit& circuit, bool straight, const std::array<double, 2>& layoutPair,
                              const BandLoads& loads) {
    circuit.Bind(Reordered(layoutPair, straight));
    double worst = 0;
    for (std::size_t f = 0; f < loads.Frequencies.size(); ++f) {
        const double g2 = std::norm(circuit.Evaluate(loads.Frequencies[f], loads.Loads[f]).Reflection);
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
// together. With the sections normalised to 50 ohm, `State` holds the wave of a unit incident
// voltage at the load carried through the second element, and `Step` what the first element adds
// to it (LadderWave::StepOf): V times it to the current through a shunt, the current times it to V
// through a series position.
struct SearchTables {
    std::size_t Frequencies = 0; // points, States of them per frequency
    std::size_t States = 1;
    std::vector<double> FirstValues, SecondValues;
    std::vector<LadderWave> State; // [f * SecondValues.size() + b]
    std::vector<TComplex> Step;    // [f * FirstValues.size() + a]
    bool FirstShunt = false;
};

SearchTables BuildTables(BandCircuit& circuit, const BandLoads& loads, std::int32_t mode) {
    const TopologyLayout& layout = *circuit.Layout();
    SearchTables t;
    t.Frequencies = loads.Frequencies.size();
    t.States = loads.States;
    const double low = loads.Frequencies.front(), high = loads.Frequencies.back();
    const std::vector<BandCandidate> first = circuit.Candidates(0, mode, low, high);
    const std::vector<BandCandidate> second = circuit.Candidates(1, mode, low, high);
    for (const BandCandidate& c : first)
        t.FirstValues.push_back(c.Value);
    for (const BandCandidate& c : second)
        t.SecondValues.push_back(c.Value);
    t.FirstShunt = layout.First.Where == Position::Shunt;
    const std::size_t na = first.size(), nb = second.size();
    t.State.resize(t.Frequencies * nb);
    t.Step.resize(t.Frequencies * na);
    for (std::size_t f = 0; f < t.Frequencies; ++f) {
        const double frequency = loads.Frequencies[f];
        for (std::size_t b = 0; b < nb; ++b) {
            LadderWave wave = LadderWave::AtLoad(loads.Loads[f], 1.0);
            wave.Through(Normalised(circuit.Section(1, second[b], frequency), ReferenceOhms));
            t.State[f * nb + b] = wave;
        }
        for (std::size_t a = 0; a < na; ++a)
            t.Step[f * na + a] =
                LadderWave::StepOf(Normalised(circuit.Section(0, first[a], frequency), ReferenceOhms));
    }
    return t;
}

inline double SquaredReflection(const SearchTables& t, std::size_t f, std::size_t a, std::size_t b) {
    LadderWave wave = t.State[f * t.SecondValues.size() + b];
    const TComplex k = t.Step[f * t.FirstValues.size() + a];
    if (t.FirstShunt)
        wave.ThroughShunt(k);
    else
        wave.ThroughSeries(k);
    const double g2 = wave.SquaredReflection(1.0);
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

// The mean over the frequencies of the worst state's return loss.
double MeanReturnLoss(const SearchTables& t, std::size_t a, std::size_t b) {
    double sum = 0;
    for (std::size_t f = 0; f < t.Frequencies; f += t.States) {
        double worst = 0;
        for (std::size_t s = f; s < f + t.States; ++s)
            worst = std::max(worst, SquaredReflection(t, s, a, b));
        sum += LossDb(worst);
    }
    return sum / static_cast<double>(t.Frequencies / t.States);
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

// A compass search on the logarithms of the present values (layout order), accepting strict
// improvements of the worst squared reflection only: the result is never worse than the start. A
// part file or a library's part stays as it is.
std::array<double, 2> ContinuousOptimum(BandCircuit& circuit, bool straight, std::array<double, 2> start,
                                        const BandLoads& loads, double& worst) {
    const TopologyLayout& layout = *circuit.Layout();
    const std::array<const CircuitElement*, 2> elements = layout.Elements();
    std::array<double, 2> x = start;
    worst = WorstSquaredReflection(circuit, straight, x, loads);
    const std::array<std::array<double, 2>, 8> directions{
        {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}}};
    for (double step = 0.05; step > 1e-7;) {
        bool moved = false;
        for (const auto& d : directions) {
            std::array<double, 2> y = x;
            bool changed = false;
            for (std::size_t i = 0; i < 2; ++i) {
                if (d[i] == 0 || !(x[i] > 0) || circuit.Fixed(i) || circuit.FromLibrary(i))
                    continue;
                const ElementKind kind = elements[i]->Kind;
                y[i] = std::clamp(x[i] * std::exp(d[i] * step), SmallestSearchValue(kind), LargestSearchValue(kind));
                changed = changed || y[i] != x[i];
            }
            if (!changed)
                continue;
            const double g = WorstSquaredReflection(circuit, straight, y, loads);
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

std::string BandElements::CoverageProblem(std::int32_t topology, const std::vector<double>& frequencies) const {
    return Models.CoverageProblem(topology, frequencies);
}

std::vector<std::string> BandElements::PartsLeftOut(std::int32_t topology,
                                                    const std::vector<double>& frequencies) const {
    std::vector<std::string> names;
    const TopologyLayout* layout = TopologyOf(topology);
    if (layout == nullptr || frequencies.empty())
        return names;
    const auto [low, high] = std::minmax_element(frequencies.begin(), frequencies.end());
    for (const CircuitElement* element : layout->Elements())
        for (const BandPart& part : LibraryParts[static_cast<std::size_t>(CodeOf(element->Value))])
            if (!part.Model.Part->Covers(*low) || !part.Model.Part->Covers(*high))
                names.push_back(part.Model.Part->FileName());
    return names;
}

std::shared_ptr<const BandElements> ResolveBandElements(const PortParts& parts, const PortModel& model) {
    if (parts.Empty())
        return nullptr;
    auto elements = std::make_shared<BandElements>();
    // A library slot's model is what the slot is without its library (its absent element); the parts
    // come as candidates.
    PortParts withoutLibraries = parts;
    for (const ElementSlot slot : ValueSlots) {
        const SlotParts& stored = parts[slot];
        if (!stored.Part.empty() || stored.Library.empty())
            continue;
        withoutLibraries[slot].Library.clear();
        const auto code = static_cast<std::size_t>(CodeOf(slot));
        const ElementKind kind = KindOf(slot) == SlotKind::Inductance ? ElementKind::Inductor : ElementKind::Capacitor;
        elements->Libraries[code] = CachedPartLibrary(stored.Library, kind, stored.FixtureKind());
        if (elements->Libraries[code]->Parts().empty())
            throw TouchstoneReadError(0, "the part library holds no part of its kind", stored.Library);
        for (const LibraryPart& part : elements->Libraries[code]->Parts()) {
            std::vector<BandPart>& list = elements->LibraryParts[code];
            // Of parts with the same value, the slot can only hold the one the value picks: the first.
            if (list.empty() || list.back().Value != part.Value) {
                BandPart candidate{part.Value, {}};
                candidate.Model.Part = part.Part;
                list.push_back(std::move(candidate));
            }
        }
        elements->LibraryTolerances[code] = elements->Libraries[code]->Tolerance();
    }
    elements->Models = ResolveElementModels(withoutLibraries, model);
    return elements;
}

double ShownBandValue(const BandElements* elements, ElementSlot slot, double value) {
    if (elements == nullptr || !elements->Fixed(slot))
        return value;
    const PartData& part = *elements->Models[slot].Part;
    return EquivalentValue(part, KindOf(slot) == SlotKind::Inductance ? ElementKind::Inductor : ElementKind::Capacitor,
                           PartValueFrequency(part));
}

std::array<double, 2> PortBandPair(const PortModel& model, const BandElements* elements) {
    if (!IsTopology(model.Circuit))
        return {};
    const std::array<ElementSlot, 2> matched = MatchedSlots(model.Circuit);
    std::array<double, 2> pair{};
    for (std::size_t i = 0; i < 2; ++i) {
        const ElementSlot slot = matched[i];
        pair[i] = EffectiveValue(model, slot);
        if (elements != nullptr && elements->FromLibrary(slot))
            pair[i] = model.Base(slot) == 0
                          ? 0.0
                          : elements->Libraries[static_cast<std::size_t>(CodeOf(slot))]
                                ->Pick(model.Base(slot), model.Track(slot))
                                ->Value;
    }
    return pair;
}

BandCircuit::BandCircuit(std::int32_t topology, const std::array<double, SlotCount>& values,
                         const BandElements* elements)
    : layout_(TopologyOf(topology)), elements_(elements), slots_(values) {
    if (layout_ != nullptr)
        straight_ = FirstIsMatchedFirst(topology, *layout_);
}

bool BandCircuit::Fixed(std::size_t position) const {
    return elements_ != nullptr && elements_->Fixed(position == 0 ? layout_->First.Value : layout_->Second.Value);
}

bool BandCircuit::FromLibrary(std::size_t position) const {
    return elements_ != nullptr &&
           elements_->FromLibrary(position == 0 ? layout_->First.Value : layout_->Second.Value);
}

BandCandidate BandCircuit::CandidateOf(std::size_t position, double value) const {
    const ElementSlot slot = position == 0 ? layout_->First.Value : layout_->Second.Value;
    if (elements_ == nullptr)
        return {value, nullptr, 1};
    const ElementModel& model = elements_->Models[slot];
    const auto code = static_cast<std::size_t>(CodeOf(slot));
    if (model.Part)
        return {value, &model, 1};
    if (elements_->FromLibrary(slot) && value != 0) {
        const double picked = elements_->Libraries[code]->Pick(value, 0)->Value;
        const std::vector<BandPart>& parts = elements_->LibraryParts[code];
        const auto found = std::lower_bound(parts.begin(), parts.end(), picked,
                                            [](const BandPart& p, double v) { return p.Value < v; });
        return {found->Value, &found->Model, 1};
    }
    return {value, model.Nominal() ? nullptr : &model, 1};
}

std::vector<BandCandidate> BandCircuit::Candidates(std::size_t position, std::int32_t mode, double low,
                                                   double high) const {
    const CircuitElement& element = position == 0 ? layout_->First : layout_->Second;
    const auto code = static_cast<std::size_t>(CodeOf(element.Value));
    if (Fixed(position))
        return {CandidateOf(position, slots_[code])};
    std::vector<BandCandidate> candidates;
    if (FromLibrary(position)) {
        candidates.push_back(CandidateOf(position, 0));
        for (const BandPart& part : elements_->LibraryParts[code])
            if (part.Model.Part->Covers(low) && part.Model.Part->Covers(high))
                candidates.push_back({part.Value, &part.Model, 1});
        return candidates;
    }
    for (const double value : CandidateValues(element.Kind, mode))
        candidates.push_back(CandidateOf(position, value));
    return candidates;
}

TComplex BandCircuit::OwnImmittance(std::size_t position, const BandCandidate& candidate, double frequency) {
    const CircuitElement& element = position == 0 ? layout_->First : layout_->Second;
    const double omega = TwoPi * frequency;
    slots_[static_cast<std::size_t>(CodeOf(element.Value))] = candidate.Value;
    if (candidate.Model == nullptr)
        return zemra::OwnImmittance(candidate.Value, slots_[static_cast<std::size_t>(CodeOf(element.Loss))],
                                    omega);
    TComplex own = ElementImmittance(element, slots_, *candidate.Model, frequency, omega, cursors_[position]);
    if (candidate.Model->Part)
        own *= candidate.Scale;
    return own;
}

void BandCircuit::Bind(const std::array<double, 2>& pair, const std::array<double, 2>& factors) {
    for (std::size_t i = 0; i < 2; ++i) {
        const std::size_t position = straight_ ? i : 1 - i;
        BandCandidate candidate = CandidateOf(position, pair[i]);
        if (candidate.Model != nullptr && candidate.Model->Part)
            candidate.Scale = factors[i];
        else
            candidate.Value = pair[i] * factors[i];
        bound_[position] = candidate;
    }
}

CircuitPower BandCircuit::Evaluate(double frequency, TComplex load) {
    LadderWave wave = LadderWave::AtLoad(load, ReferenceOhms);
    ForEachSection(
        *layout_,
        [&](const CircuitElement& element) {
            const std::size_t position = &element == &layout_->First ? 0 : 1;
            return Section(position, bound_[position], frequency);
        },
        [&](const LadderSection& section) { wave.Through(section); });
    return PowerOf(wave, load);
}

bool BandCircuit::Covers(double frequency) const {
    return std::all_of(bound_.begin(), bound_.end(), [frequency](const BandCandidate& c) {
        return c.Model == nullptr || !c.Model->Part || c.Model->Part->Covers(frequency);
    });
}

std::string BandCircuit::RangeProblem(double frequency) const {
    for (const BandCandidate& c : bound_)
        if (c.Model != nullptr && c.Model->Part && !c.Model->Part->Covers(frequency))
            return c.Model->Part->RangeProblem(frequency);
    return {};
}

BandScore ScoreBandPair(std::int32_t topology, std::array<double, 2> pair, const std::array<double, SlotCount>& values,
                        const BandLoads& loads, const BandElements* elements) {
    if (TopologyOf(topology) == nullptr || loads.FrequencyCount() == 0)
        return {};
    BandCircuit circuit(topology, values, elements);
    circuit.Bind(pair);
    BandScore score{Infinity, 0, 0};
    double efficiency = 1;
    for (std::size_t f = 0; f < loads.Frequencies.size(); f += loads.States) {
        double db = Infinity; // of the worst state
        for (std::size_t s = f; s < f + loads.States; ++s) {
            const CircuitPower power = circuit.Evaluate(loads.Frequencies[s], loads.Loads[s]);
            const double g2 = std::norm(power.Reflection);
            db = std::min(db, std::isnan(g2) ? -Infinity : LossDb(g2));
            efficiency = std::min(efficiency, power.Efficiency);
        }
        score.WorstDb = std::min(score.WorstDb, db);
        score.MeanDb += db;
    }
    score.CircuitLossDb = efficiency > 0 ? LossDb(efficiency) + 0.0 : Infinity;
    score.MeanDb /= static_cast<double>(loads.FrequencyCount());
    return score;
}

BandMatch OptimiseBand(std::int32_t topology, const BandLoads& loads, const std::array<double, SlotCount>& values,
                       std::int32_t mode, unsigned threads, const BandElements* elements) {
    BandMatch match;
    match.Topology = topology;
    const TopologyLayout* layout = TopologyOf(topology);
    if (layout == nullptr || loads.FrequencyCount() == 0)
        return match;
    BandCircuit circuit(topology, values, elements);
    const SearchTables tables = BuildTables(circuit, loads, mode);
    const bool straight = FirstIsMatchedFirst(topology, *layout);
    const Candidate best = SearchGrid(tables, straight, ThreadCount(threads));
    if (best.First < 0)
        return match;
    match.Found = true;
    const std::array<double, 2> layoutPair{tables.FirstValues[static_cast<std::size_t>(best.First)],
                                           tables.SecondValues[static_cast<std::size_t>(best.Second)]};
    match.Snapped = Reordered(layoutPair, straight);
    match.SnappedScore = ScoreBandPair(topology, match.Snapped, values, loads, elements);

    double worst = Infinity;
    std::array<double, 2> continuous = ContinuousOptimum(circuit, straight, layoutPair, loads, worst);
    // The search cannot bring an absent element in by small steps: it also starts from the best pair
    // with that element present at a coarse choice of values.
    const auto absent = [&](std::size_t i) {
        return layoutPair[i] == 0 && !circuit.Fixed(i) && !circuit.FromLibrary(i);
    };
    if (absent(0) || absent(1)) {
        std::array<double, 2> start{};
        double startWorst = Infinity;
        const auto coarse = [](const std::vector<double>& candidates, double current, bool isAbsent) {
            std::vector<double> picks;
            if (!isAbsent)
                return std::vector<double>{current};
            for (std::size_t i = 1; i < candidates.size(); i += std::max<std::size_t>(1, candidates.size() / 16))
                picks.push_back(candidates[i]);
            return picks;
        };
        for (const double a : coarse(tables.FirstValues, layoutPair[0], absent(0)))
            for (const double b : coarse(tables.SecondValues, layoutPair[1], absent(1)))
                if (const double g = WorstSquaredReflection(circuit, straight, {a, b}, loads);
                    g < startWorst) {
                    startWorst = g;
                    start = {a, b};
                }
        double presentWorst = Infinity;
        const std::array<double, 2> present = ContinuousOptimum(circuit, straight, start, loads, presentWorst);
        if (presentWorst < worst) {
            worst = presentWorst;
            continuous = present;
        }
    }
    match.Continuous = Reordered(continuous, straight);
    match.ContinuousWorstDb = LossDb(worst);
    return match;
}

std::vector<BandMatch> OptimiseAllTopologies(const BandLoads& loads, const std::array<double, SlotCount>& values,
                                             std::int32_t mode, unsigned threads, const BandElements* elements) {
    std::vector<BandMatch> matches;
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology)
        matches.push_back(OptimiseBand(topology, loads, values, mode, threads, elements));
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
