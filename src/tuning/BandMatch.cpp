#include "tuning/BandMatch.h"

#include "fileio/FileNames.h"
#include "model/ElementScales.h"
#include "touchstone/PartFiles.h"
#include "tuning/BandCriterion.h"
#include "tuning/BandYield.h"
#include "tuning/SearchSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>

namespace zemra {

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr std::size_t None = std::numeric_limits<std::size_t>::max();

double SmallestSearchValue(ElementKind kind) {
    return kind == ElementKind::Inductor ? SmallestSearchInductance : SmallestSearchCapacitance;
}

double LargestSearchValue(ElementKind kind) {
    return kind == ElementKind::Inductor ? LargestSearchInductance : LargestSearchCapacitance;
}

// Pairs per thread below which another thread costs more to start than it saves: a pair is mostly
// dropped at its first point, a few nanoseconds.
constexpr std::size_t PairsPerThread = std::size_t{1} << 20;

unsigned ThreadCount(unsigned requested, std::size_t pairs) {
    if (requested > 0)
        return requested;
    const std::size_t useful = std::max<std::size_t>(1, pairs / PairsPerThread);
    return static_cast<unsigned>(
        std::min<std::size_t>({useful, std::clamp(std::thread::hardware_concurrency(), 1u, 16u)}));
}

// Whether the layout's first element is the one MatchedSlots names first.
bool FirstIsMatchedFirst(std::int32_t topology, const TopologyLayout& layout) {
    return MatchedSlots(topology)[0] == layout.First.Value;
}

// The pair in the other of the two orders (layout order and MatchedSlots order).
std::array<double, 2> Reordered(const std::array<double, 2>& pair, bool straight) {
    // Swapping is its own inverse, so the same call converts in either direction.
    return straight ? pair : std::array{pair[1], pair[0]};
}

// A topology's search: each position's candidates in layout order (0: the element at the test
// port), and how a position's element adds its step to the wave (LadderWave::StepOf). A pair is
// carried from the load through the second element and then the first; a ladder of more elements
// carries on the same way, position by position.
struct SearchSpace {
    const BandLoads& Loads;
    BandCriterion Rule;
    std::array<std::vector<BandCandidate>, 2> Candidates;
    std::array<bool, 2> Shunt{};

    std::size_t Points() const { return Loads.Frequencies.size(); }
    std::size_t Frequencies() const { return Loads.FrequencyCount(); }

    void Add(LadderWave& wave, std::size_t position, TComplex step) const {
        if (Shunt[position])
            wave.ThroughShunt(step);
        else
            wave.ThroughSeries(step);
    }
    // The cost of the wave behind the first element once the first element's step is added.
    double Finish(LadderWave wave, TComplex step, std::size_t point) const {
        Add(wave, 0, step);
        return Rule.Cost(wave, point);
    }
};

// One thread's evaluation of pairs at single points, through the elements' own function
// (BandCircuit::Section). The table below keeps what this computes at a few points; both give a
// pair's cost at a point to the bit.
class PointEvaluator {
public:
    PointEvaluator(const BandCircuit& circuit, const SearchSpace& space) : circuit_(circuit), space_(space) {}

    const BandCircuit& Circuit() const { return circuit_; }

    TComplex Step(std::size_t position, const BandCandidate& candidate, std::size_t point) {
        return LadderWave::StepOf(
            Normalised(circuit_.Section(position, candidate, space_.Loads.Frequencies[point]), ReferenceOhms));
    }
    // The wave behind the first element: the load's, carried through the second.
    LadderWave Inner(const BandCandidate& second, std::size_t point) {
        LadderWave wave = LadderWave::AtLoad(space_.Loads.Loads[point], 1.0);
        space_.Add(wave, 1, Step(1, second, point));
        return wave;
    }
    double Cost(const std::array<BandCandidate, 2>& pair, std::size_t point) {
        const LadderWave inner = Inner(pair[1], point);
        return space_.Finish(inner, Step(0, pair[0], point), point);
    }

private:
    BandCircuit circuit_;
    const SearchSpace& space_;
};

// The waves behind the first element and the first element's steps of every candidate at the points
// that have shown a pair worse than the best: most pairs fail at one of them, looked up there
// instead of computed. Rows are added while other threads read: a row is complete before the count
// that shows it grows. The table takes at most TableBudget bytes, whatever the number of points.
class PointTable {
public:
    static constexpr std::size_t TableBudget = std::size_t{16} << 20;

    explicit PointTable(const SearchSpace& space) : space_(space) {
        const std::size_t rowBytes = space.Candidates[1].size() * sizeof(LadderWave) +
                                     space.Candidates[0].size() * sizeof(TComplex) + sizeof(Row);
        rows_.resize(std::min(space.Points(), std::clamp<std::size_t>(TableBudget / rowBytes, 16, 1024)));
    }

    std::size_t Count() const { return count_.load(std::memory_order_acquire); }
    std::size_t PointOf(std::size_t row) const { return rows_[row]->Point; }
    double Cost(std::size_t row, std::size_t a, std::size_t b) const {
        const Row& r = *rows_[row];
        return space_.Finish(r.Inner[b], r.Steps[a], r.Point);
    }

    // Adds the point, unless it is there already or the table is full.
    void Add(std::size_t point, PointEvaluator& evaluator) {
        const std::lock_guard lock(mutex_);
        const std::size_t count = count_.load(std::memory_order_relaxed);
        if (count == rows_.size())
            return;
        for (std::size_t k = 0; k < count; ++k)
            if (rows_[k]->Point == point)
                return;
        auto row = std::make_unique<Row>();
        row->Point = point;
        for (const BandCandidate& c : space_.Candidates[1])
            row->Inner.push_back(evaluator.Inner(c, point));
        for (const BandCandidate& c : space_.Candidates[0])
            row->Steps.push_back(evaluator.Step(0, c, point));
        rows_[count] = std::move(row);
        count_.store(count + 1, std::memory_order_release);
    }

private:
    struct Row {
        std::size_t Point = 0;
        std::vector<LadderWave> Inner; // per candidate of the second element
        std::vector<TComplex> Steps;   // per candidate of the first element
    };

    const SearchSpace& space_;
    std::vector<std::unique_ptr<Row>> rows_; // as many as the table may take, the first Count() filled
    std::atomic<std::size_t> count_{0};
    std::mutex mutex_;
};

// What one thread of the search keeps: its evaluator, and the table's rows in the order it tries
// them, the one that last dropped a pair first, since neighbouring pairs tend to fail at the same
// point. Only the order changes, never which pairs survive.
struct Worker {
    PointEvaluator Evaluator;
    std::vector<std::size_t> Order;

    void Follow(const PointTable& table) {
        for (std::size_t row = Order.size(), count = table.Count(); row < count; ++row)
            Order.insert(Order.begin(), row);
    }
};

// The pair's candidates by their indices.
std::array<BandCandidate, 2> PairOf(const SearchSpace& space, std::size_t a, std::size_t b) {
    return {space.Candidates[0][a], space.Candidates[1][b]};
}

// Whether the pair's cost stays at or below `bound` at every point, its largest cost then in
// `worst`: the table's points first, then every point, the frequencies from coarse to fine. A
// point outside the table that drops a pair joins it.
bool WithinBound(const SearchSpace& space, PointTable& table, Worker& worker, std::size_t a, std::size_t b,
                 double bound, double& worst) {
    worker.Follow(table);
    worst = 0;
    for (std::size_t k = 0; k < worker.Order.size(); ++k) {
        const double cost = table.Cost(worker.Order[k], a, b);
        if (cost > bound) {
            std::swap(worker.Order[k], worker.Order[0]);
            return false;
        }
        worst = std::max(worst, cost);
    }
    const std::array<BandCandidate, 2> pair = PairOf(space, a, b);
    const std::size_t states = space.Loads.States;
    std::size_t dropped = None;
    VisitSpread(space.Frequencies(), [&](std::size_t f) {
        for (std::size_t p = f * states; p < f * states + states; ++p) {
            const double cost = worker.Evaluator.Cost(pair, p);
            if (cost > bound) {
                dropped = p;
                return false;
            }
            worst = std::max(worst, cost);
        }
        return true;
    });
    if (dropped == None)
        return true;
    table.Add(dropped, worker.Evaluator);
    return false;
}

// The mean over the frequencies of the worst state's figure, LossDb of its cost.
double MeanFigure(const SearchSpace& space, PointEvaluator& evaluator, const std::array<BandCandidate, 2>& pair) {
    double sum = 0;
    const std::size_t states = space.Loads.States;
    for (std::size_t f = 0; f < space.Points(); f += states) {
        double worst = 0;
        for (std::size_t p = f; p < f + states; ++p)
            worst = std::max(worst, evaluator.Cost(pair, p));
        sum += LossDb(worst);
    }
    return sum / static_cast<double>(space.Frequencies());
}

// A pair of the grid search by its indices into the positions' candidates.
struct Candidate {
    double Worst = Infinity; // the largest cost
    int First = -1;
    int Second = -1;
    std::array<int, 2> Order{-1, -1}; // the indices in MatchedSlots order, for ties
    std::optional<double> Mean;       // MeanFigure, worked out when a tie needs it
};

// Whether x is better than y: a smaller worst cost, then a larger mean figure, then smaller values
// in MatchedSlots order.
bool Better(const SearchSpace& space, Worker& worker, Candidate& x, Candidate& y) {
    if (x.First < 0)
        return false;
    if (y.First < 0)
        return true;
    if (x.Worst != y.Worst)
        return x.Worst < y.Worst;
    if (x.Order == y.Order)
        return false;
    for (Candidate* c : {&x, &y})
        if (!c->Mean)
            c->Mean = MeanFigure(space, worker.Evaluator,
                                 PairOf(space, static_cast<std::size_t>(c->First), static_cast<std::size_t>(c->Second)));
    if (*x.Mean != *y.Mean)
        return *x.Mean > *y.Mean;
    return x.Order < y.Order;
}

// 0 .. count - 1 from `centre` outwards: centre, centre + 1, centre - 1, centre + 2, ...
std::vector<std::size_t> Outwards(std::size_t count, std::size_t centre) {
    std::vector<std::size_t> order{centre};
    for (std::size_t d = 1; order.size() < count; ++d) {
        if (centre + d < count)
            order.push_back(centre + d);
        if (d <= centre)
            order.push_back(centre - d);
    }
    return order;
}

// The grid's optimum, exact: every pair is judged, and dropped only once a point shows it worse than
// a pair judged at every point. A coarse pass and a descent to better neighbours find a good pair
// first, so that the whole grid, from that pair outwards, is dropped mostly at the first point tried.
class GridSearch {
public:
    GridSearch(const BandCircuit& circuit, const SearchSpace& space, bool straight)
        : circuit_(circuit), space_(space), straight_(straight), table_(space), main_{{circuit, space}, {}} {}

    Worker& Main() { return main_; }
    // The frequencies the first guess was judged at, all their points, from coarse to fine.
    const std::vector<std::size_t>& Sample() const { return sample_; }

    Candidate Run(unsigned threads) {
        const std::size_t na = space_.Candidates[0].size(), nb = space_.Candidates[1].size();
        // A good pair first, judged at a sample of the frequencies alone: a coarse pass over the grid,
        // then a descent to better neighbours. Only the pair it ends at is judged at every point.
        std::vector<std::size_t>& sample = sample_;
        const std::size_t states = space_.Loads.States;
        VisitSpread(space_.Frequencies(), [&](std::size_t f) {
            for (std::size_t p = f * states; p < f * states + states; ++p)
                sample.push_back(p);
            return sample.size() < SamplePoints * states;
        });
        std::array<std::size_t, 2> guess{};
        double guessWorst = Infinity;
        const auto trySample = [&](std::size_t a, std::size_t b) {
            if (const std::optional<double> worst = SampledWorst(a, b, sample, guessWorst)) {
                guessWorst = *worst;
                guess = {a, b};
            }
        };
        const std::size_t strideA = std::max<std::size_t>(1, na / 24), strideB = std::max<std::size_t>(1, nb / 24);
        for (std::size_t a = 0; a < na; a += strideA)
            for (std::size_t b = 0; b < nb; b += strideB)
                trySample(a, b);
        for (;;) {
            const std::array<std::size_t, 2> from = guess;
            for (const std::size_t a : {from[0] - 1, from[0], from[0] + 1})
                for (const std::size_t b : {from[1] - 1, from[1], from[1] + 1})
                    if (a < na && b < nb)
                        trySample(a, b);
            if (guess == from)
                break;
        }
        Candidate best;
        Try(main_, guess[0], guess[1], Infinity, best);

        const std::vector<std::size_t> rows = Outwards(na, guess[0]);
        const std::vector<std::size_t> columns = Outwards(nb, guess[1]);
        SharedBound bound(best.Worst);
        std::atomic<std::size_t> nextRow{0};
        std::vector<Candidate> bests(threads, best);
        RunOnThreads(threads, [&](unsigned index) {
            std::optional<Worker> own;
            Worker& worker = index == 0 ? main_ : own.emplace(Worker{{circuit_, space_}, {}});
            Candidate& local = bests[index];
            for (std::size_t i = nextRow.fetch_add(1); i < na; i = nextRow.fetch_add(1))
                for (const std::size_t b : columns) {
                    Try(worker, rows[i], b, std::min(bound.Get(), local.Worst), local);
                    bound.Lower(local.Worst);
                }
        });
        for (Candidate& c : bests)
            if (Better(space_, main_, c, best))
                best = c;
        return best;
    }

    // Up to `count` of the table's points, those where the pair costs most first.
    std::vector<std::size_t> Hardest(const Candidate& pair, std::size_t count) const {
        std::vector<std::pair<double, std::size_t>> costs;
        for (std::size_t row = 0; row < table_.Count(); ++row)
            costs.emplace_back(table_.Cost(row, static_cast<std::size_t>(pair.First),
                                           static_cast<std::size_t>(pair.Second)),
                               table_.PointOf(row));
        std::sort(costs.begin(), costs.end(), std::greater<>());
        std::vector<std::size_t> points;
        for (std::size_t k = 0; k < costs.size() && k < count; ++k)
            points.push_back(costs[k].second);
        return points;
    }

private:
    static constexpr std::size_t SamplePoints = 64; // frequencies

    // The pair's largest cost over the sample, or nothing once a point shows it no better than `bound`.
    std::optional<double> SampledWorst(std::size_t a, std::size_t b, std::vector<std::size_t>& sample, double bound) {
        const std::array<BandCandidate, 2> pair = PairOf(space_, a, b);
        double worst = 0;
        for (std::size_t k = 0; k < sample.size(); ++k) {
            const double cost = main_.Evaluator.Cost(pair, sample[k]);
            if (!(cost < bound)) {
                std::swap(sample[k], sample[0]);
                return std::nullopt;
            }
            worst = std::max(worst, cost);
        }
        return worst;
    }

    void Try(Worker& worker, std::size_t a, std::size_t b, double bound, Candidate& best) {
        double worst = 0;
        if (!WithinBound(space_, table_, worker, a, b, bound, worst))
            return;
        Candidate c;
        c.Worst = worst;
        c.First = static_cast<int>(a);
        c.Second = static_cast<int>(b);
        c.Order = straight_ ? std::array{c.First, c.Second} : std::array{c.Second, c.First};
        if (Better(space_, worker, c, best))
            best = c;
    }

    const BandCircuit& circuit_;
    const SearchSpace& space_;
    bool straight_;
    PointTable table_;
    Worker main_;
    std::vector<std::size_t> sample_;
};

// The refinement of an unsnapped pair (layout order): a fixed part or a library's part stays as it
// is, any other present value moves.
class Refinement {
public:
    Refinement(const SearchSpace& space, PointEvaluator& evaluator) : space_(space), evaluator_(evaluator) {}

    std::array<BandCandidate, 2> PairOf(const std::array<double, 2>& values) const {
        return {evaluator_.Circuit().CandidateOf(0, values[0]), evaluator_.Circuit().CandidateOf(1, values[1])};
    }

    // The largest cost over every point, and the first point that has it.
    double Worst(const std::array<double, 2>& values, std::size_t& where) {
        const std::array<BandCandidate, 2> pair = PairOf(values);
        double worst = -1;
        for (std::size_t p = 0; p < space_.Points(); ++p)
            if (const double cost = evaluator_.Cost(pair, p); cost > worst) {
                worst = cost;
                where = p;
            }
        return worst;
    }

    // The continuous optimum from `start`: a compass search over a few points (`seeds`, and the
    // start's worst one), checked over every point; a point worse than those joins them and the
    // search goes on from the best pair so far. It ends where the worst point is among them, where a
    // compass search over every point stops as well; the result is never worse than the start.
    std::array<double, 2> Optimum(const std::array<double, 2>& start, std::vector<std::size_t> points,
                                  double& worst) {
        std::size_t where = 0;
        worst = Worst(start, where);
        if (std::find(points.begin(), points.end(), where) == points.end())
            points.push_back(where);
        std::array<double, 2> best = start, x = start;
        for (int round = 0; round < 64; ++round) {
            double subsetWorst = 0;
            const std::array<double, 2> y = Compass(x, points, subsetWorst);
            const double full = Worst(y, where);
            if (full < worst) {
                worst = full;
                best = y;
            }
            if (!(full > subsetWorst))
                break;
            points.push_back(where);
            x = best;
        }
        return best;
    }

    // The largest cost over the points, or nothing once one reaches `bound`; a point that reaches it
    // is tried first the next time.
    std::optional<double> WorstOver(const std::array<double, 2>& values, std::vector<std::size_t>& points,
                                    double bound) {
        const std::array<BandCandidate, 2> pair = PairOf(values);
        double worst = 0;
        for (std::size_t k = 0; k < points.size(); ++k) {
            const double cost = evaluator_.Cost(pair, points[k]);
            if (!(cost < bound)) {
                std::swap(points[k], points[0]);
                return std::nullopt;
            }
            worst = std::max(worst, cost);
        }
        return worst;
    }

private:
    // A compass search on the logarithms of the present values over the points, accepting strict
    // improvements of their worst cost only.
    std::array<double, 2> Compass(std::array<double, 2> x, std::vector<std::size_t>& points, double& worst) {
        const std::array<const CircuitElement*, 2> elements = evaluator_.Circuit().Layout()->Elements();
        worst = WorstOver(x, points, Infinity).value_or(Infinity);
        const std::array<std::array<double, 2>, 8> directions{
            {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}}};
        for (double step = 0.05; step > 1e-7;) {
            bool moved = false;
            for (const auto& d : directions) {
                std::array<double, 2> y = x;
                bool changed = false;
                for (std::size_t i = 0; i < 2; ++i) {
                    if (d[i] == 0 || !(x[i] > 0) || evaluator_.Circuit().Fixed(i) ||
                        evaluator_.Circuit().FromLibrary(i))
                        continue;
                    const ElementKind kind = elements[i]->Kind;
                    y[i] = std::clamp(x[i] * std::exp(d[i] * step), SmallestSearchValue(kind),
                                      LargestSearchValue(kind));
                    changed = changed || y[i] != x[i];
                }
                if (!changed)
                    continue;
                if (const std::optional<double> g = WorstOver(y, points, worst)) {
                    worst = *g;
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

    const SearchSpace& space_;
    PointEvaluator& evaluator_;
};

} // namespace

// Band edges count as inside, and a frequency in two overlapping bands is taken once. Points keep
// the order of the data; if the two lists differ in length, the surplus is ignored. Without a
// matching point the result is empty, which OptimiseBand answers with a match that is not found.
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

// The leading 0 stands for the absent element, so leaving an element out competes with the real
// values. The loop relies on a SnapToScale step of 1 giving a larger value each time.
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
            throw TouchstoneReadError(0, "the part library holds no part of its kind",
                                      NativeFromPath(stored.Library));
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
        // A library slot counts with the value of the part it picks, not with the value that was
        // set. A base of 0 is kept as 0, the absent element, and picks no part.
        if (elements != nullptr && elements->FromLibrary(slot))
            pair[i] = model.Base(slot) == 0
                          ? 0.0
                          : elements->Libraries[static_cast<std::size_t>(CodeOf(slot))]
                                ->Pick(model.Base(slot), model.Track(slot))
                                ->Value;
    }
    return pair;
}

// An unknown topology leaves layout_ null, and the other methods use it unchecked, so callers test
// the topology first. The elements must outlive the circuit, because its candidates point at their
// models.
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
    // A library slot at value 0 falls through to the slot's model without its library, which is
    // what an absent element is.
    if (elements_->FromLibrary(slot) && value != 0) {
        const double picked = elements_->Libraries[code]->Pick(value, 0)->Value;
        const std::vector<BandPart>& parts = elements_->LibraryParts[code];
        // The picked value comes from the same library that filled this list, and the list holds
        // each distinct value once, so the search lands exactly on it and never at the end.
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
    // A fixed part leaves nothing to choose: its table gets a single entry, and the search runs
    // over the other element alone.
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
        // The part was picked from the unscaled value, so a deviation of 1.05 scales that part and
        // cannot switch to its neighbour. Without part data the value itself changes: 2.0 becomes
        // 2.1.
        if (candidate.Model != nullptr && candidate.Model->Part)
            candidate.Scale = factors[i];
        else
            candidate.Value = pair[i] * factors[i];
        bound_[position] = candidate;
    }
}

CircuitPower BandCircuit::Evaluate(double frequency, TComplex load) {
    return PowerOf(Carry(frequency, load), load);
}

// An element without part data can be calculated at any frequency and never limits the range.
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
    BandScoreTally tally;
    for (std::size_t f = 0; f < loads.Frequencies.size(); f += loads.States) {
        for (std::size_t s = f; s < f + loads.States; ++s)
            tally.Add(circuit.Carry(loads.Frequencies[s], loads.Loads[s]), loads.Loads[s]);
        tally.EndFrequency();
    }
    return tally.Score(loads.FrequencyCount());
}

BandMatch OptimiseBand(std::int32_t topology, const BandLoads& loads, const std::array<double, SlotCount>& values,
                       std::int32_t mode, unsigned threads, const BandElements* elements, BandRank rank) {
    BandMatch match;
    match.Topology = topology;
    const TopologyLayout* layout = TopologyOf(topology);
    if (layout == nullptr || loads.FrequencyCount() == 0)
        return match;
    const BandCircuit circuit(topology, values, elements);
    const double low = loads.Frequencies.front(), high = loads.Frequencies.back();
    const SearchSpace space{loads,
                            BandCriterion(loads, rank),
                            {circuit.Candidates(0, mode, low, high), circuit.Candidates(1, mode, low, high)},
                            {layout->First.Where == Position::Shunt, layout->Second.Where == Position::Shunt}};
    const bool straight = FirstIsMatchedFirst(topology, *layout);
    GridSearch grid(circuit, space, straight);
    const Candidate best =
        grid.Run(ThreadCount(threads, space.Candidates[0].size() * space.Candidates[1].size()));
    if (best.First < 0)
        return match;
    match.Found = true;
    const std::array<double, 2> layoutPair{space.Candidates[0][static_cast<std::size_t>(best.First)].Value,
                                           space.Candidates[1][static_cast<std::size_t>(best.Second)].Value};
    match.Snapped = Reordered(layoutPair, straight);
    match.SnappedScore = ScoreBandPair(topology, match.Snapped, values, loads, elements);

    // The refinement starts from the points where pairs near the optimum failed.
    const std::vector<std::size_t> hardest = grid.Hardest(best, 16);
    Refinement refinement(space, grid.Main().Evaluator);
    double worst = Infinity;
    std::array<double, 2> continuous = refinement.Optimum(layoutPair, hardest, worst);
    // The search cannot bring an absent element in by small steps: it also starts from the best pair
    // with that element present at a coarse choice of values.
    const auto absent = [&](std::size_t i) {
        return layoutPair[i] == 0 && !circuit.Fixed(i) && !circuit.FromLibrary(i);
    };
    if (absent(0) || absent(1)) {
        std::array<double, 2> start{};
        double startWorst = Infinity;
        const auto coarse = [&](std::size_t position, bool isAbsent) {
            const std::vector<BandCandidate>& candidates = space.Candidates[position];
            if (!isAbsent)
                return std::vector<double>{layoutPair[position]};
            std::vector<double> picks;
            for (std::size_t i = 1; i < candidates.size(); i += std::max<std::size_t>(1, candidates.size() / 16))
                picks.push_back(candidates[i].Value);
            return picks;
        };
        // The starts are judged at the hardest points and the sample; the search checks every point.
        std::vector<std::size_t> judged = hardest;
        judged.insert(judged.end(), grid.Sample().begin(), grid.Sample().end());
        for (const double a : coarse(0, absent(0)))
            for (const double b : coarse(1, absent(1)))
                if (const std::optional<double> g = refinement.WorstOver({a, b}, judged, startWorst)) {
                    startWorst = *g;
                    start = {a, b};
                }
        double presentWorst = Infinity;
        const std::array<double, 2> present = refinement.Optimum(start, hardest, presentWorst);
        if (presentWorst < worst)
            continuous = present;
    }
    match.Continuous = Reordered(continuous, straight);
    const BandScore score = ScoreBandPair(topology, match.Continuous, values, loads, elements);
    match.ContinuousWorstDb = score.WorstDb;
    match.ContinuousPowerDb = score.WorstPowerDb;
    return match;
}

std::vector<BandMatch> OptimiseAllTopologies(const BandLoads& loads, const std::array<double, SlotCount>& values,
                                             std::int32_t mode, unsigned threads, const BandElements* elements,
                                             BandRank rank) {
    std::vector<BandMatch> matches;
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology)
        matches.push_back(OptimiseBand(topology, loads, values, mode, threads, elements, rank));
    return matches;
}

double WorstFigureDb(const BandScore& score, BandRank rank) {
    return rank == BandRank::ReturnLoss ? score.WorstDb : score.WorstPowerDb;
}

double MeanFigureDb(const BandScore& score, BandRank rank) {
    return rank == BandRank::ReturnLoss ? score.MeanDb : score.MeanPowerDb;
}

bool BetterBandMatch(const BandMatch& x, const BandMatch& y, BandRank rank) {
    if (!x.Found || !y.Found)
        return x.Found && !y.Found;
    if (const double wx = WorstFigureDb(x.SnappedScore, rank), wy = WorstFigureDb(y.SnappedScore, rank); wx != wy)
        return wx > wy;
    return MeanFigureDb(x.SnappedScore, rank) > MeanFigureDb(y.SnappedScore, rank);
}

} // namespace zemra
