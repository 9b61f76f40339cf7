#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace zemra {

// An advisory lock on the files of one name prefix in one folder, held while a run writes its set of
// port files, so that two runs with the same prefix (zemra-s2p, zemra-apply, the window) cannot finish
// with a mix of both sets. The lock file (".~zemra-set-<hex>.lock") names its holder and is removed
// when the lock is released; a holder that dies releases it with its process.
class PrefixLock {
public:
    // Tries to take the lock, waiting up to `wait` while another run holds it. `program` names this
    // process to a run that waits for it ("zemra-s2p").
    PrefixLock(const std::filesystem::path& directory, const std::string& prefix, const std::string& program,
               std::chrono::milliseconds wait);
    ~PrefixLock();
    PrefixLock(const PrefixLock&) = delete;
    PrefixLock& operator=(const PrefixLock&) = delete;

    bool Held() const { return held_; }
    // Why the lock is not held: "another run writes these files: zemra-s2p, process 4711"; empty when
    // it is held, or when it could not be made at all (a read-only folder), where the writes themselves
    // give the reason.
    const std::string& Reason() const { return reason_; }

private:
    std::filesystem::path path_;
    bool held_ = false;
    std::string reason_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
    int registration_ = -1; // removed on an interrupt with the temporary files
#endif
};

// How long a run waits for another run's set of files before it gives up.
inline constexpr std::chrono::milliseconds PrefixLockWait{1000};

} // namespace zemra
