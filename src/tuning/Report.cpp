/*
 * Gathers a port's report as data in three sections: the circuit's elements, the figures over the
 * bands and the bill of materials. The sections stand apart, so a band study or a bill that cannot
 * be had leaves its reason in its own field and the rest is still filled in.
 */
#include "tuning/Report.h"

#include "model/ElementScales.h"
#include "model/Topology.h"
#include "tuning/MatchSynthesis.h"

#include <exception>

namespace zemra {
namespace {

// A model file written on Windows separates folders by "\", one written elsewhere by "/"; either
// names the same file. A library's folder may end in a separator.
std::string FileNameOf(std::string path) {
    // Separators at the end go first, or the name after the last one would be empty: "parts/caps/"
    // gives "caps". A path made of separators alone gives an empty name.
    while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty answer lets BuildReport dereference the query's Band, so a null Band has to come with a
// BandNote that says why. The study's own error comes before the checks that read its loads.
std::string BandProblemOf(const ReportQuery& query) {
    if (!query.Band)
        return query.BandNote;
    const BandFindings& band = *query.Band;
    if (!band.Error.empty())
        return band.Error;
    if (band.Loads.Frequencies.empty())
        return "no DUT frequency lies inside the bands";
    if (!IsTopology(query.Model.Circuit))
        return "a footprint's pads are not judged over the bands";
    return {};
}

} // namespace

Report BuildReport(const ReportQuery& query) {
    Report report;
    const PortModel& model = query.Model;
    if (model.Circuit == FootprintCircuit)
        report.CircuitName = "Footprint";
    else
        report.CircuitName = std::string(TopologyName(model.Circuit));
    // A circuit without a topology layout, such as a footprint, leaves the element list empty.
    if (const TopologyLayout* layout = TopologyOf(model.Circuit)) {
        const std::array<double, SlotCount> values = EffectiveValues(model);
        for (const CircuitElement* element : layout->Elements()) {
            ReportElement& shown = report.Elements.emplace_back();
            shown.Kind = element->Kind;
            shown.Where = element->Where;
            shown.ValueSlot = element->Value;
            shown.LossSlot = element->Loss;
            shown.Value = values[std::size_t(CodeOf(element->Value))];
            shown.Loss = values[std::size_t(CodeOf(element->Loss))];
            const SlotParts& parts = query.Parts[element->Value];
            // Q stays unset without a positive stored Q, which tells a reader that the loss slot's
            // value applies.
            if (parts.Q > 0) {
                shown.Q = parts.Q;
                shown.QFrequency = parts.QFrequency;
                shown.Law = parts.Law();
            }
            shown.PartFile = FileNameOf(parts.Part);
            shown.Library = FileNameOf(parts.Library);
        }
    }

    report.BandProblem = BandProblemOf(query);
    if (report.BandProblem.empty()) {
        const BandFindings& band = *query.Band;
        ReportBand& figures = report.Band.emplace();
        figures.Bands = query.Bands;
        figures.TargetDb = query.TargetDb;
        figures.Frequencies = band.Loads.FrequencyCount();
        // The score is worked out afresh from the study's pair, loads and element models, so the
        // query's Losses must be the ones the study was made with.
        figures.Score = ScoreBandPair(model.Circuit, band.Pair, FinderValues(model, query.Losses), band.Loads,
                                      band.Elements.get());
        figures.Yield = band.PairYield;
        figures.Tolerances = band.PairTolerances;
    }

    // Only the bill is lost to a part that cannot be read; the elements and band figures are
    // already in the report.
    try {
        report.Bom = PortBom(model, query.Parts);
    } catch (const std::exception& e) {
        report.BomProblem = e.what();
    }
    return report;
}

} // namespace zemra
