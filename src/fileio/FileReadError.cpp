#include "fileio/FileReadError.h"

#include "text/Quoting.h"

namespace zemra {

namespace {

// Appended piece by piece: GCC 12 at -O3 takes "text" + std::string&& for an overlapping copy
// (-Wrestrict), which stops a build with warnings as errors.
std::string ReadErrorText(int line, const std::string& reason, const std::string& fileName) {
    std::string text;
    // A file's name is not cut short: a path's folders alone often pass any cut.
    if (!fileName.empty())
        text.append("\"").append(SanitizedText(fileName, fileName.size())).append("\": ");
    if (line > 0)
        text.append("line ").append(std::to_string(line)).append(": ");
    return text.append(reason);
}

} // namespace

FileReadError::FileReadError(int line, std::string reason, const std::string& fileName)
    : std::runtime_error(ReadErrorText(line, reason, fileName)), Line(line), Reason(std::move(reason)) {}

} // namespace zemra
