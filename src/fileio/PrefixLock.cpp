/*
 * Builds a WriterLock whose file name comes from the prefix, placed in the current folder when the
 * directory is empty.
 */
#include "fileio/PrefixLock.h"

namespace zemra {

PrefixLock::PrefixLock(const std::filesystem::path& directory, const std::string& prefix,
                       const std::string& program, std::chrono::milliseconds wait)
    : WriterLock((directory.empty() ? std::filesystem::path(".") : directory) / WriterLockName("set", prefix),
                 program, wait, "another run writes these files") {}

} // namespace zemra
