#pragma once

#include "analyzer/SharedLibrary.h"
#include "analyzer/VexoNaIvi.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zemra {

inline constexpr ViAttr AttrChannelPoints = VEXONA_ATTR_CHANNEL_POINTS;
inline constexpr ViAttr AttrActiveChannel = VEXONA_ATTR_ACTIVE_CHANNEL;
inline constexpr ViAttr AttrFixtureSimulatorState = VEXONA_ATTR_FIXTURE_SIMULATOR_STATE;
inline constexpr ViAttr AttrDeembedState = VEXONA_ATTR_DEEMBED_STATE;
inline constexpr ViAttr AttrDeembedFileState = VEXONA_ATTR_DEEMBED_FILE_STATE;
inline constexpr ViAttr AttrDeembedFileName = VEXONA_ATTR_DEEMBED_FILE_NAME;
inline constexpr ViAttr AttrEmbedState = VEXONA_ATTR_EMBED_STATE;
inline constexpr ViAttr AttrEmbedFileState = VEXONA_ATTR_EMBED_FILE_STATE;
inline constexpr ViAttr AttrEmbedFileName = VEXONA_ATTR_EMBED_FILE_NAME;

// The driver's twelve entry points, in the order they are resolved, and the optional ones that read
// a port's trace (null when the driver lacks them).
struct DriverApi {
    VexoNA_close_Fn close = nullptr;
    VexoNA_InitWithOptions_Fn InitWithOptions = nullptr;
    VexoNA_error_message_Fn error_message = nullptr;
    VexoNA_SetAttributeViInt32_Fn SetAttributeViInt32 = nullptr;
    VexoNA_SetAttributeViReal64_Fn SetAttributeViReal64 = nullptr;
    VexoNA_SetAttributeViString_Fn SetAttributeViString = nullptr;
    VexoNA_SetAttributeViBoolean_Fn SetAttributeViBoolean = nullptr;
    VexoNA_GetAttributeViInt32_Fn GetAttributeViInt32 = nullptr;
    VexoNA_GetAttributeViReal64_Fn GetAttributeViReal64 = nullptr;
    VexoNA_GetAttributeViString_Fn GetAttributeViString = nullptr;
    VexoNA_GetAttributeViBoolean_Fn GetAttributeViBoolean = nullptr;
    VexoNA_ChannelFrequencyData_Fn ChannelFrequencyData = nullptr;

    VexoNA_PortReflectionData_Fn PortReflectionData = nullptr;
    VexoNA_WriteInstrData_Fn WriteInstrData = nullptr;
    VexoNA_ReadInstrData_Fn ReadInstrData = nullptr;
};

// How the loaded driver lets the program read a port's trace: its own entry point, the direct-I/O
// pair with the command set kept in the settings, or not at all.
enum class TraceReadPath { None, EntryPoint, DirectIo };
TraceReadPath TraceReadPathOf(const DriverApi& api);

// The name of the driver's trace entry point, and the text that says the driver offers none.
inline constexpr const char* PortReflectionDataName = "VexoNA_PortReflectionData";
std::string NoTraceReadText();

// How a platform names and finds the driver.
enum class DriverPlatform { Posix, Windows32, Windows64 };
DriverPlatform CurrentDriverPlatform();

// Where the IVI shared components record their root folder: a value under
// HKLM\SOFTWARE\IVI Foundation\IVI and, failing that, an environment variable.
struct IviRootLookup {
    std::function<std::optional<std::string>(const char* valueName)> Registry;
    std::function<std::optional<std::string>(const char* variableName)> Environment;
};
// The lookup of this system: the registry and environment on Windows, nothing elsewhere.
IviRootLookup SystemIviRootLookup();

// The files the driver is looked for in, in order: in `programDirectory` when it is an absolute
// path; on Windows then in the IVI shared components' Bin folder; last the bare names, which the
// system looks up in its own library paths. On 64-bit Windows each place is asked for the 64-bit
// name VexoNA_64.dll before VexoNA.dll. The working directory is never among them.
std::vector<std::string> DriverCandidates(DriverPlatform platform, std::string_view programDirectory,
                                          const IviRootLookup& lookup);

// One file the driver was looked for in, and how that went.
struct DriverAttempt {
    DriverAttempt(std::string file, unsigned long systemError = 0, std::string missingEntry = {})
        : File(std::move(file)), SystemError(systemError), MissingEntry(std::move(missingEntry)) {}

    std::string File;
    // The system's error code when the file did not load; 0 when it loaded or the system gives none.
    unsigned long SystemError = 0;
    // The first entry point that a library which loaded lacks: it is not the driver.
    std::string MissingEntry;

    bool operator==(const DriverAttempt&) const = default;
};

// The status text after no candidate was the driver: the driver's file names; on Windows the folders
// that were searched and the system's error code as well; every library that loaded without being
// the driver, with the entry point it lacks.
std::string DriverLoadFailureText(DriverPlatform platform, const std::vector<DriverAttempt>& tried);

// The stand-in driver tells itself apart by its inspection functions. The notice that it is in use
// instead of an analyzer's driver, naming its file.
bool IsStandInDriver(const SharedLibrary& library);
std::string StandInDriverNotice(const std::string& file);

// The driver library, loaded at run time.
class DriverLibrary {
public:
    DriverLibrary() = default;
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    // The platform's main file name of the driver: VexoNA.dll, libVexoNA.so, libVexoNA.dylib.
    static std::string FileName();

    // Does nothing while a library is held. Otherwise opens the candidates in order and resolves the
    // twelve entry points in order, until a library has all twelve. A library that opens but lacks
    // one is not the driver, and the search goes on past it. When none has them all, the first
    // library that opened stays held with the entry points it has, so that loading again does not
    // search again. Returns whether all twelve are resolved. The optional entry points of the driver
    // found are resolved beside them.
    bool Load(const std::vector<std::string>& candidates);
    // Load with this system's candidates for a program in `programDirectory`.
    bool Load(std::string_view programDirectory);
    void Unload();

    bool IsHeld() const { return library_.IsOpen(); }
    bool Loaded() const { return loaded_; }
    const DriverApi& Api() const { return api_; }
    // The files tried by the last load, the driver's last when it was found.
    const std::vector<DriverAttempt>& Tried() const { return tried_; }
    // The driver that is loaded is the stand-in, not an analyzer's.
    bool IsStandIn() const { return standIn_; }

private:
    SharedLibrary library_;
    DriverApi api_;
    std::vector<DriverAttempt> tried_;
    bool loaded_ = false;
    bool standIn_ = false;
};

} // namespace zemra
