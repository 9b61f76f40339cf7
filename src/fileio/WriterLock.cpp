#include "fileio/WriterLock.h"

#include "fileio/FileNames.h"
#include "fileio/TemporaryFiles.h"
#include "text/Quoting.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <system_error>
#include <thread>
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

namespace {

namespace fs = std::filesystem;

constexpr std::string_view Lead = ".~zemra-";
constexpr std::string_view Extension = ".lock";
constexpr std::chrono::milliseconds Poll{20};

std::string ProcessText(const std::string& program) {
#ifdef _WIN32
    const unsigned long id = GetCurrentProcessId();
#else
    const long id = static_cast<long>(::getpid());
#endif
    return program + ", process " + std::to_string(id);
}

std::string CannotTake(const fs::path& path, const std::string& why) {
    const std::string name = NativeFromPath(path);
    return "cannot take the lock file " + Quoted(name, name.size()) + ": " + why;
}

std::string BusyText(const std::string& busy, const std::string& holder) {
    return busy + ": " + (holder.empty() ? std::string("a process") : holder);
}

#ifndef _WIN32

// ".~zemra-<kind>-<hex>.lock", kind in lower-case letters.
bool IsWriterLockName(std::string_view name) {
    if (!name.starts_with(Lead) || !name.ends_with(Extension))
        return false;
    name = name.substr(Lead.size(), name.size() - Lead.size() - Extension.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0)
        return false;
    const std::string_view kind = name.substr(0, dash), hash = name.substr(dash + 1);
    return std::all_of(kind.begin(), kind.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
           !hash.empty() && hash.size() <= 16 && std::all_of(hash.begin(), hash.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Why the lock file cannot be opened, or empty when the folder takes no new file at all, so that
// nothing can be written there either.
std::string OpenProblem(const fs::path& path, int error) {
    struct stat found {};
    const bool there = ::lstat(path.c_str(), &found) == 0;
    if (there && S_ISLNK(found.st_mode))
        return CannotTake(path, "it is a symbolic link");
    if (there && S_ISDIR(found.st_mode))
        return CannotTake(path, "it is a directory");
    if (error == ENOENT || error == ENOTDIR || error == EROFS ||
        (!there && (error == EACCES || error == EPERM || error == ENAMETOOLONG)))
        return {};
    return CannotTake(path, std::generic_category().message(error));
}

#endif

} // namespace

std::string WriterLockName(std::string_view kind, std::string_view key) {
    // FNV-1a.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, hash, 16).ptr;
    return std::string(Lead) + std::string(kind) + "-" + std::string(text, end) + std::string(Extension);
}

#ifdef _WIN32

WriterLock::WriterLock(fs::path lockFile, const std::string& program, std::chrono::milliseconds wait,
                       std::string busy)
    : path_(std::move(lockFile)) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    DWORD error = 0;
    for (;;) {
        const DWORD attributes = GetFileAttributesW(path_.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            reason_ = CannotTake(path_, "it is a link");
            return;
        }
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            reason_ = CannotTake(path_, "it is a directory");
            return;
        }
        // Others may read who holds it, nobody may open it to write; it goes with the last handle. A
        // link put in its place meanwhile is opened itself, not followed.
        const HANDLE handle = CreateFileW(
            path_.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            const std::string text = ProcessText(program);
            DWORD written = 0;
            WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            handle_ = handle;
            held_ = true;
            return;
        }
        error = GetLastError();
        // A file whose holder has just closed it cannot be opened until it is gone.
        const bool held = error == ERROR_SHARING_VIOLATION ||
                          (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES);
        if (!held) {
            if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND &&
                error != ERROR_ACCESS_DENIED)
                reason_ = CannotTake(path_, std::system_category().message(static_cast<int>(error)));
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(Poll);
    }
    if (error != ERROR_SHARING_VIOLATION) {
        reason_ = CannotTake(path_, std::system_category().message(static_cast<int>(error)));
        return;
    }
    std::string holder;
    const HANDLE reader =
        CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (reader != INVALID_HANDLE_VALUE) {
        char text[256];
        DWORD read = 0;
        if (ReadFile(reader, text, sizeof text, &read, nullptr))
            holder.assign(text, read);
        CloseHandle(reader);
    }
    reason_ = BusyText(busy, holder);
}

WriterLock::~WriterLock() {
    if (handle_ != nullptr)
        CloseHandle(static_cast<HANDLE>(handle_));
}

int RemoveStaleWriterLocks(const fs::path&) {
    return 0; // a lock file goes with its holder's last handle, also when the holder is killed
}

#else

WriterLock::WriterLock(fs::path lockFile, const std::string& program, std::chrono::milliseconds wait,
                       std::string busy)
    : path_(std::move(lockFile)) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int fd = -1;
        {
            // Interrupts wait while the file is made and taken: once held, it is registered for
            // removal, and only then (a waiter must never remove the holder's file).
            const TemporaryFileCreation creation;
            if (!creation.Allowed()) {
                reason_ = "the run is being interrupted";
                return;
            }
            // Never through a link, and never blocking on a FIFO put in its place.
            fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
            if (fd < 0) {
                reason_ = OpenProblem(path_, errno);
                return;
            }
            struct stat held {};
            if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
                ::close(fd);
                reason_ = CannotTake(path_, "it is not a regular file");
                return;
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                // The file may have been removed by the holder that released it just now: only the lock
                // on the file under the name counts.
                struct stat named {};
                if (::lstat(path_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
                    held.st_dev == named.st_dev) {
                    const std::string text = ProcessText(program);
                    if (::ftruncate(fd, 0) == 0 && ::write(fd, text.data(), text.size()) < 0)
                        ::ftruncate(fd, 0); // the holder's name is only for messages
                    fd_ = fd;
                    registration_ = TemporaryFileRegistry::Add(path_);
                    held_ = true;
                    return;
                }
                ::close(fd);
                continue;
            }
            if (const int error = errno; error != EWOULDBLOCK) {
                ::close(fd);
                reason_ = CannotTake(path_, std::generic_category().message(error));
                return;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            char text[256];
            const ssize_t read = ::pread(fd, text, sizeof text, 0);
            ::close(fd);
            reason_ = BusyText(busy, read > 0 ? std::string(text, static_cast<std::size_t>(read)) : "");
            return;
        }
        ::close(fd);
        std::this_thread::sleep_for(Poll);
    }
}

WriterLock::~WriterLock() {
    if (fd_ >= 0) {
        // Removed while still held, so no file is left; a waiter that opened it finds it gone by name.
        ::unlink(path_.c_str());
        TemporaryFileRegistry::Remove(registration_);
        ::close(fd_);
    }
}

int RemoveStaleWriterLocks(const fs::path& directory) {
    std::vector<fs::path> locks;
    std::error_code ec;
    for (fs::directory_iterator it(directory.empty() ? fs::path(".") : directory, ec), end; !ec && it != end;
         it.increment(ec))
        if (IsWriterLockName(it->path().filename().native()))
            locks.push_back(it->path());
    int removed = 0;
    for (const fs::path& lock : locks) {
        const int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Free, and still the file under the name: removed while this process holds it, as a holder
        // removes its own, so a run that opened it meanwhile finds it gone and makes a new one.
        struct stat info {
        }, named{};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(lock.c_str(), &named) == 0 &&
            named.st_ino == info.st_ino && named.st_dev == info.st_dev && ::unlink(lock.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

#endif

} // namespace zemra
