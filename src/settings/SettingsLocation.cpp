/*
 * Decides whether settings and output stay in the program's directory or go to the user's own
 * folders. SystemSettingsLocation drives the work: it probes the program's directory by creating a
 * file there, asks the system for the user's folders only when that fails, passes both results to
 * ChooseSettingsLocation, and creates the folders if they were chosen. ChooseSettingsLocation
 * touches neither disk nor environment, so its answer depends on its arguments alone.
 */
#include "settings/SettingsLocation.h"

#include "fileio/FileNames.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string_view>

#ifdef _WIN32
#include "fileio/CodePage.h"

#include <windows.h>
// After windows.h, whose declarations it needs.
#include <shlobj.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zemra {
namespace {

// Adds a separator before the name only where the folder lacks one: "/home/a/.config" and
// "zemra-pxi" give "/home/a/.config/zemra-pxi/". A "/" at the end counts under either separator.
std::string InFolder(std::string folder, std::string_view name, char separator) {
    if (!folder.empty() && folder.back() != separator && folder.back() != '/') {
        folder += separator;
    }
    return folder.append(name) += separator;
}

#ifdef _WIN32
std::optional<std::string> KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR wide = nullptr;
    std::optional<std::string> folder;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &wide) == S_OK) {
        // Files are named in 8-bit text: a folder the code page cannot hold exactly is not offered,
        // rather than one with a look-alike name.
        std::optional<std::string> text = NativeFromWide(wide);
        if (text && !text->empty()) {
            folder = std::move(text);
        }
    }
    // The buffer is the caller's to free whether the call succeeded or not; a null pointer is
    // accepted here.
    CoTaskMemFree(wide);
    return folder;
}
#endif

UserFolders SystemUserFolders() {
    UserFolders folders;
#ifdef _WIN32
    folders.Configuration = KnownFolder(FOLDERID_RoamingAppData);
    folders.Documents = KnownFolder(FOLDERID_Documents);
#else
    const char* home = std::getenv("HOME");
    const char* configuration = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty HOME counts as unknown, since folders built from it would move with the
    // current directory.
    const bool homeKnown = home != nullptr && home[0] == '/';
    // A relative XDG_CONFIG_HOME is to be ignored.
    if (configuration != nullptr && configuration[0] == '/') {
        folders.Configuration = configuration;
    } else if (homeKnown) {
        folders.Configuration = std::string(home) + "/.config";
    }
    if (homeKnown) {
        folders.Documents = home;
    }
#endif
    return folders;
}

} // namespace

SettingsLocation ChooseSettingsLocation(const std::string& programDirectory, bool programDirectoryWritable,
                                        const UserFolders& folders, bool windows) {
    // Both folders are needed: with either one missing, settings and output stay together in the
    // program's directory, whose text is passed on unchanged.
    if (programDirectoryWritable || !folders.Configuration || !folders.Documents) {
        return {programDirectory, programDirectory, false};
    }
    const char separator = windows ? '\\' : '/';
    return {InFolder(*folders.Configuration, windows ? "Zemra PXI" : "zemra-pxi", separator),
            InFolder(*folders.Documents, windows ? "Zemra PXI" : "zemra-pxi", separator), true};
}

SettingsLocation SystemSettingsLocation(const std::string& programDirectory) {
#ifdef _WIN32
    constexpr bool windows = true;
#else
    constexpr bool windows = false;
#endif
    const bool writable = CanCreateFilesIn(programDirectory);
    // The user's folders are not looked up when the directory is writable, because
    // ChooseSettingsLocation then returns before reading them.
    SettingsLocation location = ChooseSettingsLocation(
        programDirectory, writable, writable ? UserFolders{} : SystemUserFolders(), windows);
    if (location.PerUser) {
        std::error_code error;
        // Missing parents are created too, and a folder that already exists is no error. The
        // error_code overload keeps a failure from throwing; the location is returned either way.
        std::filesystem::create_directories(PathFromNative(location.SettingsDirectory), error);
        std::filesystem::create_directories(PathFromNative(location.OutputDirectory), error);
    }
    return location;
}

bool CanCreateFilesIn(const std::string& directory) {
    // The probe would otherwise go to the current directory.
    if (directory.empty()) {
        return false;
    }
    std::mt19937_64 random{std::random_device{}()};
    std::string folder = directory;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') {
        folder += '/';
    }
    // Only a name that is already taken leads to another attempt with a new random number. Any
    // other error, such as a missing permission, answers the question at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string probe = folder + ".zemra-" + std::to_string(random()) + ".probe";
#ifdef _WIN32
        // CREATE_NEW refuses an existing file, so the probe cannot overwrite one, and closing the
        // handle is what deletes it.
        const HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            return false;
        }
#else
        // O_EXCL makes the call fail on an existing name, so the unlink below removes only a file
        // created here.
        const int file = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (file >= 0) {
            ::close(file);
            ::unlink(probe.c_str());
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
#endif
    }
    return false;
}

} // namespace zemra
