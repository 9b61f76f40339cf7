/*
 * Stores the program's persistent state in an INI file and reads it back. One key list, built
 * once, drives both saving and loading of the window's settings and the port values, so the two
 * directions agree on names, types and order; footprints and part assignments have their own read
 * and write functions beside it. Loading starts from defaults, lets usable keys replace them and
 * records refused ones in a report. Saving checks the state before it builds the new file, then
 * carries the trace commands over from the old one. INI errors leave both directions as
 * SettingsFileError.
 */
#include "settings/ModelFile.h"

#include "FastIni/TFastIni.h"
#include "fileio/FileNames.h"
#include "model/Topology.h"
#include "model/ValueRanges.h"
#include "settings/TraceCommands.h"
#include "text/Numbers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

namespace zemra {

// The base class is initialised first, while both strings are still intact; only afterwards are
// they moved into the members.
SettingsFileError::SettingsFileError(std::string fileName, std::string reason)
    : std::runtime_error(fileName + ": " + reason), fileName_(std::move(fileName)),
      reason_(std::move(reason)) {}

namespace {

using S = ElementSlot;
using F = KeyField;

// A key without its port number, which BuildKeys appends. The code fields carry S::R only to fill
// the member: IntegerField does not look at the slot for them.
struct PortKey {
    std::string Base;
    KeyField Field;
    ElementSlot Slot;
};

// The keys of one port in written order: its codes, then for each set of slots the topologies use,
// in the order of the topology table, their values and then their slider positions.
std::vector<PortKey> PortKeys() {
    std::vector<PortKey> keys{
        {"Circuit", F::Circuit, S::R}, {"Action", F::Action, S::R}, {"Smooth", F::Mode, S::R}};
    std::vector<std::array<ElementSlot, 4>> sets;
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology) {
        const std::array<ElementSlot, 4> used = TopologyOf(topology)->UsedSlots();
        // UsedSlots orders by slot code and not by position, so two topologies with the same
        // elements in exchanged places give equal arrays. Without this test their keys would be
        // listed twice.
        if (std::find(sets.begin(), sets.end(), used) != sets.end())
            continue;
        sets.push_back(used);
        // For a set L, R, C, G the order is L, R, C, G, TrackL, TrackR, TrackC, TrackG. The list's
        // order is also the order in which SaveModelFile writes the keys.
        for (const ElementSlot slot : used)
            keys.push_back({std::string(SlotNames[CodeOf(slot)]), F::BaseValue, slot});
        for (const ElementSlot slot : used)
            keys.push_back({"Track" + std::string(SlotNames[CodeOf(slot)]), F::TrackPosition, slot});
    }
    return keys;
}

std::vector<ModelFileKey> BuildKeys() {
    // Port -1 marks a key that belongs to no port; such a key must not be used to index the model
    // table.
    std::vector<ModelFileKey> keys = {
        {"cbPort", KeyType::Integer, F::SelectedPort, -1, S::R},
        {"NamePrefix", KeyType::Text, F::NamePrefix, -1, S::R},
        {"FixturePath", KeyType::Text, F::FixturePath, -1, S::R},
    };
    const std::vector<PortKey> portKeys = PortKeys();
    for (int port = 0; port < PortCount; ++port) {
        for (const auto& k : portKeys) {
            const auto type = k.Field == F::BaseValue ? KeyType::Float : KeyType::Integer;
            // The zero-based port follows the name without a separator: slot L of port 1 is "L1",
            // slot L1 of port 0 is "L10". The names stay distinct only while a port number has one
            // digit, since slot L of a port 10 would be "L10" as well.
            keys.push_back({k.Base + std::to_string(port), type, k.Field, port, k.Slot});
        }
    }
    return keys;
}

// The integer a key holds: a reference into a table, a copy out of a const one.
template <class Table> decltype(auto) IntegerField(Table& models, const ModelFileKey& key) {
    switch (key.Field) {
    case F::Circuit:
        return models.Circuit(key.Port);
    case F::Action:
        return models.Action(key.Port);
    case F::Mode:
        return models.Mode(key.Port);
    // Everything not named above is taken as a slider position, so callers must handle the
    // selected port, the texts and the base values before they come here.
    default:
        return models.TrackPosition(key.Slot, key.Port);
    }
}

// An integer key's value, or the default when it is absent or cannot be parsed (reported).
template <class Refused>
std::int32_t ReadInteger(const TFastIni& ini, const ModelFileKey& key, bool present, std::int32_t defaultValue,
                         const Refused& refused) {
    if (!present)
        return defaultValue;
    // The key is read as text and parsed here, so that an unreadable number can be reported with
    // its text and not just replaced by the default.
    const std::optional<std::int32_t> read = ParseIniInteger(ini.ReadString(ModelFileSection, key.Name, ""));
    if (!read) {
        refused(key, "is not a whole number", std::to_string(defaultValue));
        return defaultValue;
    }
    // Only the form of the number is judged. A code outside its range is returned as read, and
    // NoteCode mentions it.
    return *read;
}

namespace fs = std::filesystem;

std::string PartsKey(std::string_view base, ElementSlot slot, int port) {
    // Base "QFreq" with slot L and port 0 gives "QFreqL0".
    return std::string(base) + std::string(SlotNames[CodeOf(slot)]) + std::to_string(port);
}

// The folder a file's relative part paths start from.
fs::path FolderOf(const std::string& resolvedPath) {
    return PathFromNative(resolvedPath).parent_path();
}

// Makes a path relative only when it lies beneath the model file's folder, so that the folder can
// be moved together with its parts. With the folder /m, /m/parts/a.s2p is stored as parts/a.s2p,
// while /other/a.s2p stays absolute. A relative path, or a folder that is not absolute, leaves the
// text unchanged.
std::string PathInFile(const std::string& path, const fs::path& folder) {
    const fs::path full = PathFromNative(path);
    if (full.is_absolute() && !folder.empty() && folder.is_absolute()) {
        const fs::path relative = full.lexically_relative(folder);
        // The relative path is empty when the two have no common root, such as different drives on
        // Windows, and starts with ".." when the file lies outside the folder. In both cases the
        // full path is kept.
        if (!relative.empty() && *relative.begin() != "..")
            return NativeFromPath(relative);
    }
    return path;
}

// The counterpart of PathInFile: a relative path is joined to the model file's folder and its "."
// and ".." steps are resolved in the text alone, without looking at the disk. With the folder /m,
// ../lib/a.s2p becomes /lib/a.s2p.
std::string PathFromFile(const std::string& stored, const fs::path& folder) {
    const fs::path path = PathFromNative(stored);
    if (path.is_absolute() || folder.empty())
        return stored;
    return NativeFromPath((folder / path).lexically_normal());
}

void WriteParts(TFastIni& ini, const PortPartsTable& parts, const fs::path& folder) {
    for (int port = 0; port < PortCount; ++port) {
        for (const ElementSlot slot : ValueSlots) {
            const SlotParts& stored = parts[static_cast<std::size_t>(port)][slot];
            // A Q of 0 stands for no Q, and its three keys are left out together. They are also
            // written together, because ReadParts takes a Q only with a usable frequency and law.
            if (stored.Q != 0) {
                ini.WriteFloat(PartsSection, PartsKey("Q", slot, port), stored.Q);
                ini.WriteFloat(PartsSection, PartsKey("QFreq", slot, port), stored.QFrequency);
                ini.WriteInteger(PartsSection, PartsKey("QLaw", slot, port), stored.QLaw);
            }
            if (!stored.Part.empty()) {
                ini.WriteString(PartsSection, PartsKey("Part", slot, port), PathInFile(stored.Part, folder));
                ini.WriteInteger(PartsSection, PartsKey("PartFixture", slot, port), stored.Fixture);
            }
            // One PartFixture key serves both the part and the library of a slot; when there is a
            // part, it has already been written above.
            if (!stored.Library.empty()) {
                ini.WriteString(PartsSection, PartsKey("Library", slot, port), PathInFile(stored.Library, folder));
                // The library's files are read through the slot's fixture as a part file is.
                if (stored.Part.empty())
                    ini.WriteInteger(PartsSection, PartsKey("PartFixture", slot, port), stored.Fixture);
            }
        }
    }
}

// A footprint with its part files' and libraries' paths mapped, as the file holds them or as they are
// used.
template <class MapPath> Footprint WithPaths(Footprint pads, MapPath mapPath) {
    // The footprint was taken by value, so mapping the paths does not touch the caller's pads.
    // File is mapped for these two kinds of pad alone.
    for (FootprintPad& pad : pads)
        if (pad.Element == PadElement::Part || pad.Element == PadElement::Library)
            pad.File = mapPath(pad.File);
    return pads;
}

std::string FootprintTextIn(const Footprint& pads, const fs::path& folder) {
    // Both the saving of a model file and FootprintFileText go through here, so they give the same
    // text for the same pads and folder.
    return FootprintText(WithPaths(pads, [&](const std::string& p) { return PathInFile(p, folder); }));
}

void WriteFootprints(TFastIni& ini, const PortModelTable& models, const fs::path& folder) {
    // A port without pads gets no key, which ReadFootprints takes as nothing to set.
    for (int port = 0; port < PortCount; ++port)
        if (const Footprint& pads = models.Pads(port); !pads.empty())
            ini.WriteString(ModelFileSection, FootprintKeyOf(port), FootprintTextIn(pads, folder));
}

// Notes a key whose value is not taken, and what is taken instead.
void Refuse(ModelFileReport& report, const std::string& key, const std::string& text, const std::string& why,
            const std::string& instead) {
    // The same refusal is kept twice, in parts for code that handles single keys and as a finished
    // line for display, such as "QL0=-3 is not a Q above 0; the slot's loss R is used".
    report.Unusable.push_back({key, text, why, instead});
    report.Warnings.push_back(key + "=" + text + " " + why + "; " + instead);
}

// Reads the ZemraParts keys; a refused Q or part leaves the slot as it would be without it.
void ReadParts(const TFastIni& ini, const fs::path& folder, PortPartsTable& parts, ModelFileReport& report) {
    const auto text = [&](const std::string& key) { return ini.ReadString(PartsSection, key, ""); };
    const auto present = [&](const std::string& key) { return ini.ValueExists(PartsSection, key); };
    for (int port = 0; port < PortCount; ++port) {
        for (const ElementSlot slot : ValueSlots) {
            SlotParts& stored = parts[static_cast<std::size_t>(port)][slot];
            const std::string loss = KindOf(slot) == SlotKind::Inductance ? "R" : "G";
            const std::string qKey = PartsKey("Q", slot, port);
            const std::string freqKey = PartsKey("QFreq", slot, port);
            const std::string lawKey = PartsKey("QLaw", slot, port);
            // Without the Q key itself, the frequency and law keys are ignored and nothing is
            // reported about them.
            if (present(qKey)) {
                const std::optional<double> q = ParseIniFloat(text(qKey));
                const std::optional<double> freq = ParseIniFloat(text(freqKey));
                const std::optional<std::int32_t> law = ParseIniInteger(text(lawKey));
                // The tests that follow stop at the first unusable key, so a Q yields at most one
                // report. It is taken whole or not at all: a good Q with a law of 3 is dropped as
                // well.
                const auto refuse = [&](const std::string& key, const std::string& why) {
                    Refuse(report, key, text(key), why, "the slot's loss " + loss + " is used");
                };
                // No file is written with a Q of 0: the slot's R or G has no Q key at all.
                if (!q || !std::isfinite(*q) || !(*q > 0))
                    refuse(qKey, "is not a Q above 0");
                else if (!freq || !std::isfinite(*freq) || !(*freq > 0))
                    refuse(freqKey, "is not a frequency above 0");
                else if (!law || (*law != 1 && *law != 2))
                    refuse(lawKey, "is not a loss law 1 or 2");
                else
                    stored = SlotParts{*q, *freq, *law, {}, 0, {}};
            }
            // The part and the library must be read after the Q, because an accepted Q assigns the
            // whole SlotParts and would clear a part or library set before it.
            const std::string partKey = PartsKey("Part", slot, port);
            const std::string fixtureKey = PartsKey("PartFixture", slot, port);
            // A part key with no text counts as no part and is not reported.
            if (present(partKey) && !text(partKey).empty()) {
                const std::optional<std::int32_t> fixture = ParseIniInteger(text(fixtureKey));
                if (!fixture || (*fixture != 0 && *fixture != 1)) {
                    Refuse(report, fixtureKey, text(fixtureKey), "is not a fixture 0 or 1",
                           "the part file is not used");
                } else {
                    // From here on the path is in the form the program uses; PathInFile turns it
                    // back when the state is saved.
                    stored.Part = PathFromFile(text(partKey), folder);
                    stored.Fixture = *fixture;
                }
            }
            if (const std::string libraryKey = PartsKey("Library", slot, port); !text(libraryKey).empty()) {
                // Without the key, series-thru, as a library was read before its fixture was kept.
                const std::optional<std::int32_t> fixture =
                    present(fixtureKey) ? ParseIniInteger(text(fixtureKey)) : std::optional<std::int32_t>(0);
                // A part and a library share the fixture key, so an unusable fixture refuses both,
                // each with its own report entry.
                if (!fixture || (*fixture != 0 && *fixture != 1)) {
                    Refuse(report, fixtureKey, text(fixtureKey), "is not a fixture 0 or 1",
                           "the part library is not used");
                } else {
                    stored.Library = PathFromFile(text(libraryKey), folder);
                    // A part that was taken has already set the fixture from the same key; only a
                    // library without one sets it here.
                    if (stored.Part.empty())
                        stored.Fixture = *fixture;
                }
            }
        }
    }
}

void ReadFootprints(const TFastIni& ini, const fs::path& folder, PortModelTable& models,
                    ModelFileReport& report) {
    for (int port = 0; port < PortCount; ++port) {
        const std::string key = FootprintKeyOf(port);
        const std::string text = ini.ReadString(ModelFileSection, key, "");
        // A missing key and one with no text are treated alike: the port keeps the pads it has,
        // and nothing is reported.
        if (text.empty())
            continue;
        // Parsed into a local footprint, so a text that fails halfway leaves nothing of itself in
        // the model table.
        Footprint pads;
        if (const std::string problem = ParseFootprint(text, pads); !problem.empty()) {
            Refuse(report, key, text, "is not a footprint: " + problem, "the port has no footprint");
            continue;
        }
        models.Pads(port) =
            WithPaths(std::move(pads), [&](const std::string& p) { return PathFromFile(p, folder); });
    }
}

// A code the window and Apply read as the nearest meaning, named for the tools.
void NoteCode(const TFastIni& ini, const ModelFileKey& key, std::int32_t value, ModelFileReport& report) {
    const std::string line = key.Name + "=" + ini.ReadString(ModelFileSection, key.Name, "");
    // The value is kept as read, so these remarks go to Notes and not to Warnings: "Action0=5 is
    // not an action 0-2; it counts as None" describes a state whose action is still 5. Circuit
    // codes and slider positions get no note.
    switch (key.Field) {
    case F::SelectedPort:
        if (value < 0 || value >= PortCount)
            report.Notes.push_back(line + " is not a port index 0-" + std::to_string(PortCount - 1) +
                                   "; the window selects port 1");
        break;
    case F::Action:
        if (value < 0 || value > 2)
            report.Notes.push_back(line + " is not an action 0-2; it counts as None");
        break;
    case F::Mode:
        if (value < 0 || value > 3)
            report.Notes.push_back(line + " is not a value mode 0-3; it counts as Smooth");
        break;
    default:
        break;
    }
}

// The user's trace commands share the settings file with the window's state, which every save writes
// anew: the section the file holds goes into the new file as it was.
void KeepTraceCommands(TFastIni& ini, const std::string& resolvedPath) {
    // This must run before UpdateFile, while the file on disk is still the old one. The lines are
    // collected completely before the first is written, so a failed read adds nothing to the new
    // file.
    std::vector<std::string> lines;
    try {
        lines = TFastIni(resolvedPath).ReadSectionValues(TraceCommandsSection);
    } catch (const EIniFileError&) {
        // A file that cannot be read has no section to keep; it is replaced as before.
        return;
    }
    for (const std::string& line : lines)
        ini.WriteRawString(TraceCommandsSection, line);
}

} // namespace

const std::vector<ModelFileKey>& ModelFileKeys() {
    // Built on the first call, which avoids depending on the order in which static objects are set
    // up, and never changed afterwards, so callers may hold on to the reference. Building needs a
    // table entry for every code below TopologyCount, since PortKeys uses the result of TopologyOf
    // without a null test.
    static const std::vector<ModelFileKey> keys = BuildKeys();
    return keys;
}

bool IsQKey(std::string_view key) {
    // Compares with the names PartsKey forms, so the spelling must match exactly, including case
    // and port number: "QL0" can match, "QL" cannot.
    for (int port = 0; port < PortCount; ++port)
        for (const ElementSlot slot : ValueSlots)
            for (const std::string_view base : {"Q", "QFreq", "QLaw"})
                if (key == PartsKey(base, slot, port))
                    return true;
    return false;
}

std::string ResolveModelFileName(std::string_view name, std::string_view programDirectory) {
    std::string resolved(name);
    // Only a bare name is placed in the program directory; one with a folder, even a relative one,
    // stays as given. The directory is put in front as plain text and must therefore end in a
    // separator: "/app/" and "lab" give "/app/lab.ini".
    if (!PathFromNative(resolved).has_parent_path())
        resolved.insert(0, programDirectory);
    // Only the last part of the path is searched, so a dot in a folder name does not count:
    // "runs.v2/lab" becomes "runs.v2/lab.ini", while "lab.cfg" keeps its ending.
    if (NativeFromPath(PathFromNative(resolved).filename()).find('.') == std::string::npos)
        resolved += ".ini";
    return resolved;
}

std::string FootprintKeyOf(int port) {
    return std::string(FootprintKey) + std::to_string(port);
}

std::string FootprintFileText(const Footprint& pads, const std::string& resolvedPath) {
    // The path is needed only for its folder, which the part files' paths are made relative to; no
    // file is opened.
    return FootprintTextIn(pads, FolderOf(resolvedPath));
}

// The checks come first and throw before anything is built or written, so a refused state leaves
// an existing file as it was. Keep new checks above the try block for the same reason.
void SaveModelFile(const std::string& resolvedPath, const PersistentState& state) {
    // Written, it would read back as the default: the file would no longer say what was saved.
    for (const auto& key : ModelFileKeys()) {
        if (key.Field == F::BaseValue && !std::isfinite(state.Models.BaseValue(key.Slot, key.Port)))
            throw SettingsFileError(resolvedPath, key.Name + " is not a finite number; the file was not written");
    }
    // The pads are checked before they become text, so that a footprint that cannot be stored
    // stops the save with its port's key in the message.
    for (int port = 0; port < PortCount; ++port)
        if (const Footprint& pads = state.Models.Pads(port); !pads.empty())
            if (const std::string problem = FootprintProblem(pads); !problem.empty())
                throw SettingsFileError(resolvedPath, FootprintKeyOf(port) + " cannot be stored: " + problem +
                                                          "; the file was not written");
    for (int port = 0; port < PortCount; ++port)
        for (const ElementSlot slot : ValueSlots) {
            const SlotParts& stored = state.Parts[static_cast<std::size_t>(port)][slot];
            // One message covers both numbers and names the Q key, even when the frequency is the
            // one at fault.
            if (!std::isfinite(stored.Q) || !std::isfinite(stored.QFrequency))
                throw SettingsFileError(resolvedPath, PartsKey("Q", slot, port) +
                                                          " or its frequency is not a finite number; the file was not written");
        }
    try {
        // A store on no file starts empty whatever lies on disk now; the name is set for the write.
        TFastIni ini("");
        ini.Rename(resolvedPath, false);
        for (const auto& key : ModelFileKeys()) {
            switch (key.Field) {
            case F::SelectedPort:
                ini.WriteInteger(ModelFileSection, key.Name, state.SelectedPort);
                break;
            case F::NamePrefix:
                ini.WriteString(ModelFileSection, key.Name, state.NamePrefix);
                break;
            case F::FixturePath:
                ini.WriteString(ModelFileSection, key.Name, state.FixturePath);
                break;
            case F::BaseValue:
                ini.WriteFloat(ModelFileSection, key.Name, state.Models.BaseValue(key.Slot, key.Port));
                break;
            // The remaining fields are the port's integers, the codes and slider positions that
            // IntegerField selects.
            default:
                ini.WriteInteger(ModelFileSection, key.Name, IntegerField(state.Models, key));
                break;
            }
        }
        WriteFootprints(ini, state.Models, FolderOf(resolvedPath));
        // The section is left out altogether when no port has a Q, part or library, and
        // LoadModelFile accepts a file without it.
        if (!std::all_of(state.Parts.begin(), state.Parts.end(), [](const PortParts& p) { return p.Empty(); }))
            WriteParts(ini, state.Parts, FolderOf(resolvedPath));
        KeepTraceCommands(ini, resolvedPath);
        // Up to this point the new content exists only in memory; the trace commands have to be in
        // it by now, as the write replaces the file.
        ini.UpdateFile();
    } catch (const EIniFileError& e) {
        // Callers see one exception type for the checks above and for INI failures alike. The file
        // name comes from the error itself.
        throw SettingsFileError(e.FileName(), e.Reason());
    }
}

LoadedState LoadModelFile(const std::string& resolvedPath) {
    // For callers that need only the state: refused values still fall back to their defaults, but
    // the account of them is dropped.
    ModelFileReport report;
    return LoadModelFile(resolvedPath, report);
}

LoadedState LoadModelFile(const std::string& resolvedPath, ModelFileReport& report) {
    // Cleared first, so a report object used for several loads describes only the last one.
    report = {};
    LoadedState state;
    // The defaults must be in place before any key is read: they are what an absent or refused key
    // leaves behind, and the refusal messages quote them.
    for (int port = 0; port < PortCount; ++port)
        state.Models.ResetPort(port);
    try {
        const TFastIni ini(resolvedPath);
        report.HasSection = ini.SectionExists(ModelFileSection);
        // A key that is there but whose value is not taken keeps its default, and is reported.
        const auto refused = [&](const ModelFileKey& key, const std::string& why, const std::string& used) {
            Refuse(report, key.Name, ini.ReadString(ModelFileSection, key.Name, ""), why,
                   "the default " + used + " is used");
        };
        for (const auto& key : ModelFileKeys()) {
            // Presence is asked separately so that an absent key keeps its default silently, while
            // one that is there but unusable is reported.
            const bool present = ini.ValueExists(ModelFileSection, key.Name);
            switch (key.Field) {
            case F::SelectedPort:
                state.SelectedPort = ReadInteger(ini, key, present, state.SelectedPort, refused);
                if (present)
                    NoteCode(ini, key, state.SelectedPort, report);
                break;
            case F::NamePrefix:
                state.NamePrefix = ini.ReadString(ModelFileSection, key.Name, state.NamePrefix);
                break;
            case F::FixturePath:
                if (present)
                    state.FixturePath = ini.ReadString(ModelFileSection, key.Name, "");
                break;
            case F::BaseValue: {
                // A reference into the state that still holds the default until the last branch
                // assigns it, which is why the refusals can quote it as the value used. C0=5000 is
                // refused as outside -1000..1000 F, and the default capacitance remains.
                double& value = state.Models.BaseValue(key.Slot, key.Port);
                if (!present)
                    break;
                const std::optional<double> read = ParseIniFloat(ini.ReadString(ModelFileSection, key.Name, ""));
                if (!read)
                    refused(key, "cannot be read as a number", NumberText(value));
                else if (!ElementValueInRange(key.Slot, *read))
                    refused(key, "is outside " + ElementRangeText(key.Slot), NumberText(value));
                else
                    value = *read;
                break;
            }
            default: {
                // The current content goes in as the default and comes back unchanged when the key
                // is absent or unreadable.
                std::int32_t& value = IntegerField(state.Models, key);
                value = ReadInteger(ini, key, present, value, refused);
                if (present)
                    NoteCode(ini, key, value, report);
                break;
            }
            }
        }
        ReadFootprints(ini, FolderOf(resolvedPath), state.Models, report);
        if (ini.SectionExists(PartsSection))
            ReadParts(ini, FolderOf(resolvedPath), state.Parts, report);
    } catch (const EIniFileError& e) {
        // No state is returned in this case, while the report keeps what was entered before the
        // error.
        throw SettingsFileError(e.FileName(), e.Reason());
    }
    return state;
}

} // namespace zemra
