#pragma once

#include <stdexcept>
#include <string>

namespace zemra {

// A file that cannot be read or holds what cannot be used. Line is the 1-based line the fault lies
// on, 0 when it concerns the file as a whole; the message names the file (when known), the line and
// the reason.
struct FileReadError : std::runtime_error {
    FileReadError(int line, std::string reason, const std::string& fileName = {});
    int Line;
    std::string Reason;
};

} // namespace zemra
