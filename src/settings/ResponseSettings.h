#pragma once

#include "model/PortModel.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zemra {

// The Response window's own choices are kept in a file of their own beside the settings file, in
// one section.
inline constexpr const char* ResponseSettingsFileName = "Zemra_PXI_Response.ini";
inline constexpr std::string_view ResponseSettingsSection = "Response";

// The frequencies the window's sweep and f0 take, in hertz: what its boxes can show (0.001 to 10^6 MHz).
inline constexpr double LowestResponseFrequency = 1e3;
inline constexpr double HighestResponseFrequency = 1e12;
// How far the window's place and size may go, in pixels: beyond any set of screens, and far from
// where adding a size to a place overflows.
inline constexpr std::int32_t FarthestWindowPlace = 100000;
inline constexpr std::int32_t LargestWindowSize = 100000;

// How many captured states of its DUT a port keeps.
inline constexpr std::size_t MaxDutStates = 8;

// The files beside the settings that keep what the window measured: a port's last measured DUT, and
// a measured DUT captured as a state; numbers from 1.
std::string MeasuredDutFileName(int portNumber);
std::string StateDutFileName(int portNumber, int state);

// A captured state of a port's DUT: its name and the file it is read from. Texts are 8-bit, in the
// system's code page.
struct DutStateEntry {
    std::string Name;
    std::string File;
    friend bool operator==(const DutStateEntry&, const DutStateEntry&) = default;
};

// Why a state's name cannot be kept (empty, or a control character, which no line of the file
// holds), or an empty text when it can.
std::string DutStateNameProblem(std::string_view name);

// What that file holds. Texts are 8-bit, in the system's code page.
struct ResponseSettings {
    // The DUT file of each port; empty: none. The file stores a name as 8-bit text; one that the
    // code page cannot hold is stored as none, so it is not opened again with the next session.
    std::array<std::filesystem::path, PortCount> DutFiles{};
    // The port of each DUT file the circuit sees, 1 to its number of ports; 1 for a one-port file.
    std::array<std::int32_t, PortCount> DutPorts{};
    double SweepStart{};
    double SweepStop{};
    std::int32_t SweepPoints{};
    double F0{};
    bool MatchLossless{};
    bool AdmittanceGrid{};
    // The Q of the chart's arcs; 0: none.
    double Q{};
    // The band panel's inputs: the bands in MHz as typed, the target return loss in dB, the
    // tolerance in percent (0: each element's own).
    std::string BandText;
    double BandTarget{};
    double BandTolerance{};
    // The window's place and size; a width or height of 0 keeps none. The window fits them to the
    // screens it finds.
    std::int32_t Left{};
    std::int32_t Top{};
    std::int32_t Width{};
    std::int32_t Height{};
    // The folders the file dialogs last used for DUT files, pictures, exported curves and reports;
    // empty: the program's directory.
    std::string DutFolder;
    std::string PictureFolder;
    std::string CurveFolder;
    std::string ReportFolder;
    // The captured states of each port's DUT in their order, the first ones of the row; a state
    // without a file is none.
    std::array<std::array<DutStateEntry, MaxDutStates>, PortCount> States{};

    friend bool operator==(const ResponseSettings&, const ResponseSettings&) = default;
};

enum class ResponseKeyType {
    Text,
    // A file name, stored as 8-bit text in the system's code page.
    FileName,
    Float,
    Integer,
    // An integer that is true when it is 1.
    Flag,
};

// Keys whose values only make sense together: one that is refused refuses all of them.
enum class ResponseKeyGroup {
    None,
    // SweepStart, SweepStop and SweepPoints; the stop must lie above the start as well.
    Sweep,
    // Left, Top, Width and Height.
    Geometry,
};

using ResponseField = std::variant<std::string*, std::filesystem::path*, double*, std::int32_t*, bool*>;

// One key of the section. A value that is absent or cannot be read is the default; one outside the
// range (or a text that is not accepted) is refused and takes the default, and so does the rest of
// its group.
struct ResponseSettingsKey {
    std::string Name;
    ResponseKeyType Type;
    // The default of a number or a flag (0 or 1), and of a text.
    double Default;
    std::string TextDefault;
    // The numbers taken, both ends included.
    double Low;
    double High;
    // The texts taken; nullptr: every one.
    bool (*Accepts)(std::string_view text);
    ResponseKeyGroup Group;
    // The key's member of the settings; its alternative is the key's type (a flag's is bool).
    ResponseField (*Field)(ResponseSettings& settings);
    // Written only when it holds another value than its default: a file that never chose it keeps
    // its bytes.
    bool OnlyWhenChosen = false;
};

// Every key in written order: DutFile1..4, DutPort1..4 (each only when not 1), SweepStart, SweepStop,
// SweepPoints, F0, MatchLossless, AdmittanceGrid, Q, Bands, BandTarget, BandTolerance, Left, Top, Width,
// Height, DutFolder, PictureFolder, CurveFolder, ReportFolder (each only when chosen), then for each
// port k and state n Port<k>State<n>Name and Port<k>State<n>File (each only when not empty). Reading
// and writing both walk this one table.
const std::vector<ResponseSettingsKey>& ResponseSettingsKeys();

// Every key at its default.
ResponseSettings DefaultResponseSettings();
// An empty name is no file: the defaults. A missing file gives the defaults; one that cannot be read
// (or is larger than the INI store reads) throws EIniFileError.
ResponseSettings ReadResponseSettings(const std::filesystem::path& fileName);
// Replaces the section in the file and keeps the file's other sections; an empty name writes nothing.
// Throws EIniFileError when the file cannot be written.
void WriteResponseSettings(const std::filesystem::path& fileName, const ResponseSettings& settings);

// Why a list of bands cannot be read: the first item that is no band "F1:F2", the first number that is
// no frequency, or the first band that ends below its start, with its text.
struct BandListProblem {
    enum class Fault { NotABand, NotAFrequency, EndsBelowStart };
    Fault What;
    std::string Text; // the item, or for NotAFrequency the number
};

// Reads a frequency in hertz from a number's text; nullopt when it is none.
using FrequencyReader = std::optional<double> (*)(std::string_view text);

// A list of bands "F1:F2,F3:F4", each as its lowest and highest frequency in hertz with its numbers
// read by `frequency`, or why the list is none. The window's list and the tools' --band are read
// here, each with its own reader.
std::variant<std::vector<std::pair<double, double>>, BandListProblem> ReadBandList(std::string_view text,
                                                                                   FrequencyReader frequency);

// The bands in MHz as typed, "2400:2500, 5150:5350", each as its lowest and highest frequency in
// hertz: nullopt when the text is not such a list (a band's numbers above 0, its first not above its
// second, each trimmed of spaces).
std::optional<std::vector<std::pair<double, double>>> ParseBandList(std::string_view text);

} // namespace zemra
