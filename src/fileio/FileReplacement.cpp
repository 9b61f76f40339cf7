#include "FileReplacement.h"

#include "FileNames.h"
#include "TemporaryFiles.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zemra {

namespace fs = std::filesystem;

namespace {

// A short name nobody else uses: one built on the target's could exceed the longest name the file
// system allows.
std::string TemporaryName(std::uint64_t random) {
    char text[] = ".~0000000000000000.tmp";
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, random, 16).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    std::copy(digits, end, text + 2 + sizeof digits - length);
    return text;
}

std::uint64_t NextRandom() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return random();
}

// Gives `create` a new hidden name in `directory` until one is free, and returns 0 with the name
// and its registration for removal on an interrupt, or the error of the last attempt. `create`
// returns 0 or an error number; EEXIST asks for another name.
template <class Create>
int CreateUnderHiddenName(const fs::path& directory, fs::path& created, int& registration, Create create) {
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = directory / TemporaryName(NextRandom());
        const TemporaryFileCreation creation;
        if (!creation.Allowed())
            return EINTR; // the process is being interrupted
        // Registered before it exists, so an interrupt right after creating it removes it as well.
        const int added = TemporaryFileRegistry::Add(candidate);
        error = create(candidate);
        if (error == 0) {
            created = candidate;
            registration = added;
            return 0;
        }
        TemporaryFileRegistry::Remove(added);
        if (error != EEXIST)
            break;
    }
    return error;
}

#ifdef _WIN32

int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

// Windows keeps only a read-only flag, and a read-only target cannot be replaced anyway; the
// temporary file stays writable, so it can always be removed. Shared for deletion, so an interrupt
// handler on another thread can remove it while it is still open.
std::FILE* CreateNew(const fs::path& path, const fs::file_status&) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        DeleteFileW(path.c_str());
        errno = EIO;
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        _close(fd);
        DeleteFileW(path.c_str());
        errno = EIO;
    }
    return file;
}

// Puts the written data on the disk, so a power cut after the rename cannot leave an empty or partial
// file under the target's name; the rename then also has nothing left to flush.
bool FlushToDisk(std::FILE* file) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) {
        errno = ErrnoOf(GetLastError());
        return false;
    }
    return true;
}

std::error_code RenameOver(const fs::path& from, const fs::path& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return {static_cast<int>(GetLastError()), std::system_category()};
}

#else

std::FILE* CreateNew(const fs::path& path, const fs::file_status& old) {
    const bool replacing = fs::is_regular_file(old);
    const mode_t mode = replacing ? static_cast<mode_t>(old.permissions() & fs::perms::mask) : 0666;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return nullptr;
    // The creation mask does not apply to a file that takes another's place.
    if (replacing)
        ::fchmod(fd, mode);
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

// Puts the written data on the disk, so a power cut after the rename cannot leave an empty or partial
// file under the target's name; the rename then also has nothing left to flush.
bool FlushToDisk(std::FILE* file) {
#if defined(__APPLE__)
    return ::fsync(::fileno(file)) == 0;
#else
    return ::fdatasync(::fileno(file)) == 0;
#endif
}

std::error_code RenameOver(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
}

#endif

} // namespace

FileReplacement::FileReplacement(const std::string& target, Durability durability)
    : target_(PathFromNative(target)), durability_(durability) {
    std::error_code ec;
    // Replacing a link would cut it off from the file it names; write where it points instead.
    if (fs::is_symlink(target_, ec)) {
        if (auto resolved = fs::canonical(target_, ec); !ec)
            target_ = std::move(resolved);
    }
    // A device, pipe or directory would become a regular file, or take the data somewhere else.
    const fs::file_status old = fs::status(target_, ec);
    if (fs::exists(old) && !fs::is_regular_file(old)) {
        reason_ = "cannot replace file (" +
                  (fs::is_directory(old) ? std::generic_category().message(EISDIR) : "not a regular file") +
                  ")";
        return;
    }
    const int error =
        CreateUnderHiddenName(target_.parent_path(), temporary_, registration_, [&](const fs::path& name) {
            errno = 0;
            file_ = CreateNew(name, old);
            return file_ != nullptr ? 0 : errno != 0 ? errno : EIO;
        });
    if (error != 0)
        Fail("cannot create file", error);
}

FileReplacement::~FileReplacement() {
    Discard();
    ReleaseReplaced();
}

bool FileReplacement::Write(std::string_view bytes) {
    if (file_ == nullptr || !reason_.empty())
        return false;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size())
        return true;
    Fail("cannot write file", errno);
    return false;
}

void FileReplacement::StartWriteback() {
#if defined(__linux__)
    if (durability_ == Durability::Durable && file_ != nullptr && reason_.empty() && std::fflush(file_) == 0)
        ::sync_file_range(::fileno(file_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool FileReplacement::Finish() {
    if (file_ == nullptr)
        return false;
    errno = 0;
    const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0 &&
                         (durability_ == Durability::Cached || FlushToDisk(file_));
    const int flushError = errno;
    errno = 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (reason_.empty() && !(flushed && closed))
        Fail("cannot write file", flushError != 0 ? flushError : errno);
    if (!reason_.empty()) {
        Discard();
        return false;
    }
    finished_ = true;
    return true;
}

bool FileReplacement::Commit(ReplacedFile replaced) {
    if (!finished_ && !Finish())
        return false;
    finished_ = false;
    if (replaced == ReplacedFile::Keep)
        KeepReplaced();
    if (const std::error_code ec = RenameOver(temporary_, target_)) {
        reason_ = "cannot replace file (" + ec.message() + ")";
        Discard();
        ReleaseReplaced(); // only a second name of the target, which stays as it was
        return false;
    }
    temporary_.clear();
    TemporaryFileRegistry::Remove(registration_);
    registration_ = -1;
    return true;
}

// A second name for the target, so the rename does not free its blocks; nothing when the target does
// not exist or the file system refuses: the rename then frees it as usual.
void FileReplacement::KeepReplaced() {
#ifndef _WIN32
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(target_, ec)))
        return;
    CreateUnderHiddenName(target_.parent_path(), replaced_, replacedRegistration_, [&](const fs::path& name) {
        return ::link(target_.c_str(), name.c_str()) == 0 ? 0 : errno;
    });
#endif
}

void FileReplacement::ReleaseReplaced() {
    if (!replaced_.empty()) {
        std::error_code ec;
        fs::remove(replaced_, ec);
        replaced_.clear();
    }
    TemporaryFileRegistry::Remove(replacedRegistration_);
    replacedRegistration_ = -1;
}

void FileReplacement::Fail(std::string_view what, int error) {
    // A failure that left no error number is still an input/output error to the caller.
    reason_ = std::string(what) + " (" + std::generic_category().message(error != 0 ? error : EIO) + ")";
}

void FileReplacement::Discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        std::error_code ec;
        if (!fs::remove(temporary_, ec) && ec) {
            // Something made it read-only meanwhile; it still must not stay behind.
            fs::permissions(temporary_, fs::perms::owner_write, fs::perm_options::add, ec);
            fs::remove(temporary_, ec);
        }
        temporary_.clear();
    }
    TemporaryFileRegistry::Remove(registration_);
    registration_ = -1;
}

} // namespace zemra
