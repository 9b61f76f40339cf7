#pragma once

#include "fileio/WriterLock.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace zemra {

// The lock on one file's read-modify-write, beside the file: ".~zemra-edit-<hash of its name>.lock"
// in its folder, so that two runs editing one file at once cannot lose one's edit. A name that is a
// link is locked where the file it leads to lies, since that is the file the edit replaces. Another
// run that finds it taken reads "another run edits this file: zemra-match, process 4711".
class EditLock : public WriterLock {
public:
    EditLock(const std::filesystem::path& file, const std::string& program, std::chrono::milliseconds wait);
};

// How long a run waits for another run's edit of the same file before it gives up.
inline constexpr std::chrono::milliseconds EditLockWait{5000};

} // namespace zemra
