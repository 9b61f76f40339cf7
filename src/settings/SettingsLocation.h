#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zemra {

// The user's own folders, as the system names them; nullopt where the system names none.
struct UserFolders {
    // Where programs keep a user's settings: %APPDATA% on Windows; $XDG_CONFIG_HOME or ~/.config
    // elsewhere.
    std::optional<std::string> Configuration;
    // Where a user's own files go: Documents on Windows; the home directory elsewhere.
    std::optional<std::string> Documents;
};

// Where the settings file lives and where a fresh start's output directory is. Both end in the
// native separator.
struct SettingsLocation {
    std::string SettingsDirectory;
    std::string OutputDirectory;
    // The user's folders were chosen, which may have to be created.
    bool PerUser = false;
};

// The program's directory when files can be created in it, as before. Otherwise the user's own
// folders: "<configuration>/Zemra PXI" (Windows) or "<configuration>/zemra-pxi" for the settings, and
// "<documents>/Zemra PXI" (Windows) or "<home>/zemra-pxi" for the output. Without user folders the
// program's directory stays. `windows` selects the names and the separator.
SettingsLocation ChooseSettingsLocation(const std::string& programDirectory, bool programDirectoryWritable,
                                        const UserFolders& folders, bool windows);

// The same for this system: probes the program's directory and asks the system for the user's
// folders, and creates the user's folders when they are chosen. Where no folder can be named, both
// directories are empty.
SettingsLocation SystemSettingsLocation(const std::string& programDirectory);

// Whether a file can be created in the directory: creates one under an unused name and removes it.
// An empty name, which a program folder the code page cannot name comes as, names no folder.
bool CanCreateFilesIn(const std::string& directory);

} // namespace zemra
