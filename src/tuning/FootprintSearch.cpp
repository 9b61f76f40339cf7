#include "tuning/FootprintSearch.h"

#include "model/ElementModels.h"
#include "model/FootprintLadder.h"
#include "model/Ladder.h"
#include "model/Rf.h"
#include "touchstone/PartFiles.h"
#include "tuning/BandCriterion.h"
#include "tuning/BandYield.h"
#include "tuning/MatchSynthesis.h"
#include "tuning/SearchSupport.h"
#include "tuning/TrialStudy.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zemra {

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr std::uint64_t Saturated = std::numeric_limits<std::uint64_t>::max();

// The candidates of the first pass, a coarse grid whose optima bound the whole grid's from the start.
constexpr std::uint64_t SeedCandidates = 4096;

unsigned ThreadCount(unsigned requested) {
    return requested > 0 ? requested : std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b) {
    return a != 0 && b > Saturated / a ? Saturated : a * b;
}

// A free pad's choices, its absent element first, then the inductors and the capacitors ascending.
std::vector<FootprintPad> ChoicesOf(const FootprintPad& free, std::int32_t mode, MatchLosses losses,
                                    double typicalFrequency) {
    std::vector<FootprintPad> choices;
    FootprintPad absent;
    absent.Where = free.Where;
    absent.Element = free.Where == Position::Series ? PadElement::Thru : PadElement::Open;
    choices.push_back(absent);
    const auto add = [&](ElementKind kind) {
        for (const double value : CandidateValues(kind, mode)) {
            if (value == 0)
                continue;
            FootprintPad pad;
            pad.Where = free.Where;
            pad.Element = kind == ElementKind::Inductor ? PadElement::Inductor : PadElement::Capacitor;
            pad.Value = value;
            if (losses == MatchLosses::TypicalParts) {
                pad.Q = kind == ElementKind::Inductor ? TypicalInductorQ : TypicalCapacitorQ;
                pad.QFrequency = typicalFrequency;
            }
            choices.push_back(pad);
        }
    };
    if (free.Element != PadElement::FreeCapacitor)
        add(ElementKind::Inductor);
    if (free.Element != PadElement::FreeInductor)
        add(ElementKind::Capacitor);
    return choices;
}

} // namespace

FootprintPad JudgedPad(FootprintPad pad, MatchLosses losses) {
    if (losses != MatchLosses::Lossless)
        return pad;
    if (pad.Element == PadElement::Inductor || pad.Element == PadElement::Capacitor) {
        pad.Loss = 0;
        pad.Q = 0;
        pad.QFrequency = 0;
        pad.Law = LossLaw::ConstantQ;
    } else if (pad.Element == PadElement::Line) {
        pad.Line.LossDb = 0;
        pad.Line.LossFrequency = 0;
    }
    return pad;
}

namespace {

// The footprint's pads at the points of the loads, in units of 50 ohm. Pads are carried from the
// load towards the test port, so the free pads are taken as levels from the DUT's end: level 0 is
// the free pad nearest the DUT. Each fixed pad's section is computed once per point.
class SearchSpace {
public:
    SearchSpace(const Footprint& pads, std::span<const ElementModel> models, const BandLoads& loads,
                std::vector<std::size_t> freePads, std::vector<std::vector<FootprintPad>> choices,
                BandRank rank)
        : Pads(pads), Loads(loads), Rule(loads, rank), FreePads(std::move(freePads)),
          Choices(std::move(choices)) {
        const std::size_t points = loads.Frequencies.size();
        const std::size_t n = pads.size();
        omegas_.resize(points);
        for (std::size_t p = 0; p < points; ++p)
            omegas_[p] = TwoPi * loads.Frequencies[p];
        sections_.resize(n);
        chains_.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            if (IsFree(pads[k]))
                continue;
            sections_[k].resize(points);
            chains_[k].resize(points);
            std::size_t cursor = 0;
            ChainMatrix chain;
            for (std::size_t p = 0; p < points; ++p) {
                const LadderSection section =
                    PadSection(pads[k], models[k], loads.Frequencies[p], omegas_[p], cursor, chain);
                if (section.Kind == SectionKind::TwoPort) {
                    chains_[k][p] = Normalised(chain, ReferenceOhms);
                    sections_[k][p] = LadderSection::TwoPort(chains_[k][p]);
                } else {
                    sections_[k][p] = Normalised(section, ReferenceOhms);
                }
            }
        }
        // The fixed pads between the DUT and level 0, and those each level passes the wave on through.
        const std::size_t levels = FreePads.size();
        after_.resize(levels);
        base_.resize(points);
        for (std::size_t p = 0; p < points; ++p) {
            LadderWave wave = LadderWave::AtLoad(loads.Loads[p], 1.0);
            for (std::size_t k = n; k-- > FreePads[0] + 1;)
                wave.Through(sections_[k][p]);
            base_[p] = wave;
        }
        for (std::size_t level = 0; level < levels; ++level) {
            const std::size_t stop = level + 1 < levels ? FreePads[level + 1] + 1 : 0;
            for (std::size_t k = FreePads[level]; k-- > stop;)
                after_[level].push_back(k);
        }
        models_.resize(levels);
        for (std::size_t level = 0; level < levels; ++level)
            for (const FootprintPad& choice : Choices[level])
                models_[level].push_back(PadModel(choice));
    }

    std::size_t Levels() const { return FreePads.size(); }
    std::size_t Points() const { return Loads.Frequencies.size(); }
    const LadderWave& Base(std::size_t point) const { return base_[point]; }

    // The wave on past the level's pad with its choice and the fixed pads up to the next level.
    void Through(std::size_t level, std::size_t choice, std::size_t point, LadderWave& wave) const {
        const FootprintPad& pad = Choices[level][choice];
        if (pad.Element == PadElement::Inductor || pad.Element == PadElement::Capacitor) {
            std::size_t cursor = 0;
            ChainMatrix unused;
            const LadderSection section =
                Normalised(PadSection(pad, models_[level][choice], Loads.Frequencies[point], omegas_[point],
                                      cursor, unused),
                           ReferenceOhms);
            wave.Through(section);
        }
        for (const std::size_t k : after_[level])
            wave.Through(sections_[k][point]);
    }

    const Footprint& Pads;
    const BandLoads& Loads;
    const BandCriterion Rule;
    const std::vector<std::size_t> FreePads; // pad indices, level order (from the DUT's end)
    const std::vector<std::vector<FootprintPad>> Choices;

private:
    std::vector<double> omegas_;
    std::vector<std::vector<LadderSection>> sections_; // per fixed pad, per point
    std::vector<std::vector<ChainMatrix>> chains_;     // the lines' matrices the sections refer to
    std::vector<LadderWave> base_;                     // the load through the fixed pads at the DUT's end
    std::vector<std::vector<std::size_t>> after_;
    std::vector<std::vector<ElementModel>> models_; // per level, per choice
};

// One thread's evaluation of the current assignment at single points. The wave behind each level
// but the last is kept per point with the stamp of the choices it was computed for, so that a
// change of the last level's choice costs one pad's section per point tried.
class Walker {
public:
    explicit Walker(const SearchSpace& space)
        : space_(space), choices_(space.Levels(), Unset), stamps_(space.Levels(), 0),
          waves_(space.Levels() > 0 ? space.Levels() - 1 : 0, std::vector<LadderWave>(space.Points())),
          waveStamps_(waves_.size(), std::vector<std::uint64_t>(space.Points(), NoStamp)) {}

    void Choose(std::size_t level, std::size_t choice) {
        if (choices_[level] == choice)
            return;
        choices_[level] = choice;
        stamps_[level] = ++clock_;
        // The levels on the test port's side were computed behind the old choice.
        for (std::size_t inner = level + 1; inner < stamps_.size(); ++inner)
            stamps_[inner] = ++clock_;
    }
    std::size_t Choice(std::size_t level) const { return choices_[level]; }

    double Cost(std::size_t point) {
        const std::size_t last = space_.Levels() - 1;
        LadderWave wave = last == 0 ? space_.Base(point) : Behind(last - 1, point);
        space_.Through(last, choices_[last], point, wave);
        return space_.Rule.Cost(wave, point);
    }

private:
    static constexpr std::size_t Unset = std::numeric_limits<std::size_t>::max();
    // No choice's stamp: a wave not yet computed.
    static constexpr std::uint64_t NoStamp = std::numeric_limits<std::uint64_t>::max();

    const LadderWave& Behind(std::size_t level, std::size_t point) {
        if (waveStamps_[level][point] != stamps_[level]) {
            LadderWave wave = level == 0 ? space_.Base(point) : Behind(level - 1, point);
            space_.Through(level, choices_[level], point, wave);
            waves_[level][point] = wave;
            waveStamps_[level][point] = stamps_[level];
        }
        return waves_[level][point];
    }

    const SearchSpace& space_;
    std::vector<std::size_t> choices_;
    std::vector<std::uint64_t> stamps_;
    std::uint64_t clock_ = 0;
    std::vector<std::vector<LadderWave>> waves_; // per level but the last, per point
    std::vector<std::vector<std::uint64_t>> waveStamps_;
};

// A judged assignment: the largest cost over the frequencies (each its worst state's), the mean of
// the figures, and the choices by level.
struct Ranked {
    double Worst = Infinity;
    double Mean = -Infinity;
    std::array<std::uint32_t, MostFreePads> Choices{};
};

// The order of the findings: a smaller worst cost, then a larger mean figure, then the smaller
// choices pad by pad from the test port, which is the levels' order backwards.
bool Before(const Ranked& x, const Ranked& y, std::size_t levels) {
    if (x.Worst != y.Worst)
        return x.Worst < y.Worst;
    if (x.Mean != y.Mean)
        return x.Mean > y.Mean;
    for (std::size_t level = levels; level-- > 0;)
        if (x.Choices[level] != y.Choices[level])
            return x.Choices[level] < y.Choices[level];
    return false;
}

// The best `size` assignments found, in the findings' order, each once.
class TopList {
public:
    TopList(std::size_t size, std::size_t levels) : size_(size), levels_(levels) {}

    double Bound() const { return entries_.size() < size_ ? Infinity : entries_.back().Worst; }
    const std::vector<Ranked>& Entries() const { return entries_; }

    void Insert(const Ranked& r) {
        if (std::any_of(entries_.begin(), entries_.end(),
                        [&](const Ranked& e) { return e.Choices == r.Choices; }))
            return;
        const auto at =
            std::upper_bound(entries_.begin(), entries_.end(), r,
                             [&](const Ranked& x, const Ranked& y) { return Before(x, y, levels_); });
        if (static_cast<std::size_t>(at - entries_.begin()) >= size_)
            return;
        entries_.insert(at, r);
        if (entries_.size() > size_)
            entries_.pop_back();
    }

private:
    std::size_t size_;
    std::size_t levels_;
    std::vector<Ranked> entries_;
};

// The frequencies from coarse to fine (VisitSpread).
std::vector<std::size_t> SpreadOrder(std::size_t count) {
    std::vector<std::size_t> order;
    order.reserve(count);
    VisitSpread(count, [&](std::size_t i) {
        order.push_back(i);
        return true;
    });
    return order;
}

// One thread's share of a pass: its walker, its frequency order (the one that last dropped a
// candidate first; only the order changes, never which candidates survive), its findings.
struct Worker {
    Worker(const SearchSpace& space, std::size_t top, const std::vector<Ranked>& seed)
        : Walk(space), Order(SpreadOrder(space.Loads.FrequencyCount())), Costs(space.Loads.FrequencyCount()),
          Top(top, space.Levels()) {
        for (const Ranked& r : seed)
            Top.Insert(r);
    }

    Walker Walk;
    std::vector<std::size_t> Order;
    std::vector<double> Costs; // per frequency, of the candidate being judged
    TopList Top;
    std::uint64_t Evaluated = 0;
};

// Judges the walker's assignment: dropped (false) once a frequency's cost exceeds the bound; the
// criterion is a worst case, so nothing dropped could have ranked within it.
bool Judge(const SearchSpace& space, Worker& worker, double bound, Ranked& ranked) {
    ++worker.Evaluated;
    const std::size_t states = space.Loads.States;
    for (std::size_t k = 0; k < worker.Order.size(); ++k) {
        const std::size_t f = worker.Order[k];
        double cost = 0;
        for (std::size_t p = f * states; p < f * states + states; ++p)
            cost = std::max(cost, worker.Walk.Cost(p));
        // An infinite cost (a load that takes no power) is never returned, whatever the bound.
        if (cost > bound || cost == Infinity) {
            if (k > 0)
                std::swap(worker.Order[k], worker.Order[0]);
            return false;
        }
        worker.Costs[f] = cost;
    }
    // Summed in frequency order, so the figure does not depend on the order the points were tried in.
    double worst = 0, sum = 0;
    for (const double cost : worker.Costs) {
        worst = std::max(worst, cost);
        sum += LossDb(cost);
    }
    ranked.Worst = worst;
    ranked.Mean = sum / static_cast<double>(worker.Costs.size());
    for (std::size_t level = 0; level < space.Levels(); ++level)
        ranked.Choices[level] = static_cast<std::uint32_t>(worker.Walk.Choice(level));
    return true;
}

// Every assignment of the allowed choices per level, each judged against the best `top` so far
// (`seed` among them); the merged best `top` of the threads. The outer levels are shared out among
// the threads, an assignment of them at a time.
std::vector<Ranked> Pass(const SearchSpace& space, const std::vector<std::vector<std::size_t>>& allowed,
                         std::size_t top, const std::vector<Ranked>& seed, unsigned threads,
                         std::uint64_t& evaluated) {
    const std::size_t levels = space.Levels();
    const std::size_t outer = std::min<std::size_t>(levels - 1, 2);
    std::size_t jobs = 1;
    for (std::size_t level = 0; level < outer; ++level)
        jobs *= allowed[level].size();
    TopList start(top, levels);
    for (const Ranked& r : seed)
        start.Insert(r);
    SharedBound shared(start.Bound());
    std::atomic<std::size_t> next{0};
    threads = static_cast<unsigned>(std::clamp<std::size_t>(jobs, 1, ThreadCount(threads)));
    std::vector<std::unique_ptr<Worker>> workers(threads);
    RunOnThreads(threads, [&](unsigned index) {
        workers[index] = std::make_unique<Worker>(space, top, start.Entries());
        Worker& worker = *workers[index];
        std::vector<std::size_t> position(levels, 0);
        for (std::size_t job; (job = next.fetch_add(1, std::memory_order_relaxed)) < jobs;) {
            for (std::size_t level = outer; level-- > 0;) {
                worker.Walk.Choose(level, allowed[level][job % allowed[level].size()]);
                job /= allowed[level].size();
            }
            // The inner levels as an odometer, the last level turning fastest.
            std::fill(position.begin(), position.end(), 0);
            for (std::size_t level = outer; level < levels; ++level)
                worker.Walk.Choose(level, allowed[level][0]);
            for (;;) {
                Ranked ranked;
                if (Judge(space, worker, std::min(worker.Top.Bound(), shared.Get()), ranked)) {
                    worker.Top.Insert(ranked);
                    shared.Lower(worker.Top.Bound());
                }
                bool turned = false;
                for (std::size_t level = levels; level-- > outer && !turned;) {
                    turned = ++position[level] < allowed[level].size();
                    if (!turned)
                        position[level] = 0;
                    worker.Walk.Choose(level, allowed[level][position[level]]);
                }
                if (!turned)
                    break;
            }
        }
    });
    TopList merged = start;
    for (const auto& worker : workers) {
        evaluated += worker->Evaluated;
        for (const Ranked& r : worker->Top.Entries())
            merged.Insert(r);
    }
    return merged.Entries();
}

// Every choice of each level, or every stride-th (the absent element always among them).
std::vector<std::vector<std::size_t>> Strided(const SearchSpace& space, std::size_t stride) {
    std::vector<std::vector<std::size_t>> allowed(space.Levels());
    for (std::size_t level = 0; level < space.Levels(); ++level)
        for (std::size_t c = 0; c < space.Choices[level].size(); c += stride)
            allowed[level].push_back(c);
    return allowed;
}

std::uint64_t GridSize(const std::vector<std::vector<std::size_t>>& allowed) {
    std::uint64_t size = 1;
    for (const auto& choices : allowed)
        size = SaturatingProduct(size, choices.size());
    return size;
}

// The coarse pass: a stride that keeps the coarse grid near SeedCandidates.
std::vector<Ranked> SeedPass(const SearchSpace& space, std::size_t top, unsigned threads,
                             std::uint64_t& evaluated) {
    std::size_t stride = 1;
    while (GridSize(Strided(space, stride)) > SeedCandidates)
        ++stride;
    if (stride == 1)
        return {};
    return Pass(space, Strided(space, stride), top, {}, threads, evaluated);
}

// Beyond the exact search: the best found so far improved a group of levels at a time, each group
// searched whole with the other levels held, first pairs and then triples, each round until none
// improves it, while the budget lasts.
std::vector<Ranked> BoundedSearch(const SearchSpace& space, std::size_t top, std::uint64_t budget,
                                  unsigned threads, std::vector<Ranked> best, std::uint64_t& evaluated) {
    const std::size_t levels = space.Levels();
    const auto full = Strided(space, 1);
    for (const std::size_t group : {std::size_t{2}, std::size_t{3}}) {
        std::vector<std::vector<std::size_t>> groups;
        for (std::uint32_t mask = 0; mask < (1u << levels); ++mask)
            if (static_cast<std::size_t>(std::popcount(mask)) == group) {
                std::vector<std::size_t>& members = groups.emplace_back();
                for (std::size_t level = 0; level < levels; ++level)
                    if (mask & (1u << level))
                        members.push_back(level);
            }
        for (bool improved = true; improved;) {
            improved = false;
            for (const std::vector<std::size_t>& members : groups) {
                if (best.empty())
                    return best;
                std::vector<std::vector<std::size_t>> allowed(levels);
                for (std::size_t level = 0; level < levels; ++level)
                    allowed[level] = {best.front().Choices[level]};
                for (const std::size_t level : members)
                    allowed[level] = full[level];
                const std::uint64_t size = GridSize(allowed);
                if (size > budget || evaluated > budget - size)
                    return best;
                const std::array<std::uint32_t, MostFreePads> before = best.front().Choices;
                best = Pass(space, allowed, top, best, threads, evaluated);
                improved = improved || best.front().Choices != before;
            }
        }
    }
    return best;
}

// The assignment's footprint: the free pads by their choices.
Footprint Assigned(const SearchSpace& space, const Ranked& ranked) {
    Footprint pads = space.Pads;
    for (std::size_t level = 0; level < space.Levels(); ++level)
        pads[space.FreePads[level]] = space.Choices[level][ranked.Choices[level]];
    return pads;
}

// The score of a footprint with one model for each pad, through the pads' own sections at 50 ohm.
BandScore FootprintScore(const Footprint& pads, std::span<const ElementModel> models,
                         const BandLoads& loads) {
    BandScoreTally tally;
    std::array<std::size_t, MostPads> cursors{};
    std::array<ChainMatrix, MostPads> chains{};
    for (std::size_t f = 0; f < loads.Frequencies.size(); f += loads.States) {
        for (std::size_t s = f; s < f + loads.States; ++s) {
            const double frequency = loads.Frequencies[s];
            LadderWave wave = LadderWave::AtLoad(loads.Loads[s], ReferenceOhms);
            for (std::size_t k = pads.size(); k-- > 0;)
                wave.Through(
                    PadSection(pads[k], models[k], frequency, TwoPi * frequency, cursors[k], chains[k]));
            tally.Add(wave, loads.Loads[s]);
        }
        tally.EndFrequency();
    }
    return tally.Score(loads.FrequencyCount());
}

// A footprint's circuit over the loads for its tolerance trials, in units of 50 ohm, tabulated once
// so that a trial costs a few multiplications per point and fitted part. Each run of held pads
// between two fitted parts is one chain matrix per point; those between the DUT and the fitted part
// nearest it are carried into the wave at the load. A fitted part's own immittance x (an inductor's
// impedance, a capacitor's admittance) scales with its value, its loss from a Q with it, while a loss
// given as R= or G= stays: x = Fixed + factor Moved, both per point. The wave takes x itself or its
// reciprocal (a shunt inductor, a series capacitor), and a part whose x counts as zero is absent.
class TrialFootprint {
public:
    TrialFootprint(const Footprint& pads, std::span<const ElementModel> models, std::span<const std::size_t> fitted,
                   const BandLoads& loads)
        : points_(loads.Frequencies.size()) {
        std::vector<std::size_t> cursors(pads.size(), 0);
        std::vector<ChainMatrix> chains(pads.size());
        const auto section = [&](std::size_t k, std::size_t p) {
            const double f = loads.Frequencies[p];
            const LadderSection raw = PadSection(pads[k], models[k], f, TwoPi * f, cursors[k], chains[k]);
            if (raw.Kind != SectionKind::TwoPort)
                return Normalised(raw, ReferenceOhms);
            chains[k] = Normalised(chains[k], ReferenceOhms);
            return LadderSection::TwoPort(chains[k]);
        };
        // From the DUT's end: the held pads beyond the fitted part nearest it go into the wave at the
        // load, then each fitted part with the held run on its test port's side.
        const std::size_t held = fitted.empty() ? 0 : fitted.back() + 1;
        base_.resize(points_);
        for (std::size_t p = 0; p < points_; ++p) {
            LadderWave wave = LadderWave::AtLoad(loads.Loads[p], 1.0);
            for (std::size_t k = pads.size(); k-- > held;)
                wave.Through(section(k, p));
            base_[p] = wave;
        }
        for (std::size_t i = fitted.size(); i-- > 0;) {
            const std::size_t k = fitted[i];
            const FootprintPad& pad = pads[k];
            Stage& stage = stages_.emplace_back();
            stage.Factor = i;
            // A resistor is formed as an inductor of 0 H with its resistance as the loss, all of which
            // moves; a library's part moves its own immittance whole, as the pair's does.
            const bool resistor = pad.Element == PadElement::Resistor;
            const ElementKind kind = pad.Element == PadElement::Library     ? pad.Kind
                                     : pad.Element == PadElement::Capacitor ? ElementKind::Capacitor
                                                                            : ElementKind::Inductor;
            const bool inductor = kind == ElementKind::Inductor;
            stage.Shunt = pad.Where == Position::Shunt;
            stage.Reciprocal = inductor == stage.Shunt;
            stage.Scale = inductor ? 1 / ReferenceOhms : ReferenceOhms;
            const bool valued = pad.Element == PadElement::Inductor || pad.Element == PadElement::Capacitor;
            const TComplex fixed = valued && !(pad.Q > 0) ? TComplex{pad.Loss, 0.0} : TComplex{};
            const double value = resistor ? 0.0 : pad.Value, loss = resistor ? pad.Value : pad.Loss;
            stage.Terms.resize(2 * points_);
            for (std::size_t p = 0; p < points_; ++p) {
                const double f = loads.Frequencies[p];
                const TComplex own = ElementImmittance(kind, value, loss, models[k], f, TwoPi * f, cursors[k]);
                stage.Terms[2 * p] = fixed * stage.Scale;
                stage.Terms[2 * p + 1] = (own - fixed) * stage.Scale;
            }
            const std::size_t stop = i > 0 ? fitted[i - 1] + 1 : 0;
            if (stop == k)
                continue;
            stage.Run.resize(points_);
            for (std::size_t p = 0; p < points_; ++p) {
                // The run's matrix from the unit waves carried through it: (A, C) and (B, D).
                LadderWave voltage{1.0, 0.0}, current{0.0, 1.0};
                for (std::size_t h = k; h-- > stop;) {
                    const LadderSection s = section(h, p);
                    voltage.Through(s);
                    current.Through(s);
                }
                stage.Run[p] = {voltage.V, current.V, voltage.I, current.I};
            }
        }
    }

    std::size_t Points() const { return points_; }

    // The wave at the test port at a point with fitted part i moved by factors[i].
    LadderWave Wave(std::size_t point, std::span<const double> factors) const {
        LadderWave wave = base_[point];
        for (const Stage& stage : stages_) {
            const TComplex fixed = stage.Terms[2 * point], moved = stage.Terms[2 * point + 1];
            double kr = fixed.real() + factors[stage.Factor] * moved.real();
            double ki = fixed.imag() + factors[stage.Factor] * moved.imag();
            const double limit = ZeroLimit * stage.Scale;
            if (std::fabs(kr) > limit || std::fabs(ki) > limit) {
                if (stage.Reciprocal) {
                    const double norm = kr * kr + ki * ki;
                    kr /= norm;
                    ki = -ki / norm;
                }
                if (stage.Shunt)
                    wave.ThroughShunt({kr, ki});
                else
                    wave.ThroughSeries({kr, ki});
            }
            if (!stage.Run.empty()) {
                const ChainMatrix& m = stage.Run[point];
                const TComplex v = m.A * wave.V + m.B * wave.I;
                wave.I = m.C * wave.V + m.D * wave.I;
                wave.V = v;
            }
        }
        return wave;
    }

    double SquaredReflection(std::size_t point, std::span<const double> factors) const {
        return Wave(point, factors).SquaredReflection(1.0);
    }
    TComplex Reflection(std::size_t point, std::span<const double> factors) const {
        return Wave(point, factors).Reflection(1.0);
    }

private:
    struct Stage {
        std::size_t Factor = 0; // the fitted part's index
        bool Shunt = false;
        bool Reciprocal = false;
        double Scale = 1;
        std::vector<TComplex> Terms; // [2 p]: Fixed, [2 p + 1]: Moved, both times Scale
        std::vector<ChainMatrix> Run; // the held pads on the test port's side per point; empty: none
    };

    std::size_t points_ = 0;
    std::vector<LadderWave> base_; // per point: the load through the held pads at the DUT's end
    std::vector<Stage> stages_;    // from the DUT's end
};

} // namespace

std::vector<std::size_t> FittedParts(const Footprint& pads) {
    std::vector<std::size_t> fitted;
    for (std::size_t k = 0; k < pads.size(); ++k)
        if ((pads[k].Element == PadElement::Inductor || pads[k].Element == PadElement::Capacitor ||
             pads[k].Element == PadElement::Resistor || pads[k].Element == PadElement::Library) &&
            pads[k].Value > 0)
            fitted.push_back(k);
    return fitted;
}

YieldResult FootprintYield(const Footprint& pads, std::span<const ElementModel> models,
                           std::span<const std::size_t> fitted, std::span<const double> tolerances,
                           const BandLoads& loads, double targetDb, int trials, std::uint64_t seed, unsigned threads) {
    YieldResult result;
    if (loads.Frequencies.empty() || fitted.size() != tolerances.size())
        return result;
    const TrialFootprint circuit(pads, models, fitted, loads);
    const std::size_t parts = fitted.size(), points = circuit.Points();
    const double limit = std::pow(10.0, -targetDb / 10);

    double worst = 0;
    std::vector<double> factors(parts);
    for (std::uint32_t corner = 0; corner < (1u << parts); ++corner) {
        for (std::size_t i = 0; i < parts; ++i)
            factors[i] = corner & (1u << i) ? 1 + tolerances[i] : 1 - tolerances[i];
        for (std::size_t p = 0; p < points; ++p) {
            const double g2 = circuit.SquaredReflection(p, factors);
            if (!(g2 <= worst))
                worst = std::isnan(g2) ? Infinity : g2;
        }
    }
    result.WorstCornerDb = LossDb(worst);
    if (trials <= 0)
        return result;
    result.Trials = trials;
    const int passed = CountMeetingTrials(
        circuit, points, trials, limit, threads, std::vector<double>(parts),
        [&](std::uint64_t k, std::vector<double>& trial) { TrialFactors(tolerances, seed, k, trial); });
    result.Yield = static_cast<double>(passed) / trials;
    return result;
}

ToleranceSpread FootprintToleranceSpread(const Footprint& pads, std::span<const ElementModel> models,
                                         std::span<const std::size_t> fitted, std::span<const double> tolerances,
                                         const BandLoads& loads, int trials, std::uint64_t seed, int cloudTrials,
                                         unsigned threads) {
    ToleranceSpread spread;
    if (fitted.size() != tolerances.size())
        return spread;
    const TrialFootprint circuit(pads, models, fitted, loads);
    const std::size_t parts = fitted.size();
    const auto count = static_cast<std::size_t>(std::max(trials, 0));
    std::vector<double> factors(count * parts);
    for (std::size_t k = 0; k < count; ++k)
        TrialFactors(tolerances, seed, k, std::span<double>(factors).subspan(k * parts, parts));
    return SpreadOfTrials(circuit, loads, trials, cloudTrials, threads, [&](std::size_t k) {
        return std::span<const double>(factors).subspan(k * parts, parts);
    });
}

FootprintFindings SearchFootprint(const FootprintQuery& query) {
    using Problem = FootprintFindings::Problem;
    FootprintFindings result;
    const auto fail = [&](Problem fault, std::string error) {
        result.Fault = fault;
        result.Error = std::move(error);
        return std::move(result);
    };
    if (query.States.empty() || std::any_of(query.States.begin(), query.States.end(),
                                            [](const DutState& state) { return !state.Data; }))
        return fail(Problem::NoDut, {});
    if (std::string problem = FootprintProblem(query.Pads); !problem.empty())
        return fail(Problem::Footprint, std::move(problem));
    std::vector<std::size_t> freePads; // from the DUT's end
    for (std::size_t k = query.Pads.size(); k-- > 0;)
        if (IsFree(query.Pads[k]))
            freePads.push_back(k);
    if (freePads.empty())
        return fail(Problem::Footprint, "the footprint has no free pad (?, ?L or ?C) to search");
    std::string outside;
    result.Loads = StateLoadsInBands(query.States, query.Bands, outside);
    if (!outside.empty())
        return fail(Problem::StateOutside, std::move(outside));
    if (result.Loads.Frequencies.empty())
        return fail(Problem::NoFrequency, {});

    // The fixed pads as judged; the free ones computed as absent until they are chosen.
    Footprint pads;
    Footprint absent;
    for (const FootprintPad& pad : query.Pads) {
        pads.push_back(JudgedPad(pad, query.Losses));
        FootprintPad& a = absent.emplace_back(pads.back());
        if (IsFree(a)) {
            a = FootprintPad{};
            a.Where = pads.back().Where;
            a.Element = a.Where == Position::Series ? PadElement::Thru : PadElement::Open;
        }
    }
    std::vector<ElementModel> models;
    try {
        models = ResolvePadModels(absent);
    } catch (const std::exception& e) {
        return fail(Problem::Elements, e.what());
    }
    const std::vector<double>& frequencies = result.Loads.Frequencies;
    if (std::string problem = FootprintCoverageProblem(absent, models, frequencies); !problem.empty())
        return fail(Problem::Elements, std::move(problem));
    if (std::string problem = FootprintComputationProblem(absent, models, frequencies); !problem.empty())
        return fail(Problem::Footprint, std::move(problem));

    const double typicalFrequency = 0.5 * (frequencies.front() + frequencies.back());
    std::vector<std::vector<FootprintPad>> choices;
    for (const std::size_t k : freePads)
        choices.push_back(ChoicesOf(pads[k], query.Mode, query.Losses, typicalFrequency));
    const SearchSpace space(pads, models, result.Loads, freePads, std::move(choices), query.Rank);
    const std::size_t top = std::max<std::size_t>(query.Top, 1);

    const std::vector<std::vector<std::size_t>> full = Strided(space, 1);
    result.GridCandidates = GridSize(full);
    std::vector<Ranked> best = SeedPass(space, top, query.Threads, result.Evaluated);
    result.Exact = freePads.size() <= ExactFreePads || result.GridCandidates <= query.CandidateBudget;
    if (result.Exact)
        best = Pass(space, full, top, best, query.Threads, result.Evaluated);
    else
        best = BoundedSearch(space, top, query.CandidateBudget, query.Threads, std::move(best),
                             result.Evaluated);

    for (const Ranked& ranked : best) {
        FootprintAssignment& assignment = result.Best.emplace_back();
        assignment.Pads = Assigned(space, ranked);
        std::vector<ElementModel> assignedModels = models;
        for (const std::size_t k : freePads)
            assignedModels[k] = PadModel(assignment.Pads[k]);
        assignment.Score = FootprintScore(assignment.Pads, assignedModels, result.Loads);
        // Only the parts the search fitted move; the footprint's own pads are held.
        std::vector<std::size_t> fitted;
        for (const std::size_t k : FittedParts(assignment.Pads))
            if (IsFree(query.Pads[k]))
                fitted.push_back(k);
        const std::vector<double> tolerances(fitted.size(),
                                             query.Tolerance.value_or(DefaultTolerance(query.Mode)));
        assignment.Yield = FootprintYield(assignment.Pads, assignedModels, fitted, tolerances, result.Loads,
                                          query.TargetDb, query.Trials, query.Seed, ThreadCount(query.Threads));
        // Judged without losses, the fixed pads still go back as the user gave them: a row stored must
        // not take away the losses of the pads the search did not choose.
        for (std::size_t k = 0; k < query.Pads.size(); ++k)
            if (!IsFree(query.Pads[k]))
                assignment.Pads[k] = query.Pads[k];
    }
    return result;
}

} // namespace zemra
