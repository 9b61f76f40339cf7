/*
 * Checks a measured reflection trace against the response computed from a port's model, and
 * prepares the measured curve for plotting. A request is validated first, then the part files are
 * resolved, the response is computed at the trace's own frequencies, and the two are compared
 * point by point. Unreadable part files only degrade the prediction, whereas mismatched input ends
 * the work early with a reason.
 */
#include "tuning/Verification.h"

#include "model/Rf.h"
#include "touchstone/PartFiles.h"

#include <algorithm>
#include <cmath>

namespace zemra {
namespace {

bool IsFinite(TComplex g) {
    return std::isfinite(g.real()) && std::isfinite(g.imag());
}

// A zero reflection has infinite return loss; the cap keeps the subtraction of two losses finite.
double CappedLossDb(TComplex g) {
    return std::clamp(ReturnLossDb(std::abs(g)), -PlotLimitDb, PlotLimitDb);
}

bool InBands(double f, std::span<const FrequencyBand> bands) {
    return std::any_of(bands.begin(), bands.end(), [f](const FrequencyBand& b) { return f >= b.Low && f <= b.High; });
}

} // namespace

TraceComparison CompareTraces(const std::vector<double>& frequencies, const std::vector<TComplex>& measured,
                              const std::vector<TComplex>& predicted, std::span<const FrequencyBand> bands) {
    TraceComparison result;
    const std::size_t n = std::min({frequencies.size(), measured.size(), predicted.size()});
    // With no bands every frequency is outside, so the test holds and nothing is filtered out. It
    // also holds for an empty trace.
    result.WholeTrace = std::none_of(frequencies.begin(), frequencies.begin() + std::ptrdiff_t(n),
                                     [&](double f) { return InBands(f, bands); });
    for (std::size_t k = 0; k < n; ++k) {
        const double f = frequencies[k];
        if (!(result.WholeTrace || InBands(f, bands)) || !IsFinite(measured[k]) || !IsFinite(predicted[k]))
            continue;
        ++result.Points;
        // The first compared point is taken even when its difference is 0, so that the frequency
        // is set for identical traces too. On a tie the earlier frequency stays.
        if (const double delta = std::abs(measured[k] - predicted[k]); delta > result.LargestDelta || result.Points == 1) {
            result.LargestDelta = delta;
            result.DeltaFrequency = f;
        }
        if (const double loss = std::fabs(CappedLossDb(measured[k]) - CappedLossDb(predicted[k]));
            loss > result.LargestLossDifferenceDb || result.Points == 1) {
            result.LargestLossDifferenceDb = loss;
            result.LossFrequency = f;
        }
    }
    return result;
}

VerifyResult ComputeVerification(const VerifyRequest& request) {
    VerifyResult result;
    result.Serial = request.Serial;
    if (!request.Frequencies || !request.Measured || request.Frequencies->size() != request.Measured->size()) {
        result.Failure = "the trace has no frequency for each of its points";
        return result;
    }
    const std::vector<double>& frequencies = *request.Frequencies;
    const std::vector<TComplex>& measured = *request.Measured;
    std::shared_ptr<const ElementModels> elements;
    // On an exception the pointer stays null and the computation goes on, with the reason kept in
    // Error rather than Failure.
    try {
        elements = ResolvePortElements(request.Parts, request.Model);
    } catch (const std::exception& e) {
        result.Error = e.what();
    }
    ResponseTrace predicted;
    ComputeResponse(request.Model, request.Dut.get(), frequencies, predicted, elements.get());
    result.Comparison = CompareTraces(frequencies, measured, predicted.Reflection, request.Bands);
    result.Mhz.resize(frequencies.size());
    result.LossDb.resize(frequencies.size());
    for (std::size_t k = 0; k < frequencies.size(); ++k) {
        result.Mhz[k] = frequencies[k] / 1e6;
        result.LossDb[k] = CappedLossDb(measured[k]);
    }
    if (!frequencies.empty()) {
        // One frequency still spans a column, as the plot's own axis does.
        const double low = result.Mhz.front();
        // With a single point at 1000 MHz the upper end becomes about 1000.000001, and the added
        // 1e-9 keeps the width above zero even at 0 MHz.
        result.Plot = ReduceMinMax(result.Mhz, result.LossDb, low, std::max(result.Mhz.back(), low * (1 + 1e-9) + 1e-9),
                                   request.Columns);
    }
    return result;
}

// Keeps the request's serial, so the failed result can still be matched to it; the comparison
// stays at its defaults.
VerifyResult VerificationFailed(const VerifyRequest& request, const std::string& reason) {
    VerifyResult result;
    result.Serial = request.Serial;
    result.Failure = reason;
    return result;
}

} // namespace zemra
