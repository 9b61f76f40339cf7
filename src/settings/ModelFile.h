#pragma once

#include "model/ElementModels.h"
#include "model/Footprint.h"
#include "model/PortModel.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zemra {

// The settings file beside the program, and the one section of every settings or model file.
inline constexpr std::string_view SettingsFileName = "Zemra_PXI.ini";
inline constexpr std::string_view ModelFileSection = "Zemra";
// The section of the slots' losses from Q, part files and part libraries; written only when a port
// uses one of them, so files without them keep their bytes.
inline constexpr std::string_view PartsSection = "ZemraParts";

// A settings or model file that cannot be read or written.
struct SettingsFileError : std::runtime_error {
    SettingsFileError(std::string fileName, std::string reason);
    const std::string& FileName() const { return fileName_; }
    const std::string& Reason() const { return reason_; }

private:
    std::string fileName_;
    std::string reason_;
};

// What a settings or model file holds.
struct PersistentState {
    std::int32_t SelectedPort = 0;
    std::string NamePrefix = "Prefix_";
    std::string FixturePath;
    PortModelTable Models;
    // Part and library paths are absolute here; the file holds them relative to its folder when
    // they lie in it.
    PortPartsTable Parts{};

    friend bool operator==(const PersistentState&, const PersistentState&) = default;
};

// What a file gave on loading; every key the file lacks or cannot parse holds its default.
struct LoadedState {
    std::int32_t SelectedPort = 0;
    std::string NamePrefix = "Prefix_";
    std::optional<std::string> FixturePath; // nullopt: key absent (keep current); "": present and empty
    PortModelTable Models;
    // Part and library paths resolved against the file's folder.
    PortPartsTable Parts{};

    friend bool operator==(const LoadedState&, const LoadedState&) = default;
};

enum class KeyType { Integer, Float, Text };
enum class KeyField {
    SelectedPort,
    NamePrefix,
    FixturePath,
    Circuit,
    Action,
    Mode,
    BaseValue,
    TrackPosition
};

struct ModelFileKey {
    std::string Name;
    KeyType Type;
    KeyField Field;
    int Port;         // -1 for the global keys
    ElementSlot Slot; // of BaseValue and TrackPosition keys
};

inline constexpr int GlobalKeyCount = 3;
inline constexpr int PortKeyCount = 27;
inline constexpr int ModelFileKeyCount = GlobalKeyCount + PortCount * PortKeyCount;

// Every key of the file in written order: cbPort, NamePrefix, FixturePath, then the keys of port
// indexes 0..3, each a base name followed by the index (C10 is C1 of port index 0). Saving and
// loading both walk this one table; the defaults on loading are the reset defaults of a port.
const std::vector<ModelFileKey>& ModelFileKeys();

// A name without a directory part is put in the program directory (which ends in the native
// separator); a last component without a "." gets ".ini".
std::string ResolveModelFileName(std::string_view name, std::string_view programDirectory);

// Writes every key, and nothing else but the [TraceCommands] section the old file held (see
// TraceCommands.h), to the file: a new file replaces the old one only once it is
// complete, so a failed save leaves the old file as it was. An element value that is not a finite
// number, or a footprint that would not read back as it is (FootprintProblem), is never stored: the
// save is refused and the old file kept. Throws SettingsFileError.
void SaveModelFile(const std::string& resolvedPath, const PersistentState& state);

// A key whose value loading did not take: the key, its text as the file holds it, why it cannot be
// used ("cannot be read as a number") and what loading takes instead ("the default 1e-09 is used").
// The window takes what loading takes, silently; the tools refuse the file for it.
struct UnusableValue {
    std::string Key;
    std::string Text;
    std::string Why;
    std::string Instead;

    friend bool operator==(const UnusableValue&, const UnusableValue&) = default;
};

// What loading found beside the values: whether the file has the section at all, each key whose
// value was not taken, and the codes stored as read although they name nothing.
struct ModelFileReport {
    bool HasSection = false;
    std::vector<UnusableValue> Unusable;
    // One line per entry of Unusable: "L0=4.7n cannot be read as a number; the default 1e-09 is used".
    std::vector<std::string> Warnings;
    // An Action, Smooth or cbPort outside its codes, which the window and Apply read as the nearest
    // meaning: "Action0=7 is not an action 0-2; it counts as None".
    std::vector<std::string> Notes;
};

// The footprint of port index i, in the model section after every key of the table: Footprint<i>, its
// text (see Footprint.h) with the paths of its part files and libraries relative to the file's folder
// when they lie in it. Written only for a port with a footprint, so files without footprints keep
// their bytes; an empty value is no footprint. A text that does not parse is a value loading does
// not take: the port has no footprint then.
inline constexpr std::string_view FootprintKey = "Footprint";
// Footprint<i> of port index i, and the value a footprint is stored with in the file at
// `resolvedPath` (a part's path relative to its folder where it lies in it), as SaveModelFile writes.
std::string FootprintKeyOf(int port);
std::string FootprintFileText(const Footprint& pads, const std::string& resolvedPath);

// The ZemraParts keys of port index i and value slot S: Q<S><i> (absent: the slot's R or G),
// QFreq<S><i> (hertz), QLaw<S><i> (1 constant Q, 2 skin effect), Part<S><i> (a path),
// PartFixture<S><i> (0 series-thru, 1 shunt-thru), Library<S><i> (a folder). Loading refuses, as a
// value it cannot use, a Q that is not above 0 (0 included: no file is written with one), or whose
// frequency is not above 0 or whose law is not 1 or 2, and a part whose fixture is not 0 or 1; the slot
// then keeps its R or G.

// Whether a key is one of a slot's Q keys (Q, QFreq or QLaw of the ZemraParts section), whose refusal
// leaves the slot's R or G in use.
bool IsQKey(std::string_view key);

// Reads every key with its default. Codes and slider positions are stored as read, without range
// checks; an element value that is not a number, or not a finite one within its range (see
// ValueRanges.h), gives the default like a value that cannot be parsed. A missing file gives all
// defaults; a file that cannot be read throws SettingsFileError.
LoadedState LoadModelFile(const std::string& resolvedPath);
// The same, and says in `report` what was not taken.
LoadedState LoadModelFile(const std::string& resolvedPath, ModelFileReport& report);

} // namespace zemra
