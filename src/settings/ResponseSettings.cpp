/*
 * Loads and stores the Response window's choices through one table of keys, each row holding a
 * key's name, type, default, range and a function that finds its member in a ResponseSettings.
 * Reading starts from the defaults, takes each value the row allows, and then resets whole groups
 * in which one value was refused. Writing walks the same rows into an emptied section, leaving out
 * optional keys at their default. The table also uses the checks for band lists and state names,
 * and the band list reader takes its number parser as an argument so that different callers can
 * share it.
 */
#include "settings/ResponseSettings.h"

#include "FastIni/TFastIni.h"
#include "fileio/FileNames.h"
#include "text/Numbers.h"
#include "text/Strings.h"

#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

namespace zemra {
namespace {

// As the lower end of a range that includes its ends, this takes every number above 0 and refuses
// 0 itself.
constexpr double LeastPositive = std::numeric_limits<double>::denorm_min();
constexpr double Lowest = LowestResponseFrequency;
constexpr double Highest = HighestResponseFrequency;
constexpr double Mega = 1e6;
// The most ports a DUT file the reader takes has.
constexpr double LargestDutPort = 4;

bool AcceptsBands(std::string_view text) {
    return ParseBandList(text).has_value();
}

using T = ResponseKeyType;
using G = ResponseKeyGroup;
using R = ResponseSettings;

// A row holds a plain function pointer, which cannot carry a port number, so the port is a
// template argument and each port has its own function. The returned pointer leads into `s` and is
// valid only as long as that object.
template <std::size_t Port> ResponseField DutFile(R& s) {
    return &s.DutFiles[Port];
}

bool AcceptsStateName(std::string_view text) {
    return DutStateNameProblem(text).empty();
}

template <std::size_t Port, std::size_t State> ResponseField StateName(R& s) {
    return &s.States[Port][State].Name;
}

template <std::size_t Port, std::size_t State> ResponseField StateFile(R& s) {
    return &s.States[Port][State].File;
}

// The name and file keys of every port's states, port by port.
template <std::size_t... Index>
void AddStateKeys(std::vector<ResponseSettingsKey>& keys, std::index_sequence<Index...>) {
    // One running index stands for port and state together: with 8 states a port, index 10 is 10 /
    // 8 = 1 and 10 % 8 = 2, which gives Port2State3Name and Port2State3File. The index comes from
    // a sequence known when compiling because the accessors need it as template arguments.
    const auto add = [&keys](std::size_t index, ResponseField (*name)(R&), ResponseField (*file)(R&)) {
        const std::string key =
            "Port" + std::to_string(index / MaxDutStates + 1) + "State" + std::to_string(index % MaxDutStates + 1);
        // A name that cannot be kept takes the default, and the window names the state anew.
        keys.push_back({key + "Name", T::Text, 0, "", 0, 0, AcceptsStateName, G::None, name, true});
        keys.push_back({key + "File", T::Text, 0, "", 0, 0, nullptr, G::None, file, true});
    };
    (add(Index, StateName<Index / MaxDutStates, Index % MaxDutStates>, StateFile<Index / MaxDutStates, Index % MaxDutStates>),
     ...);
}

template <std::size_t Port> ResponseField DutPort(R& s) {
    return &s.DutPorts[Port];
}

// The order of the rows is the order of the keys in the file. A row must give a Type that fits the
// member its function returns, since reading and writing take the pointer out by that type and
// std::get throws on a mismatch.
std::vector<ResponseSettingsKey> BuildKeys() {
    static_assert(PortCount == 4, "a DutFile key for each port");
    // After the type come the number default, text default, lowest and highest value, text check,
    // group, accessor, and whether the key is left out at its default. Only Float and Integer rows
    // have their range checked; the zeros in text and file rows have no effect.
    std::vector<ResponseSettingsKey> keys{
        {"DutFile1", T::FileName, 0, "", 0, 0, nullptr, G::None, DutFile<0>},
        {"DutFile2", T::FileName, 0, "", 0, 0, nullptr, G::None, DutFile<1>},
        {"DutFile3", T::FileName, 0, "", 0, 0, nullptr, G::None, DutFile<2>},
        {"DutFile4", T::FileName, 0, "", 0, 0, nullptr, G::None, DutFile<3>},
        {"DutPort1", T::Integer, 1, "", 1, LargestDutPort, nullptr, G::None, DutPort<0>, true},
        {"DutPort2", T::Integer, 1, "", 1, LargestDutPort, nullptr, G::None, DutPort<1>, true},
        {"DutPort3", T::Integer, 1, "", 1, LargestDutPort, nullptr, G::None, DutPort<2>, true},
        {"DutPort4", T::Integer, 1, "", 1, LargestDutPort, nullptr, G::None, DutPort<3>, true},
        // What the boxes can show: a sweep they clamp would be drawn otherwise than shown.
        {"SweepStart", T::Float, 10e6, "", Lowest, Highest, nullptr, G::Sweep,
         [](R& s) { return ResponseField(&s.SweepStart); }},
        {"SweepStop", T::Float, 6e9, "", Lowest, Highest, nullptr, G::Sweep,
         [](R& s) { return ResponseField(&s.SweepStop); }},
        {"SweepPoints", T::Integer, 201, "", 2, 200001, nullptr, G::Sweep,
         [](R& s) { return ResponseField(&s.SweepPoints); }},
        {"F0", T::Float, 1e9, "", Lowest, Highest, nullptr, G::None,
         [](R& s) { return ResponseField(&s.F0); }},
        {"MatchLossless", T::Flag, 0, "", 0, 1, nullptr, G::None,
         [](R& s) { return ResponseField(&s.MatchLossless); }},
        {"AdmittanceGrid", T::Flag, 0, "", 0, 1, nullptr, G::None,
         [](R& s) { return ResponseField(&s.AdmittanceGrid); }},
        // 0 is no Q: the chart draws no arcs.
        {"Q", T::Float, 0, "", LeastPositive, 100, nullptr, G::None,
         [](R& s) { return ResponseField(&s.Q); }},
        {"Bands", T::Text, 0, "2400:2500", 0, 0, AcceptsBands, G::None,
         [](R& s) { return ResponseField(&s.BandText); }},
        {"BandTarget", T::Float, 10, "", 0, 60, nullptr, G::None,
         [](R& s) { return ResponseField(&s.BandTarget); }},
        {"BandTolerance", T::Float, 0, "", 0, 50, nullptr, G::None,
         [](R& s) { return ResponseField(&s.BandTolerance); }},
        {"Left", T::Integer, 0, "", -FarthestWindowPlace, FarthestWindowPlace, nullptr, G::Geometry,
         [](R& s) { return ResponseField(&s.Left); }},
        {"Top", T::Integer, 0, "", -FarthestWindowPlace, FarthestWindowPlace, nullptr, G::Geometry,
         [](R& s) { return ResponseField(&s.Top); }},
        // No size at all keeps no place: the window opens at its own size.
        {"Width", T::Integer, 0, "", 1, LargestWindowSize, nullptr, G::Geometry,
         [](R& s) { return ResponseField(&s.Width); }},
        {"Height", T::Integer, 0, "", 1, LargestWindowSize, nullptr, G::Geometry,
         [](R& s) { return ResponseField(&s.Height); }},
        // The folders the file dialogs last used, one per kind of file; empty: the program's.
        {"DutFolder", T::Text, 0, "", 0, 0, nullptr, G::None, [](R& s) { return ResponseField(&s.DutFolder); }, true},
        {"PictureFolder", T::Text, 0, "", 0, 0, nullptr, G::None,
         [](R& s) { return ResponseField(&s.PictureFolder); }, true},
        {"CurveFolder", T::Text, 0, "", 0, 0, nullptr, G::None, [](R& s) { return ResponseField(&s.CurveFolder); },
         true},
        {"ReportFolder", T::Text, 0, "", 0, 0, nullptr, G::None,
         [](R& s) { return ResponseField(&s.ReportFolder); }, true},
    };
    AddStateKeys(keys, std::make_index_sequence<std::size_t(PortCount) * MaxDutStates>());
    return keys;
}

// The member's own type selects the conversion, so double and std::int32_t share the last branch.
// Each row's number default is a double, which holds every std::int32_t exactly.
void SetDefault(ResponseSettings& settings, const ResponseSettingsKey& key) {
    std::visit(
        [&](auto* field) {
            using Field = std::remove_pointer_t<decltype(field)>;
            if constexpr (std::is_same_v<Field, std::string>)
                *field = key.TextDefault;
            else if constexpr (std::is_same_v<Field, std::filesystem::path>)
                *field = PathFromNative(key.TextDefault);
            else if constexpr (std::is_same_v<Field, bool>)
                *field = key.Default == 1;
            else
                *field = static_cast<Field>(key.Default);
        },
        key.Field(settings));
}

// Converts the default just as SetDefault does, so a member that SetDefault has filled compares
// equal and its key can be left out.
bool IsDefault(const ResponseSettingsKey& key, const ResponseField& field) {
    return std::visit(
        [&](auto* value) {
            using Field = std::remove_pointer_t<decltype(value)>;
            if constexpr (std::is_same_v<Field, std::string>)
                return *value == key.TextDefault;
            else if constexpr (std::is_same_v<Field, std::filesystem::path>)
                return *value == PathFromNative(key.TextDefault);
            else if constexpr (std::is_same_v<Field, bool>)
                return *value == (key.Default == 1);
            else
                return *value == static_cast<Field>(key.Default);
        },
        field);
}

// Reads the key into its member: false when the value is refused (the member then holds the default).
bool ReadKey(const TFastIni& ini, const ResponseSettingsKey& key, ResponseSettings& settings) {
    const std::string text = ini.ReadString(ResponseSettingsSection, key.Name, "");
    const ResponseField field = key.Field(settings);
    // Set before any check, so each path that returns false leaves the default in place and not a
    // value from an earlier read.
    SetDefault(settings, key);
    switch (key.Type) {
    case T::Text: {
        // An absent key is the default, which must be accepted as well.
        const std::string value = ini.ValueExists(ResponseSettingsSection, key.Name) ? text : key.TextDefault;
        if (key.Accepts != nullptr && !key.Accepts(value))
            return false;
        *std::get<std::string*>(field) = value;
        return true;
    }
    case T::FileName:
        if (ini.ValueExists(ResponseSettingsSection, key.Name))
            *std::get<std::filesystem::path*>(field) = PathFromNative(text);
        return true;
    case T::Float: {
        // Text that cannot be parsed becomes the default and then faces the same range. Where the
        // default lies outside it, as with Q (0, but the range starts above 0), an absent key is
        // reported as refused too; the member already holds the right value.
        const double value = ParseIniFloat(text).value_or(key.Default);
        // Written as a negated "inside" test so that a NaN, for which every comparison is false,
        // is refused.
        if (!(value >= key.Low && value <= key.High))
            return false;
        *std::get<double*>(field) = value;
        return true;
    }
    case T::Integer: {
        // Width and Height default to 0 but start at 1, so a file without either of them refuses
        // the Geometry group, and a stored Left or Top is dropped with it.
        const std::int32_t value = ParseIniInteger(text).value_or(static_cast<std::int32_t>(key.Default));
        if (!(value >= key.Low && value <= key.High))
            return false;
        *std::get<std::int32_t*>(field) = value;
        return true;
    }
    // A flag is never refused: 1 is true, any other integer is false, and text that is no integer
    // gives the default.
    case T::Flag:
        *std::get<bool*>(field) = ParseIniInteger(text).value_or(static_cast<std::int32_t>(key.Default)) == 1;
        return true;
    }
    return false;
}

// The number reader for bands typed in MHz: " 2400 " gives 2.4e9. Zero, negative numbers and NaN
// all fail the negated test and give nullopt.
std::optional<double> Hertz(std::string_view megahertz) {
    const std::optional<double> value = ParseNumber(Trim(megahertz));
    if (!value || !(*value > 0))
        return std::nullopt;
    return *value * Mega;
}

} // namespace

// Port 2 gives Zemra_PXI_Measured_Port2.s1p. The name has no directory; the caller has to place
// it.
std::string MeasuredDutFileName(int portNumber) {
    return "Zemra_PXI_Measured_Port" + std::to_string(portNumber) + ".s1p";
}

// Port 2 and state 3 give Zemra_PXI_Port2_State3.s1p, the same numbering from 1 as in the keys
// Port2State3Name and Port2State3File.
std::string StateDutFileName(int portNumber, int state) {
    return "Zemra_PXI_Port" + std::to_string(portNumber) + "_State" + std::to_string(state) + ".s1p";
}

// A name of blanks alone counts as empty. Bytes from 0x80 on are letters of the code page and
// pass; without the unsigned cast they could be negative and look like control characters.
std::string DutStateNameProblem(std::string_view name) {
    if (Trim(name).empty())
        return "a state needs a name";
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return "a state's name holds no control character";
    return {};
}

// Built on the first call and kept until the program ends, so callers may hold the reference and
// pointers to its rows.
const std::vector<ResponseSettingsKey>& ResponseSettingsKeys() {
    static const std::vector<ResponseSettingsKey> keys = BuildKeys();
    return keys;
}

ResponseSettings DefaultResponseSettings() {
    ResponseSettings settings;
    for (const ResponseSettingsKey& key : ResponseSettingsKeys())
        SetDefault(settings, key);
    return settings;
}

ResponseSettings ReadResponseSettings(const std::filesystem::path& fileName) {
    // Every member has a valid value from here on, whatever the file lacks.
    ResponseSettings settings = DefaultResponseSettings();
    if (fileName.empty())
        return settings;
    const TFastIni ini(fileName);
    // Refusals are gathered first and applied after all keys are read, because a bad key may
    // follow good ones of its group: SweepPoints=1 is met only after SweepStart and SweepStop were
    // taken, and must still undo both.
    std::vector<ResponseKeyGroup> refused;
    for (const ResponseSettingsKey& key : ResponseSettingsKeys())
        if (!ReadKey(ini, key, settings))
            refused.push_back(key.Group);
    // A sweep that stops where it starts, or below, is no sweep.
    if (!(settings.SweepStop > settings.SweepStart))
        refused.push_back(ResponseKeyGroup::Sweep);
    // Keys without a group are passed over: ReadKey left a refused one at its default already, and
    // None must not tie unrelated keys together.
    for (const ResponseSettingsKey& key : ResponseSettingsKeys())
        if (key.Group != ResponseKeyGroup::None &&
            std::find(refused.begin(), refused.end(), key.Group) != refused.end())
            SetDefault(settings, key);
    return settings;
}

void WriteResponseSettings(const std::filesystem::path& fileName, const ResponseSettings& settings) {
    if (fileName.empty())
        return;
    TFastIni ini(fileName);
    // Emptied first because keys at their default may be left out below: a DutPort2=3 from an
    // earlier save would otherwise survive after the port went back to 1.
    ini.EraseSection(ResponseSettingsSection);
    // The accessors take a changeable object and hand out changeable pointers, so the constant
    // argument is copied; the copy is only read.
    ResponseSettings values = settings;
    for (const ResponseSettingsKey& key : ResponseSettingsKeys()) {
        const ResponseField field = key.Field(values);
        if (key.OnlyWhenChosen && IsDefault(key, field))
            continue;
        switch (key.Type) {
        case T::Text:
            ini.WriteString(ResponseSettingsSection, key.Name, *std::get<std::string*>(field));
            break;
        case T::FileName:
            ini.WriteString(ResponseSettingsSection, key.Name,
                            NativeNameOf(*std::get<std::filesystem::path*>(field)).value_or(std::string()));
            break;
        case T::Float:
            ini.WriteFloat(ResponseSettingsSection, key.Name, *std::get<double*>(field));
            break;
        case T::Integer:
            ini.WriteInteger(ResponseSettingsSection, key.Name, *std::get<std::int32_t*>(field));
            break;
        case T::Flag:
            ini.WriteInteger(ResponseSettingsSection, key.Name, *std::get<bool*>(field) ? 1 : 0);
            break;
        }
    }
    // The calls above change the store in memory; this one brings them to the file, so it must
    // come last.
    ini.UpdateFile();
}

// Stops at the first item that fails and drops the bands gathered before it. Within an item the
// checks run in a fixed order: colon, low number, high number, then their order, so "x:y" reports
// x. Equal ends make a valid band, and bands may overlap or come in any order.
std::variant<std::vector<std::pair<double, double>>, BandListProblem>
ReadBandList(std::string_view text, FrequencyReader frequency) {
    using Fault = BandListProblem::Fault;
    std::vector<std::pair<double, double>> bands;
    for (const std::string_view item : Split(text, ',')) {
        // The first colon divides the item, so any further one stays in the high number's text and
        // is left to `frequency` to judge. Blanks are not trimmed here either; Hertz does that for
        // the window's list.
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos)
            return BandListProblem{Fault::NotABand, std::string(item)};
        const std::string_view lowText = item.substr(0, colon), highText = item.substr(colon + 1);
        const std::optional<double> low = frequency(lowText);
        if (!low)
            return BandListProblem{Fault::NotAFrequency, std::string(lowText)};
        const std::optional<double> high = frequency(highText);
        if (!high)
            return BandListProblem{Fault::NotAFrequency, std::string(highText)};
        if (*low > *high)
            return BandListProblem{Fault::EndsBelowStart, std::string(item)};
        bands.emplace_back(*low, *high);
    }
    return bands;
}

// Keeps only whether the list is good: "2400:2500, 5150:5350" gives {2.4e9, 2.5e9} and {5.15e9,
// 5.35e9}, while any fault gives nullopt without its cause. Callers that must explain a fault use
// ReadBandList.
std::optional<std::vector<std::pair<double, double>>> ParseBandList(std::string_view text) {
    auto bands = ReadBandList(text, Hertz);
    if (auto* list = std::get_if<std::vector<std::pair<double, double>>>(&bands))
        return std::move(*list);
    return std::nullopt;
}

} // namespace zemra
