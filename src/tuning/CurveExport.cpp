/*
 * Writes a computed response trace as text, either as a Touchstone file or as CSV. The CSV keeps a
 * row for every frequency that has a reflection entry, valued or not.
 */
#include "tuning/CurveExport.h"

#include "text/Numbers.h"
#include "touchstone/OnePortFile.h"

#include <cmath>

namespace zemra {

namespace {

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
    // The shorter list ends the rows. ReturnLossDb is indexed without a check, so it must reach
    // every point with a finite reflection.
    for (std::size_t k = 0; k < trace.Frequencies.size() && k < trace.Reflection.size(); ++k) {
        out += ScientificText(trace.Frequencies[k]);
        const TComplex g = trace.Reflection[k];
        if (HasValue(g)) {
            out += ',';
            out += NumberText(g.real());
            out += ',';
            out += NumberText(g.imag());
            out += ',';
            out += NumberText(trace.ReturnLossDb[k]);
        } else {
            // Stands for three empty fields; the comma before S21 follows below, which keeps five
            // columns.
            out += ",,,";
        }
        out += ',';
        // S21 is judged separately from the reflection, and its list may be shorter or empty.
        if (k < trace.S21Db.size() && std::isfinite(trace.S21Db[k]))
            out += NumberText(trace.S21Db[k]);
        out += '\n';
    }
    return out;
}

} // namespace zemra
