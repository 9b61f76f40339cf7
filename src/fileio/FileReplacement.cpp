#include "fileio/FileReplacement.h"

#include "fileio/FileNames.h"
#include "fileio/HiddenFiles.h"
#include "fileio/TemporaryFiles.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <system_error>
#include <utility>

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

#ifdef _WIN32

// Whether this process may use paths longer than MAX_PATH: Windows 10 with the system's setting on
// and the program's manifest asking for it. Asked of the system where it can say.
bool LongPathsEnabled() {
    using Query = BOOLEAN(WINAPI*)();
    static const bool enabled = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        const auto query = ntdll == nullptr ? nullptr
                                            : reinterpret_cast<Query>(reinterpret_cast<void*>(
                                                  GetProcAddress(ntdll, "RtlAreLongPathNamesEnabled")));
        return query != nullptr && query() != 0;
    }();
    return enabled;
}

#endif

// Gives `create` a new hidden name in `directory` until one is free, and returns 0 with the name
// and its registration for removal on an interrupt, or the error of the last attempt. `create`
// returns 0 or an error number; EEXIST asks for another name.
template <class Create>
int CreateUnderHiddenName(const HiddenFileOwner& owner, const fs::path& directory, fs::path& created,
                          int& registration, Create create) {
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = directory / owner.NewName();
#ifdef _WIN32
        // Refused here with a clear reason, rather than failing later in a way that names no cause.
        if (candidate.native().size() >= MAX_PATH && !LongPathsEnabled())
            return ENAMETOOLONG;
#endif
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
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return EIO;
    }
}

// Holds the folder open without sharing its deletion, so that it cannot be renamed, moved or
// replaced while the file is written: the paths used below keep naming the same folder.
void* OpenFolder(const fs::path& directory) {
    const fs::path folder = directory.empty() ? fs::path(L".") : directory;
    const HANDLE handle = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return nullptr;
    }
    return handle;
}

void CloseFolder(void* folder) {
    if (folder != nullptr)
        CloseHandle(static_cast<HANDLE>(folder));
}

// Windows keeps only a read-only flag, and a read-only target cannot be replaced anyway; the
// temporary file stays writable, so it can always be removed. Shared for deletion, so an interrupt
// handler on another thread can remove it while it is still open.
std::FILE* CreateNew(void*, const fs::path& path, const fs::file_status&) {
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

// A virus scanner or an indexer that has just opened the target blocks the replace for a moment:
// it is tried again for about a second, unless the target is read-only, which no wait mends.
std::error_code RenameOver(void*, const fs::path& from, const fs::path& to) {
    DWORD pause = 10;
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return {};
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(to.c_str());
        const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
        const bool transient =
            error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
        if (!transient || readOnly || attempt == 6)
            return {static_cast<int>(error), std::system_category()};
        Sleep(pause);
        pause *= 2;
    }
}

bool RemoveTemporary(void*, const fs::path& path) {
    return DeleteFileW(path.c_str()) != 0;
}

bool LinkTarget(void*, const fs::path&, const fs::path&) {
    errno = ENOSYS; // no second name: the rename frees the replaced file as usual
    return false;
}

#else

int OpenFolder(const fs::path& directory) {
    return ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void CloseFolder(int folder) {
    if (folder >= 0)
        ::close(folder);
}

std::FILE* CreateNew(int folder, const fs::path& path, const fs::file_status& old) {
    const bool replacing = fs::is_regular_file(old);
    const mode_t mode = replacing ? static_cast<mode_t>(old.permissions() & fs::perms::mask) : 0666;
    const int fd =
        ::openat(folder, path.filename().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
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

std::error_code RenameOver(int folder, const fs::path& from, const fs::path& to) {
    if (::renameat(folder, from.filename().c_str(), folder, to.filename().c_str()) == 0)
        return {};
    return {errno, std::generic_category()};
}

bool RemoveTemporary(int folder, const fs::path& path) {
    return ::unlinkat(folder, path.filename().c_str(), 0) == 0;
}

bool LinkTarget(int folder, const fs::path& target, const fs::path& name) {
    return ::linkat(folder, target.filename().c_str(), folder, name.filename().c_str(), 0) == 0;
}

// Whether the kernel's protected-symlinks rule lets the user follow `link` (as looked at with lstat)
// in the folder `directory`: in a folder others may write, only links of the user or of the folder's
// owner are followed.
bool MayFollow(const struct stat& link, const fs::path& directory) {
    struct stat folder {};
    if (::stat(directory.empty() ? "." : directory.c_str(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

#endif

} // namespace

FileReplacement::FileReplacement(std::filesystem::path target, Durability durability)
    : target_(std::move(target)), durability_(durability) {
    if (!ResolveTarget())
        return;
    std::error_code ec;
    // A device, pipe or directory would become a regular file, or take the data somewhere else.
    const fs::file_status old = fs::symlink_status(target_, ec);
    if (fs::exists(old) && !fs::is_regular_file(old)) {
        reason_ = "cannot replace file (" +
                  (fs::is_directory(old) ? std::generic_category().message(EISDIR) : "not a regular file") +
                  ")";
        return;
    }
    const fs::path directory = target_.parent_path();
    errno = 0;
    owner_ = HiddenFileOwner::Claim(directory);
    if (owner_ == nullptr) {
        Fail("cannot create file", errno);
        return;
    }
    errno = 0;
    folder_ = OpenFolder(directory);
#ifdef _WIN32
    if (folder_ == nullptr) {
#else
    if (folder_ < 0) {
#endif
        Fail("cannot create file", errno);
        return;
    }
    const int error = CreateUnderHiddenName(*owner_, directory, temporary_, registration_, [&](const fs::path& name) {
        errno = 0;
        file_ = CreateNew(folder_, name, old);
        return file_ != nullptr ? 0 : errno != 0 ? errno : EIO;
    });
    if (error != 0)
        Fail("cannot create file", error);
#ifdef _WIN32
    if (error == ENAMETOOLONG)
        reason_ = "cannot create file (its temporary file's path would be longer than " +
                  std::to_string(MAX_PATH - 1) + " characters; choose a shorter folder)";
#endif
}

// Replacing a link would cut it off from the file it names: the file it leads to is replaced instead.
// A link that leads nowhere or in a loop is refused, and so is one the protected-symlinks rule would
// not follow.
bool FileReplacement::ResolveTarget() {
    std::error_code ec;
#ifdef _WIN32
    if (!fs::is_symlink(target_, ec))
        return true;
    fs::path resolved = fs::canonical(target_, ec);
    if (ec) {
        reason_ = "cannot replace file (the link leads to no file: " + ec.message() + ")";
        return false;
    }
    target_ = std::move(resolved);
    return true;
#else
    for (int hops = 0;; ++hops) {
        struct stat link {};
        if (::lstat(target_.c_str(), &link) != 0) {
            if (hops == 0)
                return true; // a new file, or one the creation will give the reason for
            if (errno == ENOENT) {
                reason_ = "cannot replace file (the link leads to no file)";
                return false;
            }
            Fail("cannot replace file", errno);
            return false;
        }
        if (!S_ISLNK(link.st_mode))
            return true;
        if (hops == 40) {
            Fail("cannot replace file", ELOOP);
            return false;
        }
        if (!MayFollow(link, target_.parent_path())) {
            reason_ = "cannot replace file (a link of another user in a folder others can write is not followed)";
            return false;
        }
        const fs::path next = fs::read_symlink(target_, ec);
        if (ec) {
            Fail("cannot replace file", ec.value());
            return false;
        }
        target_ = next.is_absolute() ? next : target_.parent_path() / next;
    }
#endif
}

// Right before the rename: whatever was swapped in meanwhile, a link or anything but a regular file
// is not replaced.
bool FileReplacement::TargetStillReplaceable() {
#ifdef _WIN32
    std::error_code ec;
    const fs::file_status now = fs::symlink_status(target_, ec);
    if (!fs::exists(now) || fs::is_regular_file(now))
        return true;
#else
    struct stat now {};
    if (::fstatat(folder_, target_.filename().c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(now.st_mode))
        return true;
#endif
    reason_ = "cannot replace file (it is no longer a regular file)";
    return false;
}

FileReplacement::~FileReplacement() {
    Discard();
    ReleaseReplaced();
    CloseFolder(folder_);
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
    if (!TargetStillReplaceable()) {
        Discard();
        return false;
    }
    if (replaced == ReplacedFile::Keep)
        KeepReplaced();
    if (const std::error_code ec = RenameOver(folder_, temporary_, target_)) {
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
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(target_, ec)))
        return;
    CreateUnderHiddenName(*owner_, target_.parent_path(), replaced_, replacedRegistration_,
                          [&](const fs::path& name) { return LinkTarget(folder_, target_, name) ? 0 : errno; });
}

void FileReplacement::ReleaseReplaced() {
    if (!replaced_.empty()) {
        RemoveTemporary(folder_, replaced_);
        replaced_.clear();
    }
    TemporaryFileRegistry::Remove(replacedRegistration_);
    replacedRegistration_ = -1;
}

void FileReplacement::Fail(std::string_view what, int error) {
    // A failure that left no error number is still an input/output error to the caller.
    reason_ = std::string(what) + " (" + std::generic_category().message(error != 0 ? error : EIO) + ")";
#ifdef EDQUOT
    outOfSpace_ = error == ENOSPC || error == EDQUOT;
#else
    outOfSpace_ = error == ENOSPC;
#endif
}

void FileReplacement::Discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        if (!RemoveTemporary(folder_, temporary_)) {
            // Something made it read-only meanwhile; it still must not stay behind.
            std::error_code ec;
            fs::permissions(temporary_, fs::perms::owner_write, fs::perm_options::add, ec);
            fs::remove(temporary_, ec);
        }
        temporary_.clear();
    }
    TemporaryFileRegistry::Remove(registration_);
    registration_ = -1;
}

} // namespace zemra
