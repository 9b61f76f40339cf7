#include "tuning/CurveWorker.h"

#include "fileio/FileReadError.h"
#include "touchstone/PartFiles.h"

#include <cmath>

namespace zemra {

CurveResult ComputeCurves(const CurveRequest& request) {
    CurveResult result;
    result.Serial = request.Serial;
    static const std::vector<double> none;
    const std::vector<double>& frequencies = request.Frequencies ? *request.Frequencies : none;
    try {
        result.Elements = ResolvePortElements(request.Parts, request.Model);
    } catch (const std::exception& e) {
        result.Error = e.what();
    }
    ComputeResponse(request.Model, request.Dut.get(), frequencies, result.Trace, result.Elements.get());
    if (request.Dut && request.WithRawDut) {
        result.RawDut.reserve(frequencies.size());
        for (const double f : frequencies)
            result.RawDut.push_back(DutLoadAt(*request.Dut, f).value_or(TComplex(NAN, NAN)));
    }
    for (const double f : request.MarkerFrequencies)
        result.Markers.push_back(ReadMarker(request.Model, request.Dut.get(), f, result.Elements.get()));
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
        result.Data = std::make_shared<const DutData>(ReadTouchstoneFile(request.FileName));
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
    result.Error = FileReadError(0, "cannot be read: " + reason, request.FileName).what();
    return result;
}

} // namespace zemra
