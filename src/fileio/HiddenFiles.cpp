#include "fileio/HiddenFiles.h"

#include "fileio/TemporaryFiles.h"
#include "fileio/WriterLock.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <type_traits>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zemra {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t TagLength = 16;
constexpr std::string_view LockLead = ".~zemra-";

std::string Hex(std::uint64_t value) {
    std::string text(TagLength, '0');
    char digits[TagLength];
    const auto end = std::to_chars(digits, digits + TagLength, value, 16).ptr;
    std::copy(digits, end, text.end() - (end - digits));
    return text;
}

bool IsTag(std::string_view text) {
    return text.size() == TagLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

fs::path LockName(const std::string& tag, bool final) {
    return std::string(LockLead) + tag + (final ? ".lock" : ".new");
}

// The tag of one of our hidden files, or empty: ".~<tag>-<random>.tmp", ".~zemra-<tag>.lock" or
// ".~zemra-<tag>.new".
std::string TagOf(std::string_view name, bool& isLock) {
    isLock = false;
    if (name.starts_with(LockLead)) {
        const std::string_view rest = name.substr(LockLead.size());
        if (rest.size() >= TagLength && IsTag(rest.substr(0, TagLength)) &&
            (rest.substr(TagLength) == ".lock" || rest.substr(TagLength) == ".new")) {
            isLock = true;
            return std::string(rest.substr(0, TagLength));
        }
        return {};
    }
    if (name.size() == 2 + TagLength + 1 + TagLength + 4 && name.starts_with(".~") &&
        IsTag(name.substr(2, TagLength)) && name[2 + TagLength] == '-' &&
        IsTag(name.substr(3 + TagLength, TagLength)) && name.ends_with(".tmp"))
        return std::string(name.substr(2, TagLength));
    return {};
}

// The name when it is plain ASCII, as all of ours are; empty otherwise (converting another name could
// fail on Windows).
std::string AsciiName(const fs::path& name) {
    std::string ascii;
    for (const auto c : name.native()) {
        if (static_cast<std::make_unsigned_t<fs::path::value_type>>(c) > 0x7f)
            return {};
        ascii += static_cast<char>(c);
    }
    return ascii;
}

// The claims alive in this process, by folder; a claim ends when its last replacement does.
std::mutex claimsMutex;
std::map<fs::path::string_type, std::weak_ptr<HiddenFileOwner>> claims;

#ifdef _WIN32

// Whether the claim of `tag` is dead: its lock file is gone, or can be opened, which the owner's
// exclusive handle forbids while the owner lives. An opened one is deleted as it is closed.
bool ClaimIsDead(const fs::path& directory, const std::string& tag) {
    bool dead = true;
    for (const bool final : {false, true}) {
        const fs::path lock = directory / LockName(tag, final);
        const HANDLE handle =
            CreateFileW(lock.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            continue;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            dead = false;
    }
    return dead;
}

bool OwnedByUs(const fs::path&) {
    return true; // the folder's permissions decide what can be removed
}

#else

// Whether the claim of `tag` is dead: neither of its lock files exists, or the lock is free, which
// it never is while its owner lives. A dead claim's lock files are removed.
bool ClaimIsDead(const fs::path& directory, const std::string& tag) {
    bool dead = true;
    for (const bool final : {false, true}) {
        const fs::path lock = directory / LockName(tag, final);
        const int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT)
                dead = false; // cannot tell: leave it
            continue;
        }
        struct stat info {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &info) != 0 || info.st_uid != ::geteuid()) {
            dead = false;
        } else if (::lstat(lock.c_str(), &named) == 0 && named.st_ino == info.st_ino &&
                   named.st_dev == info.st_dev) {
            ::unlink(lock.c_str()); // only the file that was found free
        }
        ::close(fd);
    }
    return dead;
}

bool OwnedByUs(const fs::path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

#endif

} // namespace

std::uint64_t HiddenNameRandom() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return random();
}

int RemoveStaleHiddenFiles(const fs::path& directory) {
    std::map<std::string, std::vector<fs::path>> files; // by tag
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = AsciiName(it->path().filename());
        bool isLock = false;
        if (const std::string tag = TagOf(name, isLock); !tag.empty()) {
            std::vector<fs::path>& tagged = files[tag];
            if (!isLock)
                tagged.push_back(it->path());
        }
    }
    int removed = 0;
    for (const auto& [tag, temporaries] : files) {
        // The owner makes its lock before its first file and removes it after its last, so files
        // without a held lock have no owner.
        if (!ClaimIsDead(directory, tag))
            continue;
        for (const fs::path& file : temporaries) {
            if (OwnedByUs(file) && fs::remove(file, ec))
                ++removed;
        }
    }
    return removed + RemoveStaleWriterLocks(directory);
}

std::string HiddenFileOwner::NewName() const {
    return ".~" + tag_ + "-" + Hex(HiddenNameRandom()) + ".tmp";
}

std::shared_ptr<HiddenFileOwner> HiddenFileOwner::Claim(const fs::path& directory) {
    const fs::path folder = directory.empty() ? fs::path(".") : directory;
    std::error_code ec;
    fs::path key = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec)
        key = folder;
    const std::lock_guard lock(claimsMutex);
    if (auto live = claims[key.native()].lock())
        return live;
    RemoveStaleHiddenFiles(folder);
    std::shared_ptr<HiddenFileOwner> owner(new HiddenFileOwner);
    owner->directory_ = folder;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error != 0; ++attempt) {
        owner->tag_ = Hex(HiddenNameRandom());
        const fs::path final = folder / LockName(owner->tag_, true);
#ifdef _WIN32
        // Exclusive and deleted when closed, also when the process dies: no other process can open
        // it while the owner lives.
        const HANDLE handle = CreateFileW(final.c_str(), GENERIC_READ | DELETE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            error = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? EEXIST
                    : code == ERROR_ACCESS_DENIED                            ? EACCES
                    : code == ERROR_PATH_NOT_FOUND                           ? ENOENT
                                                                             : EIO;
            if (error != EEXIST)
                break;
            continue;
        }
        owner->lock_ = handle;
        error = 0;
#else
        // Locked under a name the cleanup takes as free, then renamed: a lock found under the final
        // name is always held while its owner lives.
        // Registered under each name it has, and made while interrupts wait, so an interrupt leaves
        // neither name behind.
        const fs::path fresh = folder / LockName(owner->tag_, false);
        const TemporaryFileCreation creation;
        if (!creation.Allowed()) {
            error = EINTR;
            break;
        }
        const int registration = TemporaryFileRegistry::Add(fresh);
        const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = errno;
            TemporaryFileRegistry::Remove(registration);
            if (error != EEXIST)
                break;
            continue;
        }
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(fresh.c_str(), final.c_str()) != 0 ||
            ::fstat(fd, &held) != 0 || ::lstat(final.c_str(), &named) != 0 || held.st_ino != named.st_ino) {
            // Another process's cleanup took the new file for stale: start again.
            ::close(fd);
            TemporaryFileRegistry::Remove(registration);
            error = EEXIST;
            continue;
        }
        TemporaryFileRegistry::Remove(registration);
        owner->lock_ = fd;
        owner->registration_ = TemporaryFileRegistry::Add(final);
        error = 0;
#endif
    }
    if (error != 0) {
        errno = error;
        return nullptr;
    }
    claims[key.native()] = owner;
    return owner;
}

HiddenFileOwner::~HiddenFileOwner() {
#ifdef _WIN32
    if (lock_ != nullptr)
        CloseHandle(static_cast<HANDLE>(lock_));
#else
    if (lock_ >= 0) {
        // Removed while still locked: a cleanup that opened it meanwhile finds it gone by name.
        ::unlink((directory_ / LockName(tag_, true)).c_str());
        TemporaryFileRegistry::Remove(registration_);
        ::close(lock_);
    }
#endif
}

} // namespace zemra
