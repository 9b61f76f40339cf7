#include "tuning/CurveExport.h"

#include "touchstone/OnePortFile.h"

#include <charconv>
#include <cmath>

namespace zemra {

namespace {

// The shortest text that reads back as the same number, locale-free.
void Append(std::string& out, double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

bool HasValue(TComplex g) {
    return std::isfinite(g.real()) && std::isfinite(g.imag());
}

} // namespace

std::string CurvesAsTouchstone(const ResponseTrace& trace, const std::string& comment) {
    std::vector<std::string> comments{"Zemra PXI response curve"};
    if (!comment.empty())
        comments.push_back(comment);
    return OnePortTouchstoneText(comments, trace.Frequencies, trace.Reflection);
}

std::string CurvesAsCsv(const ResponseTrace& trace) {
    std::string out = "frequency_Hz,reflection_re,reflection_im,return_loss_dB,s21_dB\n";
    for (std::size_t k = 0; k < trace.Frequencies.size() && k < trace.Reflection.size(); ++k) {
        Append(out, trace.Frequencies[k]);
        const TComplex g = trace.Reflection[k];
        if (HasValue(g)) {
            out += ',';
            Append(out, g.real());
            out += ',';
            Append(out, g.imag());
            out += ',';
            Append(out, trace.ReturnLossDb[k]);
        } else {
            out += ",,,";
        }
        out += ',';
        if (k < trace.S21Db.size() && std::isfinite(trace.S21Db[k]))
            Append(out, trace.S21Db[k]);
        out += '\n';
    }
    return out;
}

} // namespace zemra
