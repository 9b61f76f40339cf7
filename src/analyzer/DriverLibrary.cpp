/*
 * Finds the instrument driver at run time, loads it and turns its exported names into typed
 * function pointers. DriverCandidates builds an ordered list of files from the program's folder,
 * the IVI root and the bare names. Load opens them one after another and hands a library that
 * opens to ResolveAll, which fills a DriverApi or names the entry point that is lacking. The tries
 * are kept in tried_, from which DriverLoadFailureText can build a message. The pointers in api_
 * lead into the library held by library_, so the two are cleared together.
 */
#include "analyzer/DriverLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#ifdef _WIN32
#include "fileio/CodePage.h"

#include <windows.h>
#endif

namespace zemra {
namespace {

// Writes `missing` only on failure, so a later success can't erase the name of the entry point
// that was lacking.
template <typename Fn>
bool Resolve(const SharedLibrary& library, const char* name, Fn& entry, const char*& missing) {
    entry = reinterpret_cast<Fn>(library.Resolve(name));
    if (entry == nullptr) {
        missing = name;
    }
    return entry != nullptr;
}

// The name of the first entry point the library lacks, or null when it has all twelve.
const char* ResolveAll(const SharedLibrary& library, DriverApi& api) {
    const char* missing = nullptr;
    // The && chain stops at the first null, so `missing` names the first gap in this order. The
    // entries after it are not looked up and keep the value `api` came with.
    const bool all = Resolve(library, "VexoNA_close", api.close, missing) &&
                     Resolve(library, "VexoNA_InitWithOptions", api.InitWithOptions, missing) &&
                     Resolve(library, "VexoNA_error_message", api.error_message, missing) &&
                     Resolve(library, "VexoNA_SetAttributeViInt32", api.SetAttributeViInt32, missing) &&
                     Resolve(library, "VexoNA_SetAttributeViReal64", api.SetAttributeViReal64, missing) &&
                     Resolve(library, "VexoNA_SetAttributeViString", api.SetAttributeViString, missing) &&
                     Resolve(library, "VexoNA_SetAttributeViBoolean", api.SetAttributeViBoolean, missing) &&
                     Resolve(library, "VexoNA_GetAttributeViInt32", api.GetAttributeViInt32, missing) &&
                     Resolve(library, "VexoNA_GetAttributeViReal64", api.GetAttributeViReal64, missing) &&
                     Resolve(library, "VexoNA_GetAttributeViString", api.GetAttributeViString, missing) &&
                     Resolve(library, "VexoNA_GetAttributeViBoolean", api.GetAttributeViBoolean, missing) &&
                     Resolve(library, "VexoNA_ChannelFrequencyData", api.ChannelFrequencyData, missing);
    // The optional entry points are looked up only in a library that has the required ones. A null
    // here is no failure: TraceReadPathOf reads it as "not offered".
    if (all) {
        api.PortReflectionData =
            reinterpret_cast<VexoNA_PortReflectionData_Fn>(library.Resolve(PortReflectionDataName));
        api.WriteInstrData =
            reinterpret_cast<VexoNA_WriteInstrData_Fn>(library.Resolve("VexoNA_WriteInstrData"));
        api.ReadInstrData =
            reinterpret_cast<VexoNA_ReadInstrData_Fn>(library.Resolve("VexoNA_ReadInstrData"));
    }
    return all ? nullptr : missing;
}

// Windows' codes for a library file that is not there (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_MOD_NOT_FOUND): the usual outcome for most places searched, named once at the end.
bool NotFound(unsigned long code) {
    return code == 2 || code == 3 || code == 126;
}

bool IsWindows(DriverPlatform platform) {
    return platform != DriverPlatform::Posix;
}

bool IsAbsolute(DriverPlatform platform, std::string_view path) {
    if (!IsWindows(platform)) {
        return path.starts_with('/');
    }
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    // Setting bit 0x20 folds ASCII capitals to small letters, so 'C' (0x43) tests as 'c' (0x63).
    // "C:\x" passes, but "C:x" does not, because it depends on the current folder of that drive.
    const bool drive = path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') &&
                       path[1] == ':' && separator(path[2]);
    const bool share = path.size() >= 2 && separator(path[0]) && separator(path[1]);
    return drive || share;
}

std::string InFolder(DriverPlatform platform, std::string_view folder, std::string_view name) {
    std::string path(folder);
    // A folder that already ends in a separator gets no second one: "C:\" and "Bin" give "C:\Bin".
    // A backslash counts only on Windows, since elsewhere it is an ordinary character in a name.
    const bool separated = path.ends_with('/') || (IsWindows(platform) && path.ends_with('\\'));
    if (!separated) {
        path += IsWindows(platform) ? '\\' : '/';
    }
    return path += name;
}

std::vector<std::string> FileNames(DriverPlatform platform) {
    switch (platform) {
    case DriverPlatform::Windows64:
        return {"VexoNA_64.dll", "VexoNA.dll"};
    case DriverPlatform::Windows32:
        return {"VexoNA.dll"};
    case DriverPlatform::Posix:
        break;
    }
#ifdef __APPLE__
    return {"libVexoNA.dylib"};
#else
    return {"libVexoNA.so"};
#endif
}

std::string_view FolderOf(std::string_view path) {
    // The folder keeps its trailing separator, so FolderOf and NameOf together give back the whole
    // path: "C:\App\VexoNA.dll" splits into "C:\App\" and "VexoNA.dll". A bare name has an empty
    // folder.
    const std::size_t end = path.find_last_of("\\/");
    return end == std::string_view::npos ? std::string_view() : path.substr(0, end + 1);
}

std::string_view NameOf(std::string_view path) {
    const std::size_t end = path.find_last_of("\\/");
    return end == std::string_view::npos ? path : path.substr(end + 1);
}

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return text;
}

// Keeps the order of first appearance. The comparison is exact, so two spellings of one folder
// that differ in case both stay.
void AddOnce(std::vector<std::string>& items, std::string_view item) {
    for (const std::string& present : items) {
        if (present == item) {
            return;
        }
    }
    items.emplace_back(item);
}

#ifdef _WIN32
std::optional<std::string> RegistryText(const char* valueName) {
    // RRF_RT_REG_SZ takes REG_EXPAND_SZ values too, expanded; asking for REG_EXPAND_SZ as well is
    // refused with ERROR_INVALID_PARAMETER unless expansion is turned off.
    constexpr DWORD types = RRF_RT_REG_SZ;
    // The first call only asks for the size, which is in bytes and includes the terminator; the
    // second one fetches the text.
    DWORD size = 0;
    const wchar_t* key = L"SOFTWARE\\IVI Foundation\\IVI";
    std::wstring name(valueName, valueName + std::char_traits<char>::length(valueName));
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name.c_str(), types, nullptr,
                     nullptr, &size) != ERROR_SUCCESS ||
        size < sizeof(wchar_t)) {
        return std::nullopt;
    }
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name.c_str(), types, nullptr,
                     value.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Cuts the text at its first null. Without this the terminator counted in `size` would stay
    // inside the string and end up in the middle of the paths built from it.
    value.resize(std::wcslen(value.c_str()));
    // The driver's file name is handed over as 8-bit text: a folder the code page cannot hold is lost.
    std::optional<std::string> text = NativeFromWide(value);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return text;
}
#endif

} // namespace

DriverPlatform CurrentDriverPlatform() {
#if defined(_WIN64)
    return DriverPlatform::Windows64;
#elif defined(_WIN32)
    return DriverPlatform::Windows32;
#else
    return DriverPlatform::Posix;
#endif
}

IviRootLookup SystemIviRootLookup() {
#ifdef _WIN32
    return {RegistryText, [](const char* name) -> std::optional<std::string> {
                char value[MAX_PATH * 4];
                const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
                // On success the length leaves out the terminator; when the buffer is too small it
                // is the size needed instead. So a length of `sizeof value` or more means that
                // nothing usable was written, and 0 means an unset or empty variable.
                if (length == 0 || length >= sizeof value) {
                    return std::nullopt;
                }
                return std::string(value, length);
            }};
#else
    // Both functions are empty here, which is why DriverCandidates tests each one before it calls
    // it.
    return {};
#endif
}

std::vector<std::string> DriverCandidates(DriverPlatform platform, std::string_view programDirectory,
                                          const IviRootLookup& lookup) {
    const std::vector<std::string> names = FileNames(platform);
    std::vector<std::string> folders;
    // A relative or empty directory is left out, because the system would resolve it against the
    // working directory.
    if (IsAbsolute(platform, programDirectory)) {
        folders.emplace_back(programDirectory);
    }
    if (IsWindows(platform)) {
        const bool wide = platform == DriverPlatform::Windows64;
        std::optional<std::string> root;
        if (lookup.Registry) {
            root = lookup.Registry(wide ? "IviStandardRootDir64" : "IviStandardRootDir");
        }
        // An empty registry value counts as absent, so the environment is asked. A relative one
        // does not: it stops this fallback and is then dropped by the check below.
        if ((!root || root->empty()) && lookup.Environment) {
            root = lookup.Environment(wide ? "IVIROOTDIR64" : "IVIROOTDIR32");
        }
        if (root && IsAbsolute(platform, *root)) {
            // A program that itself sits in the Bin folder, spelled the same way, does not have
            // that folder tried twice.
            AddOnce(folders, InFolder(platform, *root, "Bin"));
        }
    }
    std::vector<std::string> candidates;
    // Folders are the outer loop, so both names are tried in one folder before the next. For
    // Windows64 with C:\App and the root C:\IVI the order is C:\App\VexoNA_64.dll,
    // C:\App\VexoNA.dll, C:\IVI\Bin\VexoNA_64.dll, C:\IVI\Bin\VexoNA.dll, then the two bare names.
    for (const std::string& folder : folders) {
        for (const std::string& name : names) {
            candidates.push_back(InFolder(platform, folder, name));
        }
    }
    candidates.insert(candidates.end(), names.begin(), names.end());
    return candidates;
}

std::string DriverLoadFailureText(DriverPlatform platform, const std::vector<DriverAttempt>& tried) {
    std::vector<std::string> names;
    std::vector<std::string> folders;
    std::vector<std::string> reasons;
    unsigned long lastError = 0;
    for (const DriverAttempt& attempt : tried) {
        AddOnce(names, NameOf(attempt.File));
        if (!FolderOf(attempt.File).empty()) {
            AddOnce(folders, FolderOf(attempt.File));
        }
        if (!attempt.MissingEntry.empty()) {
            reasons.push_back(attempt.File + " lacks " + attempt.MissingEntry);
        } else if (attempt.SystemError != 0) {
            lastError = attempt.SystemError;
            if (!NotFound(attempt.SystemError)) {
                reasons.push_back(attempt.File + ": system error " + std::to_string(attempt.SystemError));
            }
        }
    }
    std::string text = "Can not load the IVI-C driver (" + Joined(names);
    if (IsWindows(platform)) {
        // A bare name is looked for where LOAD_LIBRARY_SEARCH_DEFAULT_DIRS looks.
        constexpr const char* defaultFolders = "in the program's folder and System32";
        text += folders.empty() ? std::string(" ") + defaultFolders
                                : " in " + Joined(folders) + " and " + defaultFolders;
        // With no more telling reason, the code of the last failed attempt stands for them all.
        // This keeps a plain "not found" from being repeated for every place.
        if (reasons.empty() && lastError != 0) {
            reasons.push_back("system error " + std::to_string(lastError));
        }
    }
    for (const std::string& reason : reasons) {
        text += "; " + reason;
    }
    return text + ")";
}

// The driver's own entry point wins over direct I/O. The pair counts only when complete: a write
// without a read gives None.
TraceReadPath TraceReadPathOf(const DriverApi& api) {
    if (api.PortReflectionData != nullptr)
        return TraceReadPath::EntryPoint;
    if (api.WriteInstrData != nullptr && api.ReadInstrData != nullptr)
        return TraceReadPath::DirectIo;
    return TraceReadPath::None;
}

std::string NoTraceReadText() {
    return std::string("The driver offers no trace read: it has neither ") + PortReflectionDataName +
           " nor the direct-I/O pair VexoNA_WriteInstrData and VexoNA_ReadInstrData";
}

bool IsStandInDriver(const SharedLibrary& library) {
    return library.Resolve("VexoNASim_GetLog") != nullptr;
}

std::string StandInDriverNotice(const std::string& file) {
    return "The stand-in driver " + file + " is in use: the analyzer is simulated, no analyzer is reached.";
}

DriverLibrary::~DriverLibrary() {
    Unload();
}

std::string DriverLibrary::FileName() {
#if defined(_WIN32)
    return "VexoNA.dll";
#elif defined(__APPLE__)
    return "libVexoNA.dylib";
#else
    return "libVexoNA.so";
#endif
}

bool DriverLibrary::Load(const std::vector<std::string>& candidates) {
    // The result is that of the earlier load, so a held library that is incomplete gives false
    // again until Unload makes way for a new search.
    if (library_.IsOpen()) {
        return loaded_;
    }
    tried_.clear();
    for (const std::string& candidate : candidates) {
        // The attempt is recorded before the library is opened, which makes the driver the last
        // entry on success. The reference is good only for this pass, as the next emplace_back may
        // move the elements.
        DriverAttempt& attempt = tried_.emplace_back(candidate);
        if (!library_.Open(candidate)) {
            // Must be read before the next Open, which resets the error to 0.
            attempt.SystemError = library_.Error();
            continue;
        }
        const char* missing = ResolveAll(library_, api_);
        if (missing == nullptr) {
            loaded_ = true;
            standIn_ = IsStandInDriver(library_);
            return true;
        }
        attempt.MissingEntry = missing;
        library_.Close();
        // These pointers lead into the library just closed, and a later candidate must not inherit
        // them.
        api_ = DriverApi{};
    }
    const auto firstIncomplete = std::find_if(tried_.begin(), tried_.end(), [](const DriverAttempt& attempt) {
        return !attempt.MissingEntry.empty();
    });
    // The search closed this library when it moved on, so it has to be opened again to be held.
    // loaded_ stays false. If it does not open this time, nothing is held and the next Load
    // searches afresh.
    if (firstIncomplete != tried_.end() && library_.Open(firstIncomplete->File)) {
        ResolveAll(library_, api_);
    }
    return false;
}

bool DriverLibrary::Load(std::string_view programDirectory) {
    return Load(DriverCandidates(CurrentDriverPlatform(), programDirectory, SystemIviRootLookup()));
}

// Pointers copied from Api() must not be called after this. tried_ is kept, so the last search can
// still be reported.
void DriverLibrary::Unload() {
    library_.Close();
    api_ = DriverApi{};
    loaded_ = false;
    standIn_ = false;
}

} // namespace zemra
