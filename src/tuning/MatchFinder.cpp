/*
 * Resolves the load once, from the DUT data or the query, then fixes the slot values and element
 * models that the losses choice calls for. Each topology is solved with these same inputs, and the
 * best snapped solution is tracked across them. A coverage problem is recorded beside the
 * solutions and does not stop the solving.
 */
#include "tuning/MatchFinder.h"

#include "model/Rf.h"
#include "model/Topology.h"
#include "touchstone/PartFiles.h"

#include <cmath>

namespace zemra {

namespace {

// A part file that does not reach the frequency is a problem of the topology. A library's slot is
// not held: the finder takes the library's parts that reach it and passes over the others.
void CheckCoverage(const ElementModels& elements, double frequency, TopologyMatches& found) {
    ElementModels held = elements;
    const TopologyLayout& layout = *TopologyOf(found.Topology);
    for (const CircuitElement* element : layout.Elements()) {
        ElementModel& model = held[element->Value];
        if (!model.Library)
            continue;
        // Cleared in the copy only, so a part held in a library's slot cannot raise a coverage
        // problem.
        model.Part.reset();
        for (const LibraryPart& part : model.Library->Parts())
            if (!part.Part->Covers(frequency))
                found.PartsLeftOut.push_back(part.Part->FileName());
    }
    found.CoverageProblem = held.CoverageProblem(found.Topology, {frequency});
}

} // namespace

bool IsLossy(const MatchSolution& solution) {
    // Negated so that a NaN loss counts as lossy.
    return !(LossDb(solution.Efficiency) <= LossyMatchDb);
}

MatchFindings FindMatches(const MatchQuery& query) {
    MatchFindings findings;
    findings.Load = query.Load;
    if (query.Dut) {
        const std::optional<TComplex> load = DutLoadAt(*query.Dut, query.Frequency);
        if (!load) {
            findings.OutsideDut = true;
            return findings;
        }
        findings.Load = *load;
    }
    findings.Values = FinderValues(query.Model, query.Losses);
    const ElementModels typical = TypicalPartModels(query.Frequency);
    // May point at the local `typical`, which therefore has to outlive the loop; null leaves the
    // values alone.
    const ElementModels* elements = query.Losses == MatchLosses::AsStored ? query.Elements.get()
                                    : query.Losses == MatchLosses::TypicalParts ? &typical
                                                                                : nullptr;
    for (const std::int32_t topology : query.Topologies) {
        TopologyMatches& found = findings.Topologies.emplace_back();
        found.Topology = topology;
        // CheckCoverage dereferences the layout, so an unknown topology must skip it; it still
        // gets an entry, without solutions.
        if (elements != nullptr && IsTopology(topology))
            CheckCoverage(*elements, query.Frequency, found);
        found.Solutions =
            SynthesizeMatch(topology, findings.Load, query.Frequency, findings.Values, query.Mode, elements);
        for (std::size_t i = 0; i < found.Solutions.size(); ++i) {
            const auto& best = findings.Best;
            // Indices stay valid when Topologies reallocates. Reflections of 0.05 and 0.03, then
            // 0.03 in the next topology, leave Best at (0, 1).
            if (!best || found.Solutions[i].SnappedReflection <
                             findings.Topologies[best->first].Solutions[best->second].SnappedReflection)
                findings.Best = std::pair{findings.Topologies.size() - 1, i};
        }
    }
    return findings;
}

} // namespace zemra
