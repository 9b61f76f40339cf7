#include "tuning/CurveExport.h"

#include "text/Numbers.h"

#include <cmath>

namespace zemra {

namespace {

bool HasValue(TComplex g) {
    return std::isfinite(g.real()) && std::isfinite(g.imag());
}

} // namespace

std::string CurvesAsTouchstone(const ResponseTrace& trace, const std::string& comment) {
    std::string out = "! Zemra PXI response curve\n";
    if (!comment.empty())
        out += "! " + comment + "\n";
    out += "# Hz S RI R 50\n";
    for (std::size_t k = 0; k < trace.Frequencies.size() && k < trace.Reflection.size(); ++k) {
        const TComplex g = trace.Reflection[k];
        if (!HasValue(g))
            continue;
        out += NumberText(trace.Frequencies[k]);
        out += ' ';
        out += NumberText(g.real());
        out += ' ';
        out += NumberText(g.imag());
        out += '\n';
    }
    return out;
}

std::string CurvesAsCsv(const ResponseTrace& trace) {
    std::string out = "frequency_Hz,reflection_re,reflection_im,return_loss_dB,s21_dB\n";
    for (std::size_t k = 0; k < trace.Frequencies.size() && k < trace.Reflection.size(); ++k) {
        out += NumberText(trace.Frequencies[k]);
        const TComplex g = trace.Reflection[k];
        if (HasValue(g)) {
            out += ',';
            out += NumberText(g.real());
            out += ',';
            out += NumberText(g.imag());
            out += ',';
            out += NumberText(trace.ReturnLossDb[k]);
        } else {
            out += ",,,";
        }
        out += ',';
        if (k < trace.S21Db.size() && std::isfinite(trace.S21Db[k]))
            out += NumberText(trace.S21Db[k]);
        out += '\n';
    }
    return out;
}

} // namespace zemra
