#pragma once

#include "fileio/FileReadError.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace zemra {

// A file that ReadFile could not read. Its message names the file and the fault: "cannot open the
// file (No such file or directory)", "cannot open the file (not a regular file)", "larger than the
// limit of 16 MiB", "cannot read the file (Input/output error)".
struct ReadFileError : FileReadError {
    enum class Fault { Open, NotRegular, TooLarge, Read };
    ReadFileError(Fault fault, std::string detail, const std::string& fileName);
    Fault Problem;
    // Open and Read: the system's reason. NotRegular: "not a regular file", or the system's reason
    // for a directory. TooLarge: the limit, "16 MiB" (or "1000 bytes" for a limit of no whole MiB).
    std::string Detail;
};

// The whole of a regular file, at most `limit` bytes. A FIFO,
// a device or a directory is refused at once, without waiting for a writer: the file is opened
// without blocking and judged by its handle, so a FIFO put in its place after an earlier look cannot
// hang the reader either. A file above the limit is refused before it is read, and one that grows
// past it while it is read is refused too. Throws ReadFileError.
std::string ReadFile(const std::filesystem::path& file, std::uintmax_t limit);

} // namespace zemra
