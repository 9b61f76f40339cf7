/*
 * Does the work that CurveWorker and DutReader run on their threads: computing all the Response
 * window draws, and reading a DUT file. Each result carries its request's serial so the receiver
 * can match the two. Expected file errors become text in the result; other exceptions reach the
 * worker, which answers through CurvesFailed or DutReadFailed.
 */
#include "tuning/CurveWorker.h"

#include "fileio/FileNames.h"
#include "fileio/FileReadError.h"
#include "touchstone/PartFiles.h"

#include <algorithm>
#include <cmath>

namespace zemra {

CurveResult ComputeCurves(const CurveRequest& request) {
    CurveResult result;
    result.Serial = request.Serial;
    // Static, so the reference below stays valid when the request has no frequencies; markers are
    // still read then.
    static const std::vector<double> none;
    const std::vector<double>& frequencies = request.Frequencies ? *request.Frequencies : none;
    try {
        // Caught here so that an unreadable part file costs only the element models: Elements
        // stays null and everything below runs on nominal values.
        result.Elements = ResolvePortElements(request.Parts, request.Model);
    } catch (const std::exception& e) {
        result.Error = e.what();
    }
    ComputeResponse(request.Model, request.Dut.get(), frequencies, result.Trace, result.Elements.get());
    if (request.Dut && request.WithRawDut)
        result.RawDut = DutLoadsAt(*request.Dut, frequencies);
    std::vector<TComplex> markers;
    result.LargestMagnitude = LargestMagnitude(result.Trace.Reflection);
    for (const double f : request.MarkerFrequencies) {
        const MarkerReading& m =
            result.Markers.emplace_back(ReadMarker(request.Model, request.Dut.get(), f, result.Elements.get()));
        markers.push_back(m.Reflection);
        // One non-finite marker must not spoil the maximum.
        if (m.Finite)
            result.LargestMagnitude = std::max(result.LargestMagnitude, m.Magnitude);
    }
    // The arcs' points join the markers so that the chart radius, computed next, has room for
    // them.
    if (!request.MarkerFrequencies.empty()) {
        result.Arcs = ElementArcs(request.Model, request.Dut.get(), request.MarkerFrequencies.front(),
                                  result.Elements.get());
        for (const ElementArc& arc : result.Arcs)
            markers.insert(markers.end(), arc.Path.begin(), arc.Path.end());
    }
    result.ChartRadius = zemra::ChartRadius({&result.Trace.Reflection, &result.RawDut}, markers);
    result.Plot = ComputePlotCurves(result.Trace, result.Markers, request.Columns, request.LossTicks);
    result.SweepSearch = SearchBestMatch(result.Trace, {}, request.SearchLevelDb);
    // An empty band list means the whole trace to SearchBestMatch, as in the call above, so
    // without bands the search is skipped.
    result.BandSearch = request.SearchBands.empty()
                            ? MarkerSearch{}
                            : SearchBestMatch(result.Trace, request.SearchBands, request.SearchLevelDb);
    return result;
}

CurveResult CurvesFailed(const CurveRequest& request, const std::string& reason) {
    CurveResult result;
    result.Serial = request.Serial;
    result.Failure = reason;
    return result;
}

DutReadResult ReadDut(const DutReadRequest& request) {
    DutReadResult result;
    result.Serial = request.Serial;
    result.Port = request.Port;
    result.FileName = request.FileName;
    try {
        result.File = request.File ? request.File
                                   : std::make_shared<const DutData>(ReadTouchstoneFile(request.FileName));
        // Can only be checked once the file is there: port 3 of a two-port file becomes 1.
        result.DutPort = request.DutPort >= 1 && request.DutPort <= result.File->Ports ? request.DutPort : 1;
        // Port 1 is S11 as read: the file's own data serves.
        result.Data = result.DutPort == 1
                          ? result.File
                          : std::make_shared<const DutData>(DutSeenAtPort(*result.File, result.DutPort));
    } catch (const TouchstoneReadError& e) {
        result.Error = e.what();
    }
    return result;
}

DutReadResult DutReadFailed(const DutReadRequest& request, const std::string& reason) {
    DutReadResult result;
    result.Serial = request.Serial;
    result.Port = request.Port;
    result.FileName = request.FileName;
    // The exception is built only for its message, never thrown, so the text has the form of other
    // read errors.
    result.Error = FileReadError(0, "cannot be read: " + reason, NativeFromPath(request.FileName)).what();
    return result;
}

} // namespace zemra
