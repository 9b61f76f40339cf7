#pragma once

#include "tuning/BandMatch.h"
#include "tuning/CurveWorker.h"
#include "tuning/ResponseCurves.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zemra {

// How far what the analyzer measured after its fixture lies from what the Response window predicts,
// at the trace's frequencies inside the bands.
struct TraceComparison {
    // The points compared: inside the bands, finite on both sides.
    std::size_t Points = 0;
    // No band was given, or none holds a frequency of the trace: the whole trace was compared.
    bool WholeTrace = false;
    // The largest |measured - predicted| reflection, and where.
    double LargestDelta = 0;
    double DeltaFrequency = 0;
    // The largest difference of the return losses in dB, each taken at most PlotLimitDb (a perfect
    // match has none that is finite), and where.
    double LargestLossDifferenceDb = 0;
    double LossFrequency = 0;
};

// Compares two reflections given at the same frequencies (hertz), point by point, within the bands.
TraceComparison CompareTraces(const std::vector<double>& frequencies, const std::vector<TComplex>& measured,
                              const std::vector<TComplex>& predicted, std::span<const FrequencyBand> bands);

// A difference larger than this in |reflection| is more than the Touchstone file's rounding: the
// analyzer does something else than the window predicts.
inline constexpr double VerifyLimit = 0.01;

// A port's trace after the fixture, and what the window predicts for it.
struct VerifyRequest {
    std::uint64_t Serial = 0;
    // The port's model, parts and DUT, as the curves take them; the frequencies are the trace's.
    PortModel Model;
    PortParts Parts{};
    std::shared_ptr<const DutData> Dut;
    std::shared_ptr<const std::vector<double>> Frequencies;
    std::shared_ptr<const std::vector<TComplex>> Measured;
    std::vector<FrequencyBand> Bands;
    // The frequency plot's pixel columns, which the measured curve is reduced to.
    int Columns = 100;
};

struct VerifyResult {
    std::uint64_t Serial = 0;
    TraceComparison Comparison;
    // The measured return loss over MHz, each at most PlotLimitDb in magnitude, and as reduced to
    // the plot's columns (ReduceMinMax) for drawing.
    std::vector<double> Mhz;
    std::vector<double> LossDb;
    std::vector<PlotPoint> Plot;
    // Why the part files could not be read, in which case the prediction is without them.
    std::string Error{};
    // Why nothing could be compared; empty otherwise.
    std::string Failure{};
};

VerifyResult ComputeVerification(const VerifyRequest& request);
VerifyResult VerificationFailed(const VerifyRequest& request, const std::string& reason);

class VerifyWorker : public LatestRequestWorker<VerifyRequest, VerifyResult> {
public:
    explicit VerifyWorker(std::function<void(VerifyResult)> done)
        : LatestRequestWorker(ComputeVerification, std::move(done), VerificationFailed) {}
};

} // namespace zemra
