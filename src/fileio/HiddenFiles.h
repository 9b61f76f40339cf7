#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace zemra {

// This process's claim on the hidden files it makes in one folder: temporary files, and replaced
// files kept under a second name. Their names carry the claim's tag (".~<tag>-<random>.tmp"), and
// the claim holds a lock file (".~zemra-<tag>.lock") locked for as long as any of them may exist.
// A file of ours whose lock is not held by anybody was left by a process that died (kill -9, a power
// cut), and the next claim on the folder removes it, with the free writer-lock files such a process
// left. A live writer's files are never touched: its lock is held, in whatever process it runs.
class HiddenFileOwner {
public:
    // The claim on the folder `directory` (which must exist), shared by every replacement of this
    // process that writes there at the same time; the first one removes the stale hidden files of
    // the folder. Null, with errno set, when the lock file cannot be made (a read-only folder).
    static std::shared_ptr<HiddenFileOwner> Claim(const std::filesystem::path& directory);

    ~HiddenFileOwner();
    HiddenFileOwner(const HiddenFileOwner&) = delete;
    HiddenFileOwner& operator=(const HiddenFileOwner&) = delete;

    // Sixteen hexadecimal digits, new for every claim, so a tag never names two claims.
    const std::string& Tag() const { return tag_; }
    // A new hidden name for a file of this claim: ".~<tag>-<random>.tmp".
    std::string NewName() const;

private:
    HiddenFileOwner() = default;

    std::filesystem::path directory_;
    std::string tag_;
#ifdef _WIN32
    void* lock_ = nullptr; // the lock file's handle, opened for deletion on close
#else
    int lock_ = -1;
    int registration_ = -1; // the lock file, removed on an interrupt with the temporary files
#endif
};

// Removes the hidden files of ours in `directory` that no live process owns, and the lock files of
// writer locks nobody holds (see WriterLock.h); returns how many. Claim calls it; exposed for tests.
int RemoveStaleHiddenFiles(const std::filesystem::path& directory);

// A random 64-bit number from a per-thread generator seeded by the system's random source.
std::uint64_t HiddenNameRandom();

} // namespace zemra
