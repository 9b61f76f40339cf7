#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace zemra {

// An advisory lock held through a lock file while a run writes what the lock guards (a prefix's set
// of port files, a model file's read-modify-write), so that two runs cannot mix their writes. The file
// names its holder ("zemra-s2p, process 4711") and is removed when the lock is released; a holder
// that dies releases the lock with its process. What a kill -9 leaves of the file is removed by the
// next write into the folder (RemoveStaleWriterLocks).
class WriterLock {
public:
    // Tries to take the lock of `lockFile`, waiting up to `wait` while another run holds it, polling.
    // `program` names this process to a run that waits for it ("zemra-s2p"); `busy` is what that run
    // says before the holder's name ("another run writes these files").
    WriterLock(std::filesystem::path lockFile, const std::string& program, std::chrono::milliseconds wait,
               std::string busy);
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    bool Held() const { return held_; }
    // Why the lock is not held: "another run writes these files: zemra-s2p, process 4711", or what lies
    // in the lock's place: "cannot take the lock file \"out/.~zemra-set-1f.lock\": it is a directory".
    // Empty when it is held, and when the folder takes no new file at all (it is missing or cannot be
    // written): no write can happen there, and the writes themselves say why.
    const std::string& Reason() const { return reason_; }
    const std::filesystem::path& LockFile() const { return path_; }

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

// The name of a lock file in its folder: ".~zemra-<kind>-<hash of key>.lock", the hash in hexadecimal,
// since the key may hold what a file name cannot and its length is not bounded.
std::string WriterLockName(std::string_view kind, std::string_view key);

// Removes the lock files of writer locks in `directory` that nobody holds (left by a process that
// died), and only regular files of this user; returns how many. A lock file of a live holder stays.
int RemoveStaleWriterLocks(const std::filesystem::path& directory);

} // namespace zemra
