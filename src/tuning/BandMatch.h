#pragma once

#include "model/ElementModels.h"
#include "model/Ladder.h"
#include "model/PortModel.h"
#include "model/Topology.h"
#include "touchstone/PartFiles.h"
#include "touchstone/TouchstoneReader.h"
#include "tuning/MatchSynthesis.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zemra {

// A frequency band in hertz, both edges included.
struct FrequencyBand {
    double Low = 0;
    double High = 0;
};

// The loads a band match is judged on, as points of a frequency and a load reflection there. With one
// DUT state (LoadsInBands): the DUT file's own frequencies that lie inside any of the bands, in
// ascending order, each once, with the DUT's load reflection there; nothing is interpolated, so every
// figure can be checked against the file. With several states (a matching network that must work in
// free space, in the hand, in its enclosure) each frequency has one point per state, the points of a
// frequency side by side: a pair is judged at each frequency on the state it matches worst.
struct BandLoads {
    std::vector<double> Frequencies; // hertz, one per point
    std::vector<TComplex> Loads;
    std::size_t States = 1; // points per frequency

    std::size_t FrequencyCount() const { return States == 0 ? 0 : Frequencies.size() / States; }
};

BandLoads LoadsInBands(const DutData& dut, std::span<const FrequencyBand> bands);

// What a band match is judged by, at each frequency on the state it matches worst and then on the
// worst frequency.
enum class BandRank {
    ReturnLoss,     // the return loss at the test port
    DeliveredPower, // the power that reaches the DUT as a share of what a 50 ohm source at the test
                    // port offers: the mismatch and the circuit's own losses together
};

// The search range of the band optimiser; 0 (the absent element) is always a candidate as well.
inline constexpr double SmallestSearchInductance = 1e-10;
inline constexpr double LargestSearchInductance = 1e-6;
inline constexpr double SmallestSearchCapacitance = 1e-13;
inline constexpr double LargestSearchCapacitance = 1e-9;

// The values of a mode's scale inside the search range for an element kind, ascending, 0 first.
std::vector<double> CandidateValues(ElementKind kind, std::int32_t mode);

// One part of a library as a candidate of the band search: its equivalent value and its model.
struct BandPart {
    double Value = 0;
    ElementModel Model;
};

// A port's elements beyond their values, as the band optimiser and the tolerance analysis see them.
// A slot with a part file is held fixed at that part; a slot with a part library has the library's
// parts as its candidates, plus the absent element.
struct BandElements {
    // The slots' loss laws and fixed parts; a library slot holds what it is without a part.
    ElementModels Models;
    std::array<std::shared_ptr<const PartLibrary>, SlotCount> Libraries{};
    // Each library's parts, one per distinct value (the one PartLibrary::Pick gives for that value),
    // ascending.
    std::array<std::vector<BandPart>, SlotCount> LibraryParts{};
    // A library's own tolerance as a share of the value, where its folder gives one.
    std::array<std::optional<double>, SlotCount> LibraryTolerances{};

    bool Fixed(ElementSlot slot) const { return Models[slot].Part != nullptr; }
    bool FromLibrary(ElementSlot slot) const { return Libraries[static_cast<std::size_t>(CodeOf(slot))] != nullptr; }
    // Why the topology cannot be judged at these frequencies: a fixed part that does not cover one of
    // them; an empty text otherwise.
    std::string CoverageProblem(std::int32_t topology, const std::vector<double>& frequencies) const;
    // The parts of the topology's libraries that do not cover the frequencies, which the search leaves
    // out, by file name.
    std::vector<std::string> PartsLeftOut(std::int32_t topology, const std::vector<double>& frequencies) const;
};

// The band elements of a port's stored slots; nullptr when no slot needs more than its values.
// Throws TouchstoneReadError as ResolveElementModels does, or for a library's bad tolerance.
std::shared_ptr<const BandElements> ResolveBandElements(const PortParts& parts, const PortModel& model);

// The value a pair entry of a slot is shown with: a fixed part's equivalent value at its file's lowest
// frequency above 0 Hz (PartValueFrequency, as a library part's value is taken), any other value as it is.
double ShownBandValue(const BandElements* elements, ElementSlot slot, double value);

// The port's own pair for its circuit, in MatchedSlots order: a library slot's picked part as its
// value (0 when the slot's base value is 0), the effective values otherwise.
std::array<double, 2> PortBandPair(const PortModel& model, const BandElements* elements);

// What fills one of a topology's two element positions: a value (0: absent) with its slot's loss, or
// with a model's loss law or part. A part's own immittance (the impedance of an inductor, the
// admittance of a capacitor) is taken Scale times.
struct BandCandidate {
    double Value = 0;
    const ElementModel* Model = nullptr; // nullptr: the value and its loss slot
    double Scale = 1;
};

// A topology's circuit with the port's values, losses and elements, whose two elements are filled by
// candidates. Every evaluation of the band optimiser and the tolerance analysis goes through it, and
// through it to the element function of the models.
class BandCircuit {
public:
    BandCircuit(std::int32_t topology, const std::array<double, SlotCount>& values, const BandElements* elements);

    const TopologyLayout* Layout() const { return layout_; }
    // Whether the layout's element (0 first, 1 second) is held at a part file.
    bool Fixed(std::size_t position) const;
    // Whether its candidates are a library's parts.
    bool FromLibrary(std::size_t position) const;
    // The candidate a value of the layout's element stands for: a fixed slot's part whatever the
    // value, a library slot's part picked by the value, the value with its loss law otherwise.
    BandCandidate CandidateOf(std::size_t position, double value) const;
    // The layout's element's candidates of the search: a fixed slot's part; a library's parts after
    // the absent element; the mode's values otherwise. Parts that do not cover [low, high] are left out.
    std::vector<BandCandidate> Candidates(std::size_t position, std::int32_t mode, double low, double high) const;
    // The section the candidate forms in the layout's element's position; a part's cursor is kept
    // per position, so a rising sweep walks on.
    LadderSection Section(std::size_t position, const BandCandidate& candidate, double frequency) {
        return SectionOf(position == 0 ? layout_->First : layout_->Second,
                         OwnImmittance(position, candidate, frequency));
    }

    // The pair (MatchedSlots order) as candidates, each moved by its factor: a value times it, a
    // part's immittance times it. Then Evaluate judges it at a frequency.
    void Bind(const std::array<double, 2>& pair, const std::array<double, 2>& factors = {1.0, 1.0});
    CircuitPower Evaluate(double frequency, TComplex load);
    // The wave at the test port of the bound pair (reference 50 ohm), for a unit incident voltage at
    // the load.
    LadderWave Carry(double frequency, TComplex load) {
        LadderWave wave = LadderWave::AtLoad(load, ReferenceOhms);
        ForEachSection(
            *layout_,
            [&](const CircuitElement& element) {
                const std::size_t position = &element == &layout_->First ? 0 : 1;
                return Section(position, bound_[position], frequency);
            },
            [&](const LadderSection& section) { wave.Through(section); });
        return wave;
    }
    // Whether the bound parts cover the frequency; if not, which one does not, by PartData::RangeProblem.
    bool Covers(double frequency) const;
    std::string RangeProblem(double frequency) const;

private:
    // The layout's element's own immittance with the candidate (ElementImmittance), a part's taken
    // the candidate's scale times.
    TComplex OwnImmittance(std::size_t position, const BandCandidate& candidate, double frequency);

    const TopologyLayout* layout_ = nullptr;
    const BandElements* elements_ = nullptr;
    bool straight_ = true; // the layout's first element is MatchedSlots' first
    std::array<double, SlotCount> slots_{};
    std::array<std::size_t, 2> cursors_{};
    std::array<BandCandidate, 2> bound_{}; // layout order
};

// Return losses in dB over the evaluation frequencies, each frequency's the one of its worst state:
// the smallest and the mean (infinite for a perfect match at a frequency).
struct BandScore {
    double WorstDb = 0;
    double MeanDb = 0;
    // The power delivered to the DUT as a share of the available power, in dB (0 at best), the same
    // way: the smallest over the frequencies, each frequency's that of its worst state, and the mean.
    double WorstPowerDb = 0;
    double MeanPowerDb = 0;
    // The largest share of the power taken at the test port that the circuit's own losses take, in dB
    // (CircuitPower::Efficiency): a pair above LossyMatchDb matches by burning power.
    double CircuitLossDb = 0;
};

// The score of a pair of values given in MatchedSlots order, by BandCircuit.
BandScore ScoreBandPair(std::int32_t topology, std::array<double, 2> pair, const std::array<double, SlotCount>& values,
                        const BandLoads& loads, const BandElements* elements = nullptr);

struct BandMatch {
    std::int32_t Topology = 0;
    bool Found = false;                 // false when no pair gives a finite reflection everywhere
    // In MatchedSlots order, values of the mode's scale or 0; a library part's value; a fixed part's
    // slot value as given.
    std::array<double, 2> Snapped{};
    BandScore SnappedScore;
    // The best unsnapped pair, in MatchedSlots order. A library slot keeps the snapped part (or its
    // absence) there: its parts have no values between them.
    std::array<double, 2> Continuous{};
    double ContinuousWorstDb = 0;   // its worst return loss
    double ContinuousPowerDb = 0;   // its worst delivered power (BandScore::WorstPowerDb)
};

// A band match's worst and mean figure under a rank, larger being better: the return losses, or the
// delivered powers in dB.
double WorstFigureDb(const BandScore& score, BandRank rank);
double MeanFigureDb(const BandScore& score, BandRank rank);

// The pair of the mode's scale (or absent) that maximises the rank's smallest figure over the loads
// (the return loss, or the delivered power), a tie going to the larger mean figure and then to the
// smaller values, searched over the whole grid: a pair is dropped only once one point shows it worse
// than the best found, so the result is the grid's optimum. Then the continuous optimum, found by a
// pattern search from it, which never ends worse. `threads` 0 spreads the grid over the cores when
// it is large enough to gain from them. `elements` nullptr: every element is its value and loss slot.
// A fixed part must cover the loads' frequencies (BandElements::CoverageProblem). The search keeps
// tables of a bounded number of points, whatever the number of loads.
BandMatch OptimiseBand(std::int32_t topology, const BandLoads& loads, const std::array<double, SlotCount>& values,
                       std::int32_t mode, unsigned threads = 0, const BandElements* elements = nullptr,
                       BandRank rank = BandRank::ReturnLoss);

// The nine topologies in code order.
std::vector<BandMatch> OptimiseAllTopologies(const BandLoads& loads, const std::array<double, SlotCount>& values,
                                             std::int32_t mode, unsigned threads = 0,
                                             const BandElements* elements = nullptr,
                                             BandRank rank = BandRank::ReturnLoss);

// Whether one band match is better than another under the rank: larger worst figure, then larger
// mean.
bool BetterBandMatch(const BandMatch& x, const BandMatch& y, BandRank rank = BandRank::ReturnLoss);

// The smallest worst-case return loss, in dB, that counts as a match of a topology.
inline constexpr double BandMatchFloorDb = 0.5;

} // namespace zemra
