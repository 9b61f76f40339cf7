/*
 * Builds the whole text of a one-port trace in memory, then hands it to a FileReplacement in a
 * single write.
 */
#include "touchstone/OnePortFile.h"

#include "fileio/FileReplacement.h"
#include "text/Numbers.h"

#include <cmath>
#include <filesystem>

namespace zemra {

std::string OnePortTouchstoneText(const std::vector<std::string>& comments,
                                  const std::vector<double>& frequencies,
                                  const std::vector<TComplex>& reflection) {
    std::string out;
    // Only an estimate of the size; a longer text makes the string grow.
    out.reserve(64 * frequencies.size() + 256);
    // Each comment must be a single line, since only its start gets the "! " mark.
    for (const std::string& comment : comments)
        out += "! " + comment + "\n";
    out += "# Hz S RI R 50\n";
    // The shorter vector sets the number of points.
    for (std::size_t k = 0; k < frequencies.size() && k < reflection.size(); ++k) {
        const TComplex g = reflection[k];
        if (!std::isfinite(g.real()) || !std::isfinite(g.imag()))
            continue;
        out += ScientificText(frequencies[k]);
        out += ' ';
        out += NumberText(g.real());
        out += ' ';
        out += NumberText(g.imag());
        out += '\n';
    }
    return out;
}

bool WriteOnePortTouchstoneFile(const std::filesystem::path& fileName,
                                const std::vector<std::string>& comments,
                                const std::vector<double>& frequencies,
                                const std::vector<TComplex>& reflection, std::string& reason) {
    FileReplacement file(fileName);
    // Commit runs only after a successful Write; if either fails, the reason is taken from the
    // same object.
    if (file.Write(OnePortTouchstoneText(comments, frequencies, reflection)) && file.Commit()) {
        // Clears what an earlier failed call may have left in the caller's string.
        reason.clear();
        return true;
    }
    reason = file.Reason();
    return false;
}

} // namespace zemra
