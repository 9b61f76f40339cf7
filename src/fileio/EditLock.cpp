/*
 * Puts the lock beside the file that the name finally leads to, so runs that reach it through
 * different symbolic links meet at one lock.
 */
#include "fileio/EditLock.h"

#include "fileio/FileNames.h"

#include <filesystem>
#include <system_error>

namespace zemra {

namespace {

std::filesystem::path LockFileOf(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The weak form also accepts a file that does not exist yet.
    fs::path path = fs::weakly_canonical(file, error);
    if (error || path.empty())
        path = file;
    const fs::path folder = path.parent_path();
    // A bare file name has no parent, so its lock goes into the current folder.
    return (folder.empty() ? fs::path(".") : folder) /
           WriterLockName("edit", NativeFromPath(path.filename()));
}

} // namespace

EditLock::EditLock(const std::filesystem::path& file, const std::string& program,
                   std::chrono::milliseconds wait)
    : WriterLock(LockFileOf(file), program, wait, "another run edits this file") {}

} // namespace zemra
