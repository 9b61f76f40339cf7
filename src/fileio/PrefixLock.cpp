#include "fileio/PrefixLock.h"

#include "fileio/TemporaryFiles.h"

#include <charconv>
#include <cstdint>
#include <thread>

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

// FNV-1a: the prefix may hold characters a file name cannot, and its length is not bounded.
std::string PrefixHash(const std::string& prefix) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : prefix) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, hash, 16).ptr;
    return std::string(text, end);
}

std::string ProcessText(const std::string& program) {
#ifdef _WIN32
    const unsigned long id = GetCurrentProcessId();
#else
    const long id = static_cast<long>(::getpid());
#endif
    return program + ", process " + std::to_string(id);
}

constexpr std::chrono::milliseconds Poll{20};

} // namespace

#ifdef _WIN32

PrefixLock::PrefixLock(const fs::path& directory, const std::string& prefix, const std::string& program,
                       std::chrono::milliseconds wait)
    : path_(directory / (".~zemra-set-" + PrefixHash(prefix) + ".lock")) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Others may read who holds it, nobody may open it to write; it goes with the last handle.
        const HANDLE handle = CreateFileW(path_.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            const std::string text = ProcessText(program);
            DWORD written = 0;
            WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            handle_ = handle;
            held_ = true;
            return;
        }
        if (GetLastError() != ERROR_SHARING_VIOLATION)
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(Poll);
    }
    std::string holder;
    const HANDLE reader = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (reader != INVALID_HANDLE_VALUE) {
        char text[256];
        DWORD read = 0;
        if (ReadFile(reader, text, sizeof text, &read, nullptr))
            holder.assign(text, read);
        CloseHandle(reader);
    }
    reason_ = "another run writes these files: " + (holder.empty() ? std::string("a process") : holder);
}

PrefixLock::~PrefixLock() {
    if (handle_ != nullptr)
        CloseHandle(static_cast<HANDLE>(handle_));
}

#else

PrefixLock::PrefixLock(const fs::path& directory, const std::string& prefix, const std::string& program,
                       std::chrono::milliseconds wait)
    : path_((directory.empty() ? fs::path(".") : directory) / (".~zemra-set-" + PrefixHash(prefix) + ".lock")) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Interrupts wait while the file is made and taken: once held, it is registered for removal,
        // and only then (a waiter must never remove the holder's file).
        const TemporaryFileCreation creation;
        if (!creation.Allowed())
            return;
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The file may have been removed by the holder that released it just now: only the lock on
            // the file under the name counts.
            struct stat held {}, named {};
            if (::fstat(fd, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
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
        if (std::chrono::steady_clock::now() >= deadline) {
            char text[256];
            const ssize_t read = ::pread(fd, text, sizeof text, 0);
            ::close(fd);
            const std::string holder = read > 0 ? std::string(text, static_cast<std::size_t>(read)) : "";
            reason_ = "another run writes these files: " + (holder.empty() ? std::string("a process") : holder);
            return;
        }
        ::close(fd);
        std::this_thread::sleep_for(Poll);
    }
}

PrefixLock::~PrefixLock() {
    if (fd_ >= 0) {
        // Removed while still held, so no file is left; a waiter that opened it finds it gone by name.
        ::unlink(path_.c_str());
        TemporaryFileRegistry::Remove(registration_);
        ::close(fd_);
    }
}

#endif

} // namespace zemra
