#pragma once

#include "fileio/WriterLock.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace zemra {

// The lock on the files of one name prefix in one folder, held while a run writes its set of port
// files, so that two runs with the same prefix (zemra-s2p, zemra-apply, the window) cannot finish with
// a mix of both sets: ".~zemra-set-<hash of the prefix>.lock" in the folder.
class PrefixLock : public WriterLock {
public:
    // Tries to take the lock, waiting up to `wait` while another run holds it. `program` names this
    // process to a run that waits for it ("zemra-s2p"); that run's Reason() reads "another run writes
    // these files: zemra-s2p, process 4711".
    PrefixLock(const std::filesystem::path& directory, const std::string& prefix, const std::string& program,
               std::chrono::milliseconds wait);
};

// How long a run waits for another run's set of files before it gives up.
inline constexpr std::chrono::milliseconds PrefixLockWait{1000};

} // namespace zemra
