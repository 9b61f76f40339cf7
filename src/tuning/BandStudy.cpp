/*
 * Judges how well topologies can match a DUT over frequency bands, and how the port's own circuit
 * fares there under part tolerances. StudyBand gathers the loads of the DUT states first, then the
 * element models, then searches each queried topology and estimates the yield of those that count
 * as a match. If the port's pair is asked for, it goes on to that circuit's yield, tolerance
 * spread and cloud, with a footprint taking its own path. The findings are filled as the steps go,
 * so a step that fails returns them with a fault and whatever came before it.
 */
#include "tuning/BandStudy.h"

#include "model/FootprintLadder.h"
#include "text/Numbers.h"
#include "text/Quoting.h"
#include "touchstone/PartFiles.h"
#include "tuning/FootprintSearch.h"
#include "tuning/MatchSynthesis.h"
#include "tuning/ResponseCurves.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace zemra {

// Edges and order are kept as given, with nothing sorted or merged; overlapping bands do no harm,
// since LoadsInBands takes each frequency once.
std::vector<FrequencyBand> FrequencyBands(const std::vector<std::pair<double, double>>& edges) {
    std::vector<FrequencyBand> bands;
    for (const auto& [low, high] : edges)
        bands.push_back({low, high});
    return bands;
}

// Written as a negated <= so that a NaN loss counts as lossy; a loss of exactly LossyMatchDb does
// not.
bool IsLossy(const BandMatch& match) {
    return !(match.SnappedScore.CircuitLossDb <= LossyMatchDb);
}

// The floor is inclusive: a worst return loss of 0.5 dB counts, 0.49 dB does not, and a NaN fails
// the comparison.
bool BandCounts(const BandMatch& match) {
    return match.Found && match.SnappedScore.WorstDb >= BandMatchFloorDb;
}

// The first state sets the frequencies and the others are interpolated at them. With two states
// and frequencies f1, f2 the points run f1 f1 f2 f2, loads in state order. An empty result with
// `outside` also empty means that there is no first state data or no frequency in the bands. Each
// further state must have its Data set.
BandLoads StateLoadsInBands(const std::vector<DutState>& states, std::span<const FrequencyBand> bands,
                            std::string& outside) {
    outside.clear();
    if (states.empty() || !states.front().Data)
        return {};
    const BandLoads first = LoadsInBands(*states.front().Data, bands);
    if (first.Frequencies.empty() || states.size() == 1)
        return first;
    const double low = first.Frequencies.front(), high = first.Frequencies.back();
    for (const DutState& state : states) {
        const std::vector<double>& f = state.Data->Frequencies;
        // The emptiness test comes first because front and back need an element. The negated
        // comparisons also refuse a state whose edge frequency is NaN.
        if (f.empty() || !(f.front() <= low) || !(f.back() >= high)) {
            outside = Quoted(state.Name) + " covers " +
                      (f.empty() ? std::string("no frequency")
                                 : NumberText(f.front()) + " to " + NumberText(f.back()) + " Hz") +
                      ", not all of the first state's frequencies in the bands, " + NumberText(low) + " to " +
                      NumberText(high) + " Hz";
            return {};
        }
    }
    BandLoads loads;
    loads.States = states.size();
    for (std::size_t k = 0; k < first.Frequencies.size(); ++k) {
        loads.Frequencies.push_back(first.Frequencies[k]);
        loads.Loads.push_back(first.Loads[k]);
        for (std::size_t s = 1; s < states.size(); ++s) {
            loads.Frequencies.push_back(first.Frequencies[k]);
            // Dereferenced without a test, relying on the loop above having refused any state that
            // does not span low to high.
            loads.Loads.push_back(*DutLoadAt(*states[s].Data, first.Frequencies[k]));
        }
    }
    return loads;
}

namespace {

// At most `most` of the loads' frequencies (most >= 2), evenly spread by index with both ends, each
// with all its states.
BandLoads EvenlySpread(const BandLoads& loads, std::size_t most) {
    const std::size_t n = loads.FrequencyCount();
    if (n <= most)
        return loads;
    BandLoads fewer;
    fewer.States = loads.States;
    for (std::size_t k = 0; k < most; ++k) {
        // Multiplying before the integer division spreads the rounding: 11 frequencies cut to 5
        // give indices 0, 2, 5, 7, 10. Times States, this is the offset of a frequency's first
        // point, so its states stay together. A `most` of 1 would divide by zero.
        const std::size_t first = k * (n - 1) / (most - 1) * loads.States;
        fewer.Frequencies.insert(fewer.Frequencies.end(), loads.Frequencies.begin() + first,
                                 loads.Frequencies.begin() + first + loads.States);
        fewer.Loads.insert(fewer.Loads.end(), loads.Loads.begin() + first,
                           loads.Loads.begin() + first + loads.States);
    }
    return fewer;
}

// The first state's frequencies for which `covers` holds, and with several states those that every
// state covers, the others interpolated there: the loads a spread is computed over.
template <typename Covers>
BandLoads SpreadLoads(const std::vector<DutState>& states, const Covers& covers, std::vector<double>& judged) {
    const DutData& first = *states.front().Data;
    std::vector<double> frequencies;
    std::vector<std::vector<TComplex>> stateLoads(states.size());
    for (std::size_t i = 0; i < first.Frequencies.size() && i < first.S.S11.size(); ++i)
        if (covers(first.Frequencies[i])) {
            frequencies.push_back(first.Frequencies[i]);
            stateLoads[0].push_back(first.S.S11[i]);
        }
    for (std::size_t s = 1; s < states.size(); ++s)
        stateLoads[s] = DutLoadsAt(*states[s].Data, frequencies);
    BandLoads covered;
    covered.States = states.size();
    for (std::size_t k = 0; k < frequencies.size(); ++k) {
        // A NaN load in one state drops the frequency for all of them, because BandLoads needs
        // exactly States points per frequency.
        if (std::any_of(stateLoads.begin(), stateLoads.end(),
                        [k](const std::vector<TComplex>& loads) { return std::isnan(loads[k].real()); }))
            continue;
        // `judged` gets the frequency once, while `covered` gets it once per state, so the two
        // differ in length when there are several states.
        judged.push_back(frequencies[k]);
        for (const std::vector<TComplex>& loads : stateLoads) {
            covered.Frequencies.push_back(frequencies[k]);
            covered.Loads.push_back(loads[k]);
        }
    }
    return covered;
}

// The port's footprint as its pair is judged: its fitted parts (FittedParts) move within the query's
// tolerance, or the mode's, every other pad held.
BandFindings StudyFootprint(const BandQuery& query, BandFindings result) {
    // The middle of the judged range, 2.44 GHz for loads from 2.40 to 2.48 GHz. The loads must not
    // be empty, which StudyBand has checked.
    const double typical = 0.5 * (result.Loads.Frequencies.front() + result.Loads.Frequencies.back());
    Footprint pads;
    for (const FootprintPad& stored : query.Model.Pads) {
        FootprintPad& pad = pads.emplace_back(JudgedPad(stored, query.Losses));
        const bool inductor = pad.Element == PadElement::Inductor;
        // Typical losses replace those of inductor and capacitor pads only. This has to happen
        // before the models are resolved from the pads below.
        if (query.Losses == MatchLosses::TypicalParts && (inductor || pad.Element == PadElement::Capacitor)) {
            pad.Loss = 0;
            pad.Q = inductor ? TypicalInductorQ : TypicalCapacitorQ;
            pad.QFrequency = typical;
            pad.Law = LossLaw::ConstantQ;
        }
    }
    std::vector<ElementModel> models;
    try {
        models = ResolvePadModels(pads);
    } catch (const std::exception& e) {
        result.Fault = BandFindings::Problem::Elements;
        result.Error = e.what();
        return result;
    }
    if (std::string problem = FootprintComputationProblem(pads, models, result.Loads.Frequencies);
        !problem.empty()) {
        result.Fault = BandFindings::Problem::PortPair;
        result.Error = std::move(problem);
        return result;
    }
    // Each fitted part's tolerance as the pair's elements have theirs: the one chosen, else a
    // library's own figure or the mode's.
    const std::vector<std::size_t> fitted = FittedParts(pads);
    std::vector<double> tolerances;
    try {
        for (const std::size_t k : fitted) {
            // A library is asked for its tolerance only when the query gives none; an exception
            // from it ends the study as an Elements fault.
            std::optional<double> own;
            if (!query.Tolerance && models[k].Library)
                own = models[k].Library->Tolerance();
            tolerances.push_back(query.Tolerance.value_or(own.value_or(DefaultTolerance(query.Mode))));
        }
    } catch (const std::exception& e) {
        result.Fault = BandFindings::Problem::Elements;
        result.Error = e.what();
        return result;
    }
    // A footprint may have more fitted parts than the two places here, so the range is reported:
    // 0.02, 0.05 and 0.1 become {0.02, 0.1}. The yield and the spreads below still use each part's
    // own figure.
    if (tolerances.empty())
        result.PairTolerances.fill(query.Tolerance.value_or(DefaultTolerance(query.Mode)));
    else
        result.PairTolerances = {*std::min_element(tolerances.begin(), tolerances.end()),
                                 *std::max_element(tolerances.begin(), tolerances.end())};
    result.PairYield = FootprintYield(pads, models, fitted, tolerances, result.Loads, query.TargetDb, query.Trials,
                                      query.Seed);
    StateSpread& spread = result.Spreads.emplace_back();
    // The spread runs over the first state's whole file, not just the bands, wherever the parts
    // cover it; a pad without a part file sets no limit.
    const BandLoads covered = SpreadLoads(
        query.States,
        [&](double f) {
            return std::all_of(models.begin(), models.end(),
                               [f](const ElementModel& model) { return !model.Part || model.Part->Covers(f); });
        },
        spread.Frequencies);
    spread.Spread = FootprintToleranceSpread(pads, models, fitted, tolerances, covered,
                                             std::min(query.Trials, EnvelopeTrials), query.Seed, 0);
    result.Cloud = FootprintToleranceSpread(pads, models, fitted, tolerances,
                                            EvenlySpread(result.Loads, CloudFrequencies), CloudTrials, query.Seed,
                                            CloudTrials)
                       .Cloud;
    return result;
}

} // namespace

BandFindings StudyBand(const BandQuery& query) {
    using Problem = BandFindings::Problem;
    BandFindings result;
    // Moves `result` out, so each use must return at once and not touch it afterwards.
    const auto fail = [&](Problem fault, std::string error) {
        result.Fault = fault;
        result.Error = std::move(error);
        return std::move(result);
    };
    // Checked for every state here because the functions called below dereference Data without
    // testing it.
    if (query.States.empty() || std::any_of(query.States.begin(), query.States.end(),
                                            [](const DutState& state) { return !state.Data; }))
        return fail(Problem::NoDut, {});
    std::string outside;
    result.Loads = StateLoadsInBands(query.States, query.Bands, outside);
    // Must come before the empty test: a state that falls short also leaves the loads empty and
    // would otherwise be reported as NoFrequency.
    if (!outside.empty())
        return fail(Problem::StateOutside, std::move(outside));
    if (result.Loads.Frequencies.empty())
        return fail(Problem::NoFrequency, {});
    const std::array<double, SlotCount> values = FinderValues(query.Model, query.Losses);
    try {
        if (query.Losses == MatchLosses::AsStored)
            result.Elements = ResolveBandElements(query.Parts, query.Model);
    } catch (const std::exception& e) {
        return fail(Problem::Elements, e.what());
    }
    // Typical parts take the place of the port's stored elements, with their models set at the
    // middle of the judged range.
    if (query.Losses == MatchLosses::TypicalParts) {
        auto typical = std::make_shared<BandElements>();
        typical->Models = TypicalPartModels(
            0.5 * (result.Loads.Frequencies.front() + result.Loads.Frequencies.back()));
        result.Elements = std::move(typical);
    }
    const BandElements* elements = result.Elements.get();

    // Coverage is checked for all topologies before the first search, so a fixed part that falls
    // short ends the study early. Library parts that fall short are only listed, as the search
    // leaves them out.
    if (elements != nullptr)
        for (const std::int32_t topology : query.Topologies) {
            if (std::string problem = elements->CoverageProblem(topology, result.Loads.Frequencies);
                !problem.empty())
                return fail(Problem::Elements, std::move(problem));
            for (std::string& name : elements->PartsLeftOut(topology, result.Loads.Frequencies))
                result.PartsLeftOut.push_back({topology, std::move(name)});
        }
    for (const std::int32_t topology : query.Topologies) {
        // Matches and Yields grow together, so the same index in both belongs to the same
        // topology. A match that does not count keeps a default yield and cannot become Best,
        // which is an index into Matches.
        const BandMatch& match = result.Matches.emplace_back(
            OptimiseBand(topology, result.Loads, values, query.Mode, 0, elements, query.Rank));
        YieldResult& yield = result.Yields.emplace_back();
        if (!BandCounts(match))
            continue;
        yield = EstimateYield(topology, match.Snapped, values, result.Loads, query.TargetDb,
                              ElementTolerances(topology, query.Mode, elements, query.Tolerance),
                              query.Trials, query.Seed, 0, elements);
        if (!result.Best || BetterBandMatch(match, result.Matches[*result.Best], query.Rank))
            result.Best = result.Matches.size() - 1;
    }

    // From here on the port's own circuit is judged, which need not be among the queried
    // topologies.
    const std::int32_t topology = query.Model.Circuit;
    if (query.PortPair && topology == FootprintCircuit)
        return StudyFootprint(query, std::move(result));
    if (!query.PortPair || !IsTopology(topology))
        return result;
    result.Pair = PortBandPair(query.Model, elements);
    result.PairTolerances = ElementTolerances(topology, query.Mode, elements, query.Tolerance);
    BandCircuit circuit(topology, values, elements);
    // The pair has to be bound before RangeProblem and Covers are asked, since both answer for the
    // bound parts.
    circuit.Bind(result.Pair);
    for (const double f : result.Loads.Frequencies)
        if (std::string problem = circuit.RangeProblem(f); !problem.empty())
            return fail(Problem::PortPair, std::move(problem));
    result.PairYield = EstimateYield(topology, result.Pair, values, result.Loads, query.TargetDb,
                                     result.PairTolerances, query.Trials, query.Seed, 0, elements);
    StateSpread& spread = result.Spreads.emplace_back();
    const BandLoads covered =
        SpreadLoads(query.States, [&](double f) { return circuit.Covers(f); }, spread.Frequencies);
    spread.Spread = ComputeToleranceSpread(topology, result.Pair, values, covered, result.PairTolerances,
                                           std::min(query.Trials, EnvelopeTrials), query.Seed, 0, elements);
    // The cloud comes from a separate run with its own trial count, on at most CloudFrequencies of
    // the band frequencies.
    result.Cloud =
        ComputeToleranceSpread(topology, result.Pair, values, EvenlySpread(result.Loads, CloudFrequencies),
                               result.PairTolerances, CloudTrials, query.Seed, CloudTrials, elements)
            .Cloud;
    return result;
}

} // namespace zemra
