#pragma once

#include "VexoNaIvi.h"

#include <QString>
#include <memory>

class QLibrary;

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

// The driver's twelve entry points, in the order they are resolved.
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
};

// The driver library, loaded at run time.
class DriverLibrary {
public:
    DriverLibrary();
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    // The platform's file name of the driver: VexoNA.dll, libVexoNA.so, libVexoNA.dylib.
    static QString FileName();

    // Does nothing while a library is held. Otherwise looks for the driver in `programDirectory`
    // (an absolute path), then in the system's library paths, never in the working directory, and
    // resolves the twelve entry points in order, stopping at the first missing one. A library that
    // lacks one stays held. Returns whether all twelve are resolved.
    bool Load(const QString& programDirectory);
    void Unload();

    bool IsHeld() const { return library_ != nullptr; }
    bool Loaded() const { return loaded_; }
    const DriverApi& Api() const { return api_; }

private:
    std::unique_ptr<QLibrary> library_;
    DriverApi api_;
    bool loaded_ = false;
};

} // namespace zemra
