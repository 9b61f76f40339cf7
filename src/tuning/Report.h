#pragma once

#include "model/ElementKinds.h"
#include "model/ElementModels.h"
#include "model/PortModel.h"
#include "tuning/BandStudy.h"
#include "tuning/Bom.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zemra {

// What a port's report is made from: the port as stored and the band study of its values as the
// Response window shows it.
struct ReportQuery {
    PortModel Model{};
    PortParts Parts{};
    // The study of the port's own pair over the bands; nullptr when there is none, `BandNote` then
    // saying why.
    std::shared_ptr<const BandFindings> Band;
    std::vector<FrequencyBand> Bands;
    double TargetDb = 0;
    // The losses the study was made with.
    MatchLosses Losses = MatchLosses::AsStored;
    std::string BandNote;
};

// One element of the port's circuit, from the test port.
struct ReportElement {
    ElementKind Kind = ElementKind::Inductor;
    Position Where = Position::Series;
    ElementSlot ValueSlot{};
    ElementSlot LossSlot{};
    // The effective value and loss (henry or farad; ohm or siemens).
    double Value = 0;
    double Loss = 0;
    // The loss as a Q at a frequency in hertz instead of the loss slot, when the slot has one.
    std::optional<double> Q;
    double QFrequency = 0;
    LossLaw Law = LossLaw::ConstantQ;
    // The part file and the part library the element takes, as file names without folders (8-bit,
    // the system's code page); empty for none.
    std::string PartFile;
    std::string Library;
};

// The port's pair judged over the bands: the figures at the judged frequencies, each frequency on
// its worst state, and the yield of its tolerances with their worst corner.
struct ReportBand {
    std::vector<FrequencyBand> Bands;
    double TargetDb = 0;
    std::size_t Frequencies = 0;
    BandScore Score;
    YieldResult Yield;
    std::array<double, 2> Tolerances{};
};

// A report's sections as data; the window writes them as a page.
struct Report {
    std::string CircuitName;
    // A topology's two elements; none for a footprint, whose pads the bill of materials lists.
    std::vector<ReportElement> Elements;
    std::optional<ReportBand> Band;
    // Why there are no band figures (a failed study's reason included); empty when there are.
    std::string BandProblem;
    std::vector<BomRow> Bom;
    // Why the bill of materials could not be made; empty when it was.
    std::string BomProblem;
};

// The sections of the query's port. Part files and libraries are read through their caches, so this
// belongs on a worker; a part that cannot be read leaves the bill of materials empty with the reason.
Report BuildReport(const ReportQuery& query);

} // namespace zemra
