/*
 * Reads the trace commands by position: the order of TraceCommandKeys must match the members of
 * TraceCommandSet, or commands land in the wrong fields. INI errors leave as SettingsFileError,
 * with file name and reason kept.
 */
#include "settings/TraceCommands.h"

#include "FastIni/TFastIni.h"
#include "settings/ModelFile.h"

namespace zemra {

TraceCommandSet ReadTraceCommands(const std::filesystem::path& settingsFile) {
    try {
        const TFastIni ini(settingsFile);
        const auto read = [&](std::string_view key) { return ini.ReadString(TraceCommandsSection, key, ""); };
        return {read(TraceCommandKeys[0]), read(TraceCommandKeys[1]), read(TraceCommandKeys[2]),
                read(TraceCommandKeys[3]), read(TraceCommandKeys[4])};
    } catch (const EIniFileError& e) {
        throw SettingsFileError(e.FileName(), e.Reason());
    }
}

} // namespace zemra
