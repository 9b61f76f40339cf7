#include "cli/MatchCommand.h"

#include "FastIni/TFastIni.h"
#include "cli/CommandSupport.h"
#include "cli/ToolArguments.h"
#include "fileio/FileReplacement.h"
#include "fileio/ReadFile.h"
#include "model/ElementScales.h"
#include "model/PortEditing.h"
#include "settings/FileNameRules.h"
#include "settings/ModelFile.h"
#include "settings/ResponseSettings.h"
#include "text/Numbers.h"
#include "text/Quoting.h"
#include "text/Strings.h"
#include "touchstone/PartFiles.h"
#include "touchstone/TouchstoneReader.h"
#include "tuning/BandStudy.h"
#include "tuning/MatchFinder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace zemra {

const char* const MatchUsage =
    "Usage: zemra-match (--load R[+-]jX | --dut FILE) --freq F [--topology N|all]\n"
    "                   [--mode E6|E12|E24|Smooth] [--model MODEL --port K] [--write MODEL --port K]\n"
    "       zemra-match --dut FILE [--dut FILE...] --band F1:F2[,F3:F4...] --target DB [--tolerance PCT]\n"
    "                   [--trials N] [--seed S] [--topology N|all] [--mode M] [--model MODEL --port K]\n"
    "                   [--write MODEL --port K]\n"
    "\n"
    "Finds the two element values of a matching circuit for which the test port sees 50 ohm at F.\n"
    "\n"
    "  --load R[+-]jX   the load impedance in ohms (12.5-j30, 75, 20+j5e1)\n"
    "  --dut FILE       the load from a .s1p or .s2p file: S11 (of a two-port with port 2 matched),\n"
    "                   interpolated between the file's frequencies, never extrapolated\n"
    "  --freq F         the frequency in hertz; it may end in k, M or G (900M)\n"
    "  --topology N     one circuit of the Model list, 0-8, or all of them (default all)\n"
    "  --mode M         the value scale the snapped values follow (default Smooth, or the port's mode)\n"
    "  --model MODEL    take the mode and the element losses from port K of this settings or model\n"
    "                   file (otherwise the circuit is lossless), with its losses from Q and its part\n"
    "                   files: a part file's element is held and the other is found alone, the value\n"
    "                   with the least reflection at F\n"
    "  --write MODEL    store the best snapped solution as port K's base values with its sliders at 0\n"
    "                   and the topology as its circuit; every other key stays as it is. Needs one\n"
    "                   --topology; the losses and mode come from this file unless --model is given\n"
    "  --port K         the port, 1-4\n"
    "  --help           this text\n"
    "\n"
    "Output: a header line, then per solution the tab-separated columns: topology code, topology name,\n"
    "solution number, first element, its exact value, second element, its exact value, both snapped\n"
    "values, the return loss in dB at F with the exact and with the snapped values (inf for a perfect\n"
    "match), and the power the circuit's own losses take with the exact values, in dB of what enters\n"
    "the test port (inf when nothing reaches the load). Values are in henry or farad; an absent\n"
    "element has the value 0. A solution that loses more than 1 dB is named on standard error. A topology "
    "without a solution gets one line: its\n"
    "code, its name and \"none\".\n"
    "\n"
    "With --band, the pair of scale values (or 0, absent) from 0.1 nH to 1 uH and 0.1 pF to 1 nF with the\n"
    "largest worst-case return loss over the DUT file's own frequencies inside the bands (a tie goes to\n"
    "the larger mean), and the best unsnapped pair. With --model, a loss from a Q follows the value, a\n"
    "part file's element is held, and a library's element takes its parts (or 0), each by its own\n"
    "impedance; the unsnapped pair keeps a library's part.\n"
    "  --dut FILE       once per state the circuit must work in (free space, in the hand, in its\n"
    "                   enclosure): the frequencies judged are the first file's inside the bands; each\n"
    "                   other file is interpolated there and must cover them. Every figure is then taken\n"
    "                   at each frequency from the state the pair matches worst, and a trial counts for\n"
    "                   the yield only when every state reaches the target at every frequency\n"
    "  --band F1:F2,... the bands, edges included; frequencies as for --freq\n"
    "  --target DB      the return loss a part set must reach at every frequency to count for the yield\n"
    "  --tolerance PCT  each element varies uniformly within +-PCT % (default by mode: E6 20, E12 10,\n"
    "                   E24 5, Smooth 2; a library's own Tolerance in its Zemra_PXI_Library.ini; a\n"
    "                   part file's element none)\n"
    "  --trials N       Monte Carlo trials (default 10000), --seed S their seed (default 1)\n"
    "  --write          stores the best topology's pair; --topology may then be all\n"
    "Output: a header line, then per topology: code, name, first element, its value, second element, its\n"
    "value, worst return loss in dB, the same of the unsnapped optimum, its two values, mean return loss\n"
    "in dB, yield in %, worst return loss in dB at the four tolerance corners, the number of\n"
    "frequencies; \"none\" after the name when no pair reaches 0.5 dB. A part's value is its equivalent\n"
    "L or C at its file's lowest frequency. A pair whose circuit loses more than 1 dB at a frequency is\n"
    "named on standard error.\n"
    "Exit status: 0 on success, 1 when --write finds no solution to store (nothing is written),\n"
    "2 on bad input or a file that could not be read or written (nothing is written).\n";

namespace {

namespace fs = std::filesystem;

struct Options {
    std::optional<std::string> load;
    std::vector<std::string> duts; // one per DUT state
    std::optional<std::string> frequency;
    std::optional<std::string> topology;
    std::optional<std::string> mode;
    std::optional<std::string> model;
    std::optional<std::string> write;
    std::optional<std::string> port;
    std::optional<std::string> band;
    std::optional<std::string> target;
    std::optional<std::string> tolerance;
    std::optional<std::string> trials;
    std::optional<std::string> seed;
};

constexpr std::array<std::string_view, 4> ModeNames{"E6", "E12", "E24", "Smooth"};

Options ParseArguments(const std::vector<std::string>& arguments) {
    Options options;
    const std::array<std::pair<std::string_view, std::optional<std::string> Options::*>, 11> named{{
        {"--freq", &Options::frequency},
        {"--topology", &Options::topology},
        {"--mode", &Options::mode},
        {"--model", &Options::model},
        {"--write", &Options::write},
        {"--port", &Options::port},
        {"--band", &Options::band},
        {"--target", &Options::target},
        {"--tolerance", &Options::tolerance},
        {"--trials", &Options::trials},
        {"--seed", &Options::seed},
    }};
    ToolArguments line;
    line.Option("--load", "a value", options.load);
    line.Repeated("--dut", "a value", options.duts);
    for (const auto& [name, value] : named)
        line.Option(std::string(name), "a value", options.*value);
    if (const std::string problem = line.Parse(arguments); !problem.empty())
        throw MatchError(problem);
    if (options.load.has_value() == !options.duts.empty())
        throw MatchError("give the load with either --load or --dut");
    if (options.band) {
        if (options.duts.empty())
            throw MatchError("--band needs the load from --dut");
        if (options.frequency)
            throw MatchError("give either --freq or --band");
        if (!options.target)
            throw MatchError("--band needs --target");
    } else if (options.target || options.tolerance || options.trials || options.seed) {
        throw MatchError("--target, --tolerance, --trials and --seed need --band");
    } else if (!options.frequency) {
        throw MatchError("give the frequency with --freq");
    } else if (options.duts.size() > 1) {
        throw MatchError("--dut is given twice; only --band judges several DUT states");
    }
    if ((options.model || options.write) && !options.port)
        throw MatchError(std::string(options.model ? "--model" : "--write") + " needs --port");
    if (options.port && !options.model && !options.write)
        throw MatchError("--port needs --model or --write");
    if (options.write && !options.band && options.topology.value_or("all") == "all")
        throw MatchError("--write needs one --topology (0-8)");
    return options;
}

// Why an option's text is not a frequency as ParseFrequency reads it.
MatchError NotAFrequency(std::string_view text, const char* option) {
    return MatchError(std::string(option) + ": " + Quoted(SplitSiMultiplier(text).first) +
                      " is not a frequency above 0 Hz");
}

// An option's frequency as ParseFrequency reads it, or an error naming the option.
double FrequencyOption(std::string_view text, const char* option = "--freq") {
    const std::optional<double> hertz = ParseFrequency(text);
    if (!hertz)
        throw NotAFrequency(text, option);
    return *hertz;
}

// R, R+jX or R-jX in ohms, R not negative.
TComplex ParseImpedance(const std::string& text) {
    const std::size_t plus = text.find("+j"), minus = text.find("-j");
    const std::size_t split = std::min(plus, minus);
    const std::optional<double> r = ParseNumber(std::string_view(text).substr(0, split));
    std::optional<double> x = 0.0;
    if (split != std::string::npos) {
        x = ParseNumber(std::string_view(text).substr(split + 2));
        if (x && text[split] == '-')
            x = -*x;
    }
    if (!r || !x)
        throw MatchError("--load: " + Quoted(text) + " is not an impedance R, R+jX or R-jX in ohms");
    if (*r < 0)
        throw MatchError("--load: the resistance of " + Quoted(text) + " is negative");
    return {*r, *x};
}

std::int32_t ParseMode(const std::string& text) {
    for (std::size_t i = 0; i < ModeNames.size(); ++i)
        if (EqualsNoCase(text, ModeNames[i]))
            return static_cast<std::int32_t>(i);
    throw MatchError("--mode: " + Quoted(text) + " is not E6, E12, E24 or Smooth");
}

int ParseWhole(const std::string& text, int low, int high, const char* what) {
    const std::optional<int> value = ParseInteger<int>(text);
    if (!value || *value < low || *value > high)
        throw MatchError(std::string(what) + ": " + Quoted(text) + " is not a number " + std::to_string(low) +
                         "-" + std::to_string(high));
    return *value;
}

ToolModel LoadModel(const std::string& name, ModelFileUse use, std::FILE* err) {
    ToolModel model;
    if (const std::string problem = LoadToolModel(name, use, "zemra-match", err, model); !problem.empty())
        throw MatchError(problem);
    return model;
}

// A scale value with the 15 significant digits the model file keeps, which drops the rounding
// residue of the scale arithmetic (1.48e-09, not 1.4799999999999999e-09).
std::string ScaleNumber(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    return std::string(text, result.ptr);
}

std::string ReturnLoss(double reflection) {
    if (reflection == 0)
        return "inf";
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, -20 * std::log10(reflection), std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}

// The power the circuit's losses take, in dB of what enters the test port.
std::string CircuitLoss(double efficiency) {
    if (!(efficiency > 0))
        return "inf";
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, -10 * std::log10(efficiency) + 0.0,
                                      std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}

const ModelFileKey& KeyOf(KeyField field, int port, ElementSlot slot = ElementSlot::R) {
    const auto& keys = ModelFileKeys();
    return *std::find_if(keys.begin(), keys.end(), [&](const ModelFileKey& key) {
        return key.Field == field && key.Port == port &&
               ((field != KeyField::BaseValue && field != KeyField::TrackPosition) || key.Slot == slot);
    });
}

// The whole model file, which the settings reader has taken already, or an error naming it.
std::string ReadWholeFile(const std::string& name) {
    try {
        return ReadFile(name, TFastIni::MaxFileSize);
    } catch (const ReadFileError& e) {
        switch (e.Problem) {
        case ReadFileError::Fault::Open:
        case ReadFileError::Fault::NotRegular:
            throw MatchError(name + ": cannot open file");
        case ReadFileError::Fault::TooLarge:
            throw MatchError(name + ": file is larger than the limit of " + e.Detail);
        case ReadFileError::Fault::Read:
            break;
        }
        throw MatchError(name + ": cannot read file");
    }
}

// A line of the file: where it starts, its text without the line end, and where the next begins.
struct FileLine {
    std::size_t Begin, End, Next;
};

std::vector<FileLine> LinesOf(std::string_view text, std::size_t from) {
    std::vector<FileLine> lines;
    std::size_t start = from;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        const std::size_t end = i;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        lines.push_back({start, end, i + 1});
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back({start, text.size(), text.size()});
    return lines;
}

// Sets the keys in the model section that the settings reader takes (the last one, and in it each
// key's last line), changing only the text after the '=' of those lines. A missing key goes after
// the section's last line that is not blank, a missing section to the end of the file, with the line
// end the file uses. Every other byte stays as it was. A UTF-16 file, which cannot be edited byte
// by byte, is written again by the settings writer.
void WriteKeys(const std::string& resolved, const std::vector<std::pair<std::string, std::string>>& values) {
    std::string text = ReadWholeFile(resolved);
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        try {
            TFastIni ini(resolved);
            for (const auto& [key, value] : values)
                ini.WriteString(ModelFileSection, key, value);
            ini.UpdateFile();
        } catch (const EIniFileError& e) {
            throw MatchError(e.FileName() + ": " + e.Reason());
        }
        return;
    }
    const std::size_t bom = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    const std::vector<FileLine> lines = LinesOf(text, bom);
    const auto lineText = [&](const FileLine& line) {
        return std::string_view(text).substr(line.Begin, line.End - line.Begin);
    };
    std::string newline = "\r\n";
    if (!lines.empty() && lines.front().Next > lines.front().End)
        newline = text.substr(lines.front().End, lines.front().Next - lines.front().End);

    // The section's lines, [first, last).
    std::optional<std::size_t> first;
    std::size_t last = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = TrimControl(lineText(lines[i]));
        if (line.size() < 2 || line.front() != '[' || line.back() != ']')
            continue;
        if (TrimControl(line.substr(1, line.size() - 2)) == ModelFileSection) {
            first = i + 1;
            last = lines.size();
        } else if (first && last == lines.size() && i >= *first) {
            last = i;
        }
    }

    // Edits as (offset, length to replace, new bytes), applied from the end.
    struct Edit {
        std::size_t At, Length;
        std::string Bytes;
    };
    std::vector<Edit> edits;
    std::string missing;
    for (const auto& [key, value] : values) {
        std::optional<std::size_t> found;
        for (std::size_t i = first.value_or(lines.size()); i < last; ++i) {
            const std::string_view line = lineText(lines[i]);
            const std::size_t eq = line.find('=');
            const std::string_view trimmed = TrimControl(line);
            if (eq != std::string_view::npos && !trimmed.starts_with(';') &&
                TrimControl(line.substr(0, eq)) == key)
                found = i;
        }
        if (found) {
            const FileLine& line = lines[*found];
            const std::size_t valueStart = line.Begin + lineText(line).find('=') + 1;
            edits.push_back({valueStart, line.End - valueStart, value});
        } else {
            missing += key + "=" + value + newline;
        }
    }
    if (!missing.empty()) {
        if (first) {
            std::size_t after = *first;
            for (std::size_t i = *first; i < last; ++i)
                if (!TrimControl(lineText(lines[i])).empty())
                    after = i + 1;
            std::size_t at = lines[after - 1].Next;
            if (after > 0 && lines[after - 1].Next == lines[after - 1].End) {
                // The section's last line ends the file without a line end.
                missing = newline + missing;
                at = lines[after - 1].End;
            }
            edits.push_back({at, 0, missing});
        } else {
            const bool open = !text.empty() && text.back() != '\n' && text.back() != '\r';
            edits.push_back(
                {text.size(), 0,
                 (open ? newline : "") + "[" + std::string(ModelFileSection) + "]" + newline + missing});
        }
    }
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& x, const Edit& y) { return x.At > y.At; });
    for (const Edit& edit : edits)
        text.replace(edit.At, edit.Length, edit.Bytes);

    FileReplacement file(resolved);
    if (!file.Write(text) || !file.Commit())
        throw MatchError(resolved + ": " + file.Reason());
}

// F1:F2[,F3:F4...], each band's edges ascending.
std::vector<FrequencyBand> ParseBands(const std::string& text) {
    using Fault = BandListProblem::Fault;
    const auto read = ReadBandList(text, ParseFrequency);
    if (const auto* problem = std::get_if<BandListProblem>(&read)) {
        switch (problem->What) {
        case Fault::NotABand:
            throw MatchError("--band: " + Quoted(problem->Text) + " is not a band F1:F2");
        case Fault::NotAFrequency:
            throw NotAFrequency(problem->Text, "--band");
        case Fault::EndsBelowStart:
            break;
        }
        throw MatchError("--band: " + Quoted(problem->Text) + " ends below its start");
    }
    return FrequencyBands(std::get<std::vector<std::pair<double, double>>>(read));
}

double ParseDecibels(const std::string& text, const char* option) {
    const std::optional<double> value = ParseNumber(text);
    if (!value)
        throw MatchError(std::string(option) + ": " + Quoted(text) + " is not a number");
    return *value;
}

std::string Fixed(double value, int decimals) {
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value + 0.0, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

// The band study's bands, target, tolerance, trials and seed.
void ReadBandSettings(const Options& options, BandQuery& query) {
    query.Bands = ParseBands(*options.band);
    query.TargetDb = ParseDecibels(*options.target, "--target");
    if (options.tolerance) {
        const double percent = ParseDecibels(*options.tolerance, "--tolerance");
        if (!(percent >= 0 && percent < 100))
            throw MatchError("--tolerance: " + Quoted(*options.tolerance) + " is not a percentage from 0 to below 100");
        query.Tolerance = percent / 100;
    }
    if (options.trials)
        query.Trials = ParseWhole(*options.trials, 1, 10'000'000, "--trials");
    if (options.seed) {
        const std::optional<std::uint64_t> seed = ParseInteger<std::uint64_t>(*options.seed);
        if (!seed)
            throw MatchError("--seed: " + Quoted(*options.seed) +
                             " is not a whole number 0-18446744073709551615");
        query.Seed = *seed;
    }
}

std::shared_ptr<const DutData> ReadDut(const std::string& name) {
    try {
        return std::make_shared<const DutData>(ReadTouchstoneFile(name));
    } catch (const TouchstoneReadError& e) {
        throw MatchError(std::string("--dut: ") + e.what());
    }
}

// A library part the search leaves out because it does not cover `where`.
void ReportPartLeftOut(std::int32_t topology, const std::string& fileName, const std::string& where, std::FILE* err) {
    std::fputs(("zemra-match: topology " + std::to_string(topology) + ": the library part " + Quoted(fileName) +
                " does not cover " + where + " and is left out\n")
                   .c_str(),
               err);
}

// The model file --write stores into, and its port as stored there.
struct WriteTarget {
    std::string Resolved;
    PortModel Port;
};

// Stores the best pair as the port's match (StoreMatch), editing only its keys in the file.
void StoreBest(const WriteTarget& target, int port, std::int32_t topology,
               const std::array<double, 2>& pair) {
    PortModel model = target.Port;
    const std::array<ElementSlot, 2> slots = MatchedSlots(topology);
    // A value the model file could not take back would be read as a default and hand the analyzer
    // another circuit.
    if (const std::string problem = StoreMatch(model, topology, slots, pair); !problem.empty())
        throw MatchError("the best solution's " + problem + "; nothing written");
    std::vector<std::pair<std::string, std::string>> keys = {
        {KeyOf(KeyField::Circuit, port).Name, std::to_string(model.Circuit)}};
    for (const ElementSlot slot : slots) {
        keys.emplace_back(KeyOf(KeyField::BaseValue, port, slot).Name, FormatIniFloat(model.Base(slot)));
        keys.emplace_back(KeyOf(KeyField::TrackPosition, port, slot).Name, std::to_string(model.Track(slot)));
    }
    WriteKeys(target.Resolved, keys);
}

// The band table, and with --write the best topology's pair stored in the model file.
int RunBand(const BandQuery& query, const std::optional<WriteTarget>& target, int port, std::FILE* out,
            std::FILE* err) {
    using Problem = BandFindings::Problem;
    const BandFindings findings = StudyBand(query);
    for (const PartLeftOut& part : findings.PartsLeftOut)
        ReportPartLeftOut(part.Topology, part.FileName, "the bands", err);
    switch (findings.Fault) {
    case Problem::None:
        break;
    case Problem::NoDut:
    case Problem::NoFrequency:
        throw MatchError("--band: no frequency of the DUT file lies inside the bands");
    case Problem::StateOutside:
        throw MatchError("--dut: " + findings.Error);
    case Problem::Elements:
    case Problem::PortPair:
        throw MatchError("port " + std::to_string(port + 1) + ": " + findings.Error);
    }
    const BandElements* elements = findings.Elements.get();
    std::fputs("code\ttopology\telement1\tvalue1\telement2\tvalue2\tworst_return_loss_dB\t"
               "continuous_worst_return_loss_dB\tcontinuous1\tcontinuous2\tmean_return_loss_dB\tyield_percent\t"
               "worst_corner_return_loss_dB\tfrequencies\n",
               out);
    for (std::size_t k = 0; k < findings.Matches.size(); ++k) {
        const BandMatch& match = findings.Matches[k];
        const std::int32_t topology = match.Topology;
        std::string line = std::to_string(topology) + "\t" + std::string(TopologyName(topology)) + "\t";
        if (!BandCounts(match)) {
            std::fputs((line + "none\n").c_str(), out);
            continue;
        }
        const YieldResult& yield = findings.Yields[k];
        const std::array<ElementSlot, 2> slots = MatchedSlots(topology);
        for (std::size_t i = 0; i < 2; ++i)
            line += std::string(SlotNames[static_cast<std::size_t>(CodeOf(slots[i]))]) + "\t" +
                    ScaleNumber(ShownBandValue(elements, slots[i], match.Snapped[i])) + "\t";
        line += Fixed(match.SnappedScore.WorstDb, 2) + "\t" + Fixed(match.ContinuousWorstDb, 2) + "\t" +
                NumberText(ShownBandValue(elements, slots[0], match.Continuous[0])) + "\t" +
                NumberText(ShownBandValue(elements, slots[1], match.Continuous[1])) + "\t" +
                Fixed(match.SnappedScore.MeanDb, 2) + "\t" + Fixed(yield.Yield * 100, 2) + "\t" +
                Fixed(yield.WorstCornerDb, 2) + "\t" + std::to_string(findings.Loads.FrequencyCount()) + "\n";
        std::fputs(line.c_str(), out);
        if (IsLossy(match))
            std::fputs(("zemra-match: topology " + std::to_string(topology) + " loses up to " +
                        Fixed(match.SnappedScore.CircuitLossDb, 2) + " dB in the circuit's own losses\n")
                           .c_str(),
                       err);
    }
    std::fflush(out);
    if (!target)
        return 0;
    if (!findings.Best) {
        std::fputs("zemra-match: no topology reaches 0.5 dB over the band; nothing written\n", err);
        return MatchNothingToWrite;
    }
    const BandMatch& best = findings.Matches[*findings.Best];
    StoreBest(*target, port, best.Topology, best.Snapped);
    return 0;
}

// The solutions table, and with --write the best snapped solution stored in the model file.
int RunFinder(const MatchQuery& query, const std::optional<WriteTarget>& target, int port, std::FILE* out,
              std::FILE* err) {
    const MatchFindings findings = FindMatches(query);
    if (findings.OutsideDut)
        throw MatchError("--freq " + NumberText(query.Frequency) +
                         " Hz lies outside the DUT file's frequencies, " +
                         NumberText(query.Dut->Frequencies.front()) + " to " +
                         NumberText(query.Dut->Frequencies.back()) + " Hz");
    // A part file that does not reach F is named, not passed over as a circuit without a solution.
    for (const TopologyMatches& found : findings.Topologies) {
        for (const std::string& name : found.PartsLeftOut)
            ReportPartLeftOut(found.Topology, name, NumberText(query.Frequency) + " Hz", err);
        if (!found.CoverageProblem.empty())
            throw MatchError("port " + std::to_string(port + 1) + ": " + found.CoverageProblem);
    }
    std::fputs("code\ttopology\tsolution\telement1\tvalue1\telement2\tvalue2\tsnapped1\tsnapped2\t"
               "return_loss_dB\tsnapped_return_loss_dB\tcircuit_loss_dB\n",
               out);
    for (const TopologyMatches& found : findings.Topologies) {
        const std::int32_t topology = found.Topology;
        const std::vector<MatchSolution>& solutions = found.Solutions;
        const std::string lead = std::to_string(topology) + "\t" + std::string(TopologyName(topology)) + "\t";
        if (solutions.empty())
            std::fprintf(out, "%snone\n", lead.c_str());
        const std::array<ElementSlot, 2> slots = MatchedSlots(topology);
        for (std::size_t i = 0; i < solutions.size(); ++i) {
            const MatchSolution& s = solutions[i];
            const std::string line = lead + std::to_string(i + 1) + "\t" +
                                     std::string(SlotNames[static_cast<std::size_t>(CodeOf(slots[0]))]) +
                                     "\t" + NumberText(s.Exact[0]) + "\t" +
                                     std::string(SlotNames[static_cast<std::size_t>(CodeOf(slots[1]))]) +
                                     "\t" + NumberText(s.Exact[1]) + "\t" + ScaleNumber(s.Snapped[0]) + "\t" +
                                     ScaleNumber(s.Snapped[1]) + "\t" + ReturnLoss(s.ExactReflection) + "\t" +
                                     ReturnLoss(s.SnappedReflection) + "\t" + CircuitLoss(s.Efficiency) +
                                     "\n";
            std::fputs(line.c_str(), out);
            if (IsLossy(s))
                std::fputs(("zemra-match: topology " + std::to_string(topology) + " solution " +
                            std::to_string(i + 1) + " loses " + CircuitLoss(s.Efficiency) +
                            " dB in the circuit's own losses\n")
                               .c_str(),
                           err);
            std::string parts;
            for (std::size_t k = 0; k < slots.size(); ++k)
                if (s.SnappedParts[k])
                    parts += std::string(parts.empty() ? "" : ", ") +
                             std::string(SlotNames[static_cast<std::size_t>(CodeOf(slots[k]))]) + " is the part " +
                             Quoted(s.SnappedParts[k]->FileName());
            if (!parts.empty())
                std::fputs(("zemra-match: topology " + std::to_string(topology) + " solution " +
                            std::to_string(i + 1) + ": " + parts + "\n")
                               .c_str(),
                           err);
        }
    }
    std::fflush(out);
    if (!target)
        return 0;
    const std::int32_t topology = query.Topologies.front();
    if (!findings.Best) {
        std::fprintf(err, "zemra-match: topology %d has no solution; nothing written\n", topology);
        return MatchNothingToWrite;
    }
    const auto [t, i] = *findings.Best;
    StoreBest(*target, port, findings.Topologies[t].Topology, findings.Topologies[t].Solutions[i].Snapped);
    return 0;
}

} // namespace

int RunMatch(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    if (std::find(arguments.begin(), arguments.end(), "--help") != arguments.end()) {
        std::fputs(MatchUsage, out);
        return 0;
    }
    const Options options = ParseArguments(arguments);
    const double frequency = options.band ? 0.0 : FrequencyOption(*options.frequency);
    std::vector<std::int32_t> topologies;
    if (options.topology.value_or("all") == "all")
        for (std::int32_t t = 0; t < TopologyCount; ++t)
            topologies.push_back(t);
    else
        topologies.push_back(ParseWhole(*options.topology, 0, TopologyCount - 1, "--topology"));
    const int port = options.port ? ParseWhole(*options.port, 1, PortCount, "--port") - 1 : 0;

    // The port's losses, mode and parts come from --model, or else from the file --write stores
    // into, which gets the section when it has none; without either the circuit is lossless.
    PortModel stored{};
    std::shared_ptr<const ElementModels> elements;
    std::int32_t mode = static_cast<std::int32_t>(ValueMode::Smooth);
    std::optional<ToolModel> lossModel;
    if (options.model || options.write) {
        lossModel = options.model ? LoadModel(*options.model, ModelFileUse::Read, err)
                                  : LoadModel(*options.write, ModelFileUse::WriteInto, err);
        stored = lossModel->State.Models.Port(port);
        mode = stored.Mode;
        if (const std::string problem = PortElementsProblem(lossModel->State, port, elements);
            !problem.empty())
            throw MatchError(problem);
    }
    if (options.mode)
        mode = ParseMode(*options.mode);
    std::optional<WriteTarget> target;
    if (options.write) {
        std::optional<ToolModel> separate;
        if (options.model)
            separate = LoadModel(*options.write, ModelFileUse::WriteInto, err);
        const ToolModel& file = separate ? *separate : *lossModel;
        target = WriteTarget{file.Resolved, file.State.Models.Port(port)};
        // The stored values pass through the port's own scale, so they must already lie on it.
        if (ModeOf(target->Port.Mode) != ModeOf(mode))
            throw MatchError("--mode " + std::string(ModeNames[static_cast<std::size_t>(ModeOf(mode))]) +
                             " differs from the mode of port " + std::to_string(port + 1) + " in " +
                             Quoted(target->Resolved) + "; the stored values would be snapped again");
    }

    if (options.band) {
        BandQuery query;
        ReadBandSettings(options, query);
        for (const std::string& name : options.duts)
            query.States.push_back({ReadDut(name), name});
        query.Model = stored;
        if (lossModel)
            query.Parts = lossModel->State.Parts[static_cast<std::size_t>(port)];
        query.Mode = mode;
        query.Topologies = topologies;
        return RunBand(query, target, port, out, err);
    }

    MatchQuery query;
    query.Frequency = frequency;
    if (options.load)
        query.Load = ReflectionOfImpedance(ParseImpedance(*options.load));
    else
        query.Dut = ReadDut(options.duts.front());
    query.Topologies = topologies;
    query.Model = stored;
    query.Mode = mode;
    query.Elements = elements;
    return RunFinder(query, target, port, out, err);
}

} // namespace zemra
