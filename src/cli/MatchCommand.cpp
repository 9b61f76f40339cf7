/*
 * Runs the matching tool from argument text to a printed table and, on request, to an edited model
 * file. RunMatch parses the options, takes the edit lock when it will write, loads the port's
 * data, settles mode and losses, and hands a filled query to one of three routes: RunFootprint,
 * RunBand or RunFinder. Each route runs its search, refuses figures that cannot be printed before
 * it prints the table, and stores the best result as its last step. Refusals are thrown as
 * MatchError, so one raised before that step leaves the model file as it was.
 */
#include "cli/MatchCommand.h"

#include "FastIni/TCustomIniFile.h"
#include "cli/CommandSupport.h"
#include "cli/ToolArguments.h"
#include "fileio/EditLock.h"
#include "fileio/FileNames.h"
#include "model/ElementScales.h"
#include "model/PortEditing.h"
#include "model/Rf.h"
#include "settings/FileNameRules.h"
#include "settings/ModelFile.h"
#include "settings/ModelFileEdit.h"
#include "settings/ResponseSettings.h"
#include "text/Numbers.h"
#include "text/Quoting.h"
#include "text/Strings.h"
#include "touchstone/PartFiles.h"
#include "touchstone/TouchstoneReader.h"
#include "tuning/BandStudy.h"
#include "tuning/FootprintSearch.h"
#include "tuning/MatchFinder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace zemra {

// Printed as it stands by --help. The figures quoted in it, such as the default number of trials,
// the 0.5 dB threshold and the 50,000,000 assignments, are plain text that does not follow the
// code's constants, so a changed limit or default has to be changed here as well.
const char* const MatchUsage =
    "Usage: zemra-match (--load R[+-]jX | --dut FILE [--dut-port K]) --freq F [--topology N|all]\n"
    "                   [--mode E6|E12|E24|Smooth] [--model MODEL --port K] [--write MODEL --port K]\n"
    "                   [--losses stored|lossless|typical] [--create-section] [--lenient]\n"
    "       zemra-match --dut FILE [--dut FILE...] [--dut-port K] --band F1:F2[,F3:F4...] --target DB\n"
    "                   [--rank rl|power] [--tolerance PCT] [--trials N] [--seed S] [--topology N|all]\n"
    "                   [--mode M] [--model MODEL --port K] [--write MODEL --port K]\n"
    "                   [--losses stored|lossless|typical] [--create-section] [--lenient]\n"
    "       zemra-match --dut FILE [--dut FILE...] [--dut-port K] --band F1:F2[,F3:F4...]\n"
    "                   --footprint \"shunt ?; series ?; shunt ?\" [--mode M] [--rank rl|power] [--top N]\n"
    "                   [--target DB] [--tolerance PCT] [--trials N] [--seed S]\n"
    "                   [--losses stored|lossless|typical] [--write MODEL --port K] [--create-section]\n"
    "\n"
    "Finds the two element values of a matching circuit for which the test port sees 50 ohm at F.\n"
    "\n"
    "  --load R[+-]jX   the load impedance in ohms (12.5-j30, 75, 20+j5e1)\n"
    "  --dut FILE       the load from a Touchstone file of 1 to 4 ports: the device seen at one of its\n"
    "                   ports with its other ports matched, at 50 ohm, interpolated between the file's\n"
    "                   frequencies, never extrapolated\n"
    "  --dut-port K     the port of the --dut file that is the load, 1 to its number of ports (default 1)\n"
    "  --freq F         the frequency in hertz; it may end in k, M or G (900M)\n"
    "  --topology N     one circuit of the Model list, 0-8, or all of them (default all)\n"
    "  --mode M         the value scale the snapped values follow (default Smooth, or the port's mode)\n"
    "  --model MODEL    take the mode and the element losses from port K of this settings or model\n"
    "                   file (otherwise the circuit is lossless), with its losses from Q and its part\n"
    "                   files: a part file's element is held and the other is found alone, the value\n"
    "                   with the least reflection at F\n"
    "  --losses L       the element losses: stored (the default with --model or --write: the port's R\n"
    "                   and G, Q laws, part files and libraries), lossless (the default otherwise), or\n"
    "                   typical: typical parts, a constant Q of 30 for every inductor and 100 for every\n"
    "                   capacitor, whatever the port holds\n"
    "  --write MODEL    store the best snapped solution as port K's base values with its sliders at 0\n"
    "                   and the topology as its circuit; every other key stays as it is. Needs one\n"
    "                   --topology; the losses and mode come from this file unless --model is given.\n"
    "                   One run at a time edits a file: another waits up to 5 s, then says who edits it\n"
    "  --create-section let --write add the [Zemra] section to a file that holds text but not the\n"
    "                   section (without it such a file, a DUT file typed by mistake, is refused)\n"
    "  --lenient        take the default for a model value that cannot be used, and leave out a\n"
    "                   library's part file that cannot be read, each named in a warning\n"
    "  --port K         the port, 1-4\n"
    "  --help           this text\n"
    "\n"
    "Output: a header line, then per solution the tab-separated columns: topology code, topology name,\n"
    "solution number, first element, its exact value, second element, its exact value, both snapped\n"
    "values, the return loss in dB at F with the exact and with the snapped values (inf for a perfect\n"
    "match), and the power the circuit's own losses take with the exact values, in dB of what enters\n"
    "the test port (inf when nothing reaches the load). Values are in henry or farad; an absent\n"
    "element has the value 0. A solution that loses more than 1 dB is named on standard error. A topology\n"
    "without a solution gets one line: its code, its name and \"none\".\n"
    "\n"
    "With --band, the pair of scale values (or 0, absent) from 0.1 nH to 1 uH and 0.1 pF to 1 nF with the\n"
    "best worst case over the DUT file's own frequencies inside the bands (a tie goes to the larger\n"
    "mean), and the best unsnapped pair. With --model, a loss from a Q follows the value, a\n"
    "part file's element is held, and a library's element takes its parts (or 0), each by its own\n"
    "impedance; the unsnapped pair keeps a library's part.\n"
    "  --rank R         what the worst case is of: rl (the default), the return loss; power, the power\n"
    "                   delivered to the DUT as a share of what a 50 ohm source at the test port offers,\n"
    "                   which counts the mismatch and the circuit's own losses together: a circuit that\n"
    "                   matches by burning power ranks last\n"
    "  --dut FILE       once per state the circuit must work in (free space, in the hand, in its\n"
    "                   enclosure), each seen at --dut-port: the frequencies judged are the first file's\n"
    "                   inside the bands; each other file is interpolated there and must cover them.\n"
    "                   Every figure is then taken at each frequency from the state the pair matches\n"
    "                   worst, and a trial counts for the yield only when every state reaches the target\n"
    "                   at every frequency\n"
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
    "frequencies, and with --rank power the worst delivered power in dB (0 at best); \"none\" after the\n"
    "name when no pair reaches 0.5 dB. A part's value is its equivalent\n"
    "L or C at its file's lowest frequency above 0 Hz. A pair whose circuit loses more than 1 dB at a\n"
    "frequency is named on standard error.\n"
    "\n"
    "\n"
    "With --footprint, the pads of the text (see the model file's Footprint key) whose free pads (?: an\n"
    "L, a C, or the absent element, a thru in series and open as a shunt; ?L an inductor or absent; ?C a\n"
    "capacitor or absent) take the values of --mode (default E24) from 0.1 nH to 1 uH and 0.1 pF to\n"
    "1 nF with the best worst case over the bands and the DUT states, by --rank. With up to three free\n"
    "pads, or a grid of at most 50,000,000 assignments, every assignment is judged: the result is the\n"
    "grid's optimum (exact). Beyond that the search is bounded: from the best of a coarse grid, groups\n"
    "of two and then three free pads are searched whole with the others held, until none improves or\n"
    "50,000,000 assignments are evaluated (bounded); standard error says how many were.\n"
    "  --footprint TEXT 1 to 5 pads from the test port towards the DUT, at least one free\n"
    "  --top N          the N best assignments (default 5, at most 100)\n"
    "  --target DB      with --footprint, 10 dB unless given\n"
    "  --losses L       with --footprint: stored (the default), each fixed pad's loss as its text gives\n"
    "                   it and the fitted parts lossless; lossless, no pad with a loss (a part file is as\n"
    "                   measured); typical, the fitted parts with a constant Q of 30 (L) and 100 (C),\n"
    "                   written into their pads\n"
    "  --tolerance PCT  with --footprint, every fitted part's (default by mode); the fixed pads are held\n"
    "  --write          with --footprint, stores the best assignment as port K's footprint and the\n"
    "                   footprint (code 9) as its circuit; every other key stays as it is\n"
    "Output: a header line, then per assignment: rank, the footprint with its values, worst and mean\n"
    "return loss in dB, worst delivered power in dB (0 at best), yield in %, worst return loss in dB at\n"
    "the tolerance corners, the number of frequencies, and exact or bounded. An assignment whose\n"
    "circuit loses more than 1 dB at a frequency is named on standard error.\n"
    "\n"
    "A model value that cannot be used, a part library with a file it cannot read, and a circuit whose\n"
    "numbers are not finite (a part of infinite admittance) are refused, one line each.\n"
    "Exit status: 0 on success, 1 when --write finds no solution to store (nothing is written),\n"
    "2 on bad input or a file that could not be read or written (nothing is written).\n";

namespace {

namespace fs = std::filesystem;

// Holds the options as typed. ParseArguments fills it and judges which options go together; the
// texts are turned into numbers later, where a route needs them. An empty optional means "not
// given", which keeps that case apart from a default value and lets a default depend on other
// options, as it does for the losses and the mode.
struct Options {
    std::optional<std::string> load;
    std::vector<std::string> duts; // one per DUT state
    std::optional<std::string> frequency;
    std::optional<std::string> topology;
    std::optional<std::string> mode;
    std::optional<std::string> model;
    std::optional<std::string> write;
    // Counted from 1 as typed; RunMatch turns it into the index from 0 that the model uses.
    std::optional<std::string> port;
    std::optional<std::string> band;
    std::optional<std::string> target;
    std::optional<std::string> tolerance;
    std::optional<std::string> trials;
    std::optional<std::string> seed;
    // Counts the ports of the DUT file, not those of the model, and applies to every --dut file of
    // the run alike.
    std::optional<std::string> dutPort;
    std::optional<std::string> rank;
    std::optional<std::string> losses;
    std::optional<std::string> footprint;
    std::optional<std::string> top;
    bool createSection = false;
    bool lenient = false;
};

// The position is the mode's code: ParseMode returns the index it finds, and RunMatch looks a name
// up by ModeOf. The order therefore has to agree with ValueMode.
constexpr std::array<std::string_view, 4> ModeNames{"E6", "E12", "E24", "Smooth"};

// Binds each option to its field, lets ToolArguments read the line and then checks the rules
// between options. Later code relies on these rules when it dereferences an optional without a
// test, for instance --freq in a run without --band, or --port's partner file, so a rule loosened
// here needs a look at RunMatch too.
Options ParseArguments(const std::vector<std::string>& arguments) {
    Options options;
    // Pointers to members let one loop register the options that take a single value. The size 16
    // must follow the rows: with a row too few, the last entry would hold an empty name and a null
    // member pointer, which the loop below would dereference.
    const std::array<std::pair<std::string_view, std::optional<std::string> Options::*>, 16> named{{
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
        {"--dut-port", &Options::dutPort},
        {"--rank", &Options::rank},
        {"--losses", &Options::losses},
        {"--footprint", &Options::footprint},
        {"--top", &Options::top},
    }};
    ToolArguments line;
    line.Option("--load", "a value", options.load);
    line.Repeated("--dut", "a value", options.duts);
    for (const auto& [name, value] : named)
        line.Option(std::string(name), "a value", options.*value);
    line.Flag("--create-section", options.createSection);
    line.Flag("--lenient", options.lenient);
    if (const std::string problem = line.Parse(arguments); !problem.empty())
        throw MatchError(problem);
    // Equal sides mean both or neither were given. A load without a DUT compares true with false
    // and passes; a load with a DUT compares true with true and is refused, and so is false with
    // false when both are absent.
    if (options.load.has_value() == !options.duts.empty())
        throw MatchError("give the load with either --load or --dut");
    if (options.dutPort && options.duts.empty())
        throw MatchError("--dut-port needs --dut");
    if (options.createSection && !options.write)
        throw MatchError("--create-section needs --write");
    if (options.top && !options.footprint)
        throw MatchError("--top needs --footprint");
    if (options.footprint) {
        if (!options.band)
            throw MatchError("--footprint needs --band");
        if (options.topology)
            throw MatchError("--footprint and --topology do not go together: the footprint is the circuit");
        if (options.model)
            throw MatchError("--footprint and --model do not go together: the footprint's text gives its pads, "
                             "their losses and part files");
    }
    // The order of this chain decides which message the user sees. A --target without --band is
    // answered with the missing --band, not with a missing --freq, because the --freq test comes
    // after it. The last branch is reached with a single frequency, where just one DUT file can be
    // used.
    if (options.band) {
        if (options.duts.empty())
            throw MatchError("--band needs the load from --dut");
        if (options.frequency)
            throw MatchError("give either --freq or --band");
        // The target may be left out for a footprint search, whose query then keeps its own
        // default; a plain band study has to be told one.
        if (!options.target && !options.footprint)
            throw MatchError("--band needs --target");
    } else if (options.target || options.tolerance || options.trials || options.seed) {
        throw MatchError("--target, --tolerance, --trials and --seed need --band");
    } else if (options.rank) {
        throw MatchError("--rank needs --band");
    } else if (!options.frequency) {
        throw MatchError("give the frequency with --freq");
    } else if (options.duts.size() > 1) {
        throw MatchError("--dut is given twice; only --band judges several DUT states");
    }
    if ((options.model || options.write) && !options.port)
        throw MatchError(std::string(options.model ? "--model" : "--write") + " needs --port");
    if (options.port && !options.model && !options.write)
        throw MatchError("--port needs --model or --write");
    // An omitted --topology counts as "all" and is refused in the same way, since a
    // single-frequency run stores into the one circuit the user named. A band run may cover all of
    // them, because the study itself picks the best topology.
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
    // An absent text is found at npos, the largest value, so min picks the sign that occurs, or
    // npos when neither does, and substr then takes the whole text as R. "12.5-j30" splits at 4
    // into 12.5 and 30, negated to -30. Looking for the sign together with the j leaves the sign
    // of an exponent alone, so "1e-3+j5" splits at the plus.
    const std::size_t plus = text.find("+j"), minus = text.find("-j");
    const std::size_t split = std::min(plus, minus);
    const std::optional<double> r = ParseNumber(std::string_view(text).substr(0, split));
    std::optional<double> x = 0.0;
    if (split != std::string::npos) {
        // The 2 steps over the sign and the j, so ParseNumber sees the bare figure and the sign is
        // applied afterwards.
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

BandRank ParseRank(const std::string& text) {
    if (EqualsNoCase(text, "rl"))
        return BandRank::ReturnLoss;
    if (EqualsNoCase(text, "power"))
        return BandRank::DeliveredPower;
    throw MatchError("--rank: " + Quoted(text) + " is not rl or power");
}

// The losses asked for; without --losses the port's stored ones with a model file, none without.
MatchLosses ParseLosses(const Options& options) {
    // --write alone counts as a model file too, because the file to be stored into then also
    // supplies the losses. That makes "stored" the default for such a run and an error for a run
    // with neither file.
    const bool model = options.model || options.write;
    if (!options.losses)
        return model ? MatchLosses::AsStored : MatchLosses::Lossless;
    const std::string& text = *options.losses;
    if (EqualsNoCase(text, "stored")) {
        if (!model)
            throw MatchError("--losses stored needs --model or --write");
        return MatchLosses::AsStored;
    }
    if (EqualsNoCase(text, "lossless"))
        return MatchLosses::Lossless;
    if (EqualsNoCase(text, "typical"))
        return MatchLosses::TypicalParts;
    throw MatchError("--losses: " + Quoted(text) + " is not stored, lossless or typical");
}

std::int32_t ParseMode(const std::string& text) {
    for (std::size_t i = 0; i < ModeNames.size(); ++i)
        if (EqualsNoCase(text, ModeNames[i]))
            return static_cast<std::int32_t>(i);
    throw MatchError("--mode: " + Quoted(text) + " is not E6, E12, E24 or Smooth");
}

// Reads a whole number with both bounds allowed, and puts the bounds into the message: --port 5 is
// answered with "not a number 1-4". `what` is the option's name as the user typed it.
int ParseWhole(const std::string& text, int low, int high, const char* what) {
    const std::optional<int> value = ParseInteger<int>(text);
    if (!value || *value < low || *value > high)
        throw MatchError(std::string(what) + ": " + Quoted(text) + " is not a number " + std::to_string(low) +
                         "-" + std::to_string(high));
    return *value;
}

// Turns the problem text of LoadToolModel into a MatchError, so that callers get either a usable
// model or no return at all. Warnings of a lenient reading have gone to the error stream by then.
ToolModel LoadModel(const std::string& name, ModelFileUse use, const ToolReading& reading,
                    bool createSection) {
    ToolModel model;
    if (const std::string problem = LoadToolModel(name, use, reading, model, createSection); !problem.empty())
        throw MatchError(problem);
    return model;
}

// The load a --dut file offers: the device seen at its port --dut-port.
std::shared_ptr<const DutData> ReadDut(const std::string& name, const Options& options) {
    DutData dut;
    try {
        dut = ReadTouchstoneFile(name);
    } catch (const TouchstoneReadError& e) {
        throw MatchError(std::string("--dut: ") + e.what());
    }
    // The port is held first against the largest count a DUT file may have and then against this
    // file's own count, which is known only after reading. On a two-port file, --dut-port 3 passes
    // the first test and fails the second.
    const int port = options.dutPort ? ParseWhole(*options.dutPort, 1, LargestDutPorts, "--dut-port") : 1;
    if (port > dut.Ports)
        throw MatchError("--dut-port: the DUT file " + Quoted(name, name.size()) + " has " +
                         std::to_string(dut.Ports) + (dut.Ports == 1 ? " port" : " ports") + ", not a port " +
                         std::to_string(port));
    return std::make_shared<const DutData>(DutSeenAtPort(dut, port));
}

// The part files of a topology's elements, for a message about its numbers.
std::string PartsOf(std::int32_t topology, const ElementModels* elements) {
    // The result is made to follow the words "the circuit" directly: with two parts it reads '
    // (with the part "a.s2p", the part "b.s2p")', leading space included, and it is empty when
    // neither element has a part file. `elements` may be null, as it is when no stored parts were
    // read.
    std::string parts;
    const TopologyLayout* layout = TopologyOf(topology);
    if (elements == nullptr || layout == nullptr)
        return parts;
    for (const CircuitElement* element : {&layout->First, &layout->Second})
        if (const auto& part = (*elements)[element->Value].Part)
            parts += (parts.empty() ? " (with the part " : ", the part ") +
                     Quoted(part->FileName(), part->FileName().size());
    return parts.empty() ? parts : parts + ")";
}

// A scale value with the 15 significant digits the model file keeps, which drops the rounding
// residue of the scale arithmetic (1.48e-09, not 1.4799999999999999e-09).
std::string ScaleNumber(double value) {
    char text[64];
    // to_chars writes no terminating zero, so the end of the text comes from result.ptr. The 64
    // characters are ample for 15 significant digits in the general format.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    return std::string(text, result.ptr);
}

// Gives the return loss with two decimals. A reflection of exactly 0 is answered with "inf" before
// the decibel figure is computed, the spelling the table promises for a perfect match.
std::string ReturnLoss(double reflection) {
    if (reflection == 0)
        return "inf";
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, ReturnLossDb(reflection), std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}

// The power the circuit's losses take, in dB of what enters the test port.
std::string CircuitLoss(double efficiency) {
    // Written as a negated test so that 0 and NaN both take this branch: when no power arrives,
    // the loss has no finite figure.
    if (!(efficiency > 0))
        return "inf";
    char text[64];
    // Adding 0.0 turns a negative zero into a plain one, so a circuit without losses prints as
    // 0.00 and not as -0.00.
    const auto result =
        std::to_chars(text, text + sizeof text, LossDb(efficiency) + 0.0, std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}

// Finds the description of one stored key, mainly for its name. The slot is compared only for base
// values and slider positions, which a port has once per element; for other fields it is ignored,
// so callers leave it at its default. The result of the search is dereferenced without a test, so
// the field, port and slot asked for must exist in ModelFileKeys().
const ModelFileKey& KeyOf(KeyField field, int port, ElementSlot slot = ElementSlot::R) {
    const auto& keys = ModelFileKeys();
    return *std::find_if(keys.begin(), keys.end(), [&](const ModelFileKey& key) {
        return key.Field == field && key.Port == port &&
               ((field != KeyField::BaseValue && field != KeyField::TrackPosition) || key.Slot == slot);
    });
}

// Stores the keys in place (see EditModelFileKeys).
void WriteKeys(const std::string& resolved, const std::vector<std::pair<std::string, std::string>>& values) {
    try {
        EditModelFileKeys(resolved, values);
    } catch (const SettingsFileError& e) {
        throw MatchError(e.what());
    }
}

// F1:F2[,F3:F4...], each band's edges ascending.
std::vector<FrequencyBand> ParseBands(const std::string& text) {
    using Fault = BandListProblem::Fault;
    // The edges are read by ParseFrequency, so they take the same multipliers as --freq:
    // "2.4G:2.5G" is the band from 2.4e9 to 2.5e9 Hz. The answer holds either the list or the
    // first problem.
    const auto read = ReadBandList(text, ParseFrequency);
    if (const auto* problem = std::get_if<BandListProblem>(&read)) {
        switch (problem->What) {
        case Fault::NotABand:
            throw MatchError("--band: " + Quoted(problem->Text) + " is not a band F1:F2");
        case Fault::NotAFrequency:
            throw NotAFrequency(problem->Text, "--band");
        // Leaves the switch for the throw right after it. With a problem present, no case may run
        // on to the std::get below, because the variant does not hold the list then.
        case Fault::EndsBelowStart:
            break;
        }
        throw MatchError("--band: " + Quoted(problem->Text) + " ends below its start");
    }
    return FrequencyBands(std::get<std::vector<std::pair<double, double>>>(read));
}

// Reads a plain number and names the option when it is none. It sets no range of its own, and
// --tolerance uses it for a percentage as well, so limits are the caller's business.
double ParseDecibels(const std::string& text, const char* option) {
    const std::optional<double> value = ParseNumber(text);
    if (!value)
        throw MatchError(std::string(option) + ": " + Quoted(text) + " is not a number");
    return *value;
}

// Formats a figure for the tables. Infinite values get their own spelling first, as they are
// legitimate results here: a perfect match is "inf", and no delivered power at all is "-inf".
std::string Fixed(double value, int decimals) {
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value + 0.0, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

// The bands, target, tolerance, trials and seed of a band study or a footprint search.
template <class Query> void ReadBandSettings(const Options& options, Query& query) {
    // Dereferenced without a test, so this may be called only when --band was given. Both callers
    // keep to that: the band route runs under that condition, and ParseArguments refuses
    // --footprint without --band.
    query.Bands = ParseBands(*options.band);
    // Options that were not given leave the query's own defaults untouched. This matters for the
    // target, which a footprint search may omit, and for the tolerance, whose default depends on
    // the mode.
    if (options.target)
        query.TargetDb = ParseDecibels(*options.target, "--target");
    if (options.tolerance) {
        const double percent = ParseDecibels(*options.tolerance, "--tolerance");
        // The negated form would refuse a NaN as well. The query takes a fraction, so 5 is stored
        // as 0.05.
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

// A library part the search leaves out because it does not cover `where`.
void ReportPartLeftOut(std::int32_t topology, const std::string& fileName, const std::string& where, std::FILE* err) {
    std::fputs(("zemra-match: topology " + std::to_string(topology) + ": the library part " + Quoted(fileName) +
                " does not cover " + where + " and is left out\n")
                   .c_str(),
               err);
}

// A figure in dB the table can print: a number, or inf for a perfect match.
bool PrintableDb(double db) {
    return !std::isnan(db) && db != -INFINITY;
}

// The model file --write stores into, and its port as stored there.
struct WriteTarget {
    // Resolved in the same way as the name the edit lock was taken on, so lock and edit concern
    // the same file.
    std::string Resolved;
    // A copy made at loading. The store functions change a further copy of it, and just the keys
    // they list reach the file.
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
    // Five keys are written: the circuit code, and a base value and a slider position for each of
    // the two slots. They are taken from the model after StoreMatch has accepted the pair, so the
    // file receives what the port then holds and not the raw search result.
    std::vector<std::pair<std::string, std::string>> keys = {
        {KeyOf(KeyField::Circuit, port).Name, std::to_string(model.Circuit)}};
    for (const ElementSlot slot : slots) {
        keys.emplace_back(KeyOf(KeyField::BaseValue, port, slot).Name, FormatIniFloat(model.Base(slot)));
        keys.emplace_back(KeyOf(KeyField::TrackPosition, port, slot).Name, std::to_string(model.Track(slot)));
    }
    WriteKeys(target.Resolved, keys);
}

// The band table, and with --write the best topology's pair stored in the model file. The table is
// printed once every topology's figures are known to be numbers.
int RunBand(const BandQuery& query, const std::optional<WriteTarget>& target, int port, std::FILE* out,
            std::FILE* err) {
    using Problem = BandFindings::Problem;
    const BandFindings findings = StudyBand(query);
    // Named before the fault is looked at, so that a study that fails still tells which parts it
    // had to drop. These lines are information and do not stop the run.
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
    const bool power = query.Rank == BandRank::DeliveredPower;
    std::string table =
        "code\ttopology\telement1\tvalue1\telement2\tvalue2\tworst_return_loss_dB\t"
        "continuous_worst_return_loss_dB\tcontinuous1\tcontinuous2\tmean_return_loss_dB\tyield_percent\t"
        "worst_corner_return_loss_dB\tfrequencies";
    // The same flag decides here about the heading and further down about the field in each row;
    // the two must change together or the columns drift apart.
    table += power ? "\tworst_delivered_power_dB\n" : "\n";
    std::string lossy;
    for (std::size_t k = 0; k < findings.Matches.size(); ++k) {
        const BandMatch& match = findings.Matches[k];
        const std::int32_t topology = match.Topology;
        std::string line = std::to_string(topology) + "\t" + std::string(TopologyName(topology)) + "\t";
        // A topology without a usable pair gets a short row and skips the checks below, so its
        // figures cannot refuse a run in which other topologies have a result.
        if (!BandCounts(match)) {
            table += line + "none\n";
            continue;
        }
        // Matches and Yields run in parallel, so index k means the same topology in both.
        const YieldResult& yield = findings.Yields[k];
        const std::array<ElementSlot, 2> slots = MatchedSlots(topology);
        // These figures are for display and for the finite test only. StoreBest is given the pair
        // from match.Snapped itself, so a change to what is shown here does not alter what is
        // stored.
        const std::array<double, 4> shown = {ShownBandValue(elements, slots[0], match.Snapped[0]),
                                             ShownBandValue(elements, slots[1], match.Snapped[1]),
                                             ShownBandValue(elements, slots[0], match.Continuous[0]),
                                             ShownBandValue(elements, slots[1], match.Continuous[1])};
        // One unusable figure refuses the whole run, which is possible because the rows are still
        // being collected in `table`. The delivered power is tested only when it has a column, and
        // only for NaN: minus infinity stands for no power delivered, and Fixed can print that.
        if (!PrintableDb(match.SnappedScore.WorstDb) || !PrintableDb(match.ContinuousWorstDb) ||
            !PrintableDb(match.SnappedScore.MeanDb) || !PrintableDb(yield.WorstCornerDb) ||
            (power && std::isnan(match.SnappedScore.WorstPowerDb)) ||
            std::isnan(yield.Yield) ||
            !std::all_of(shown.begin(), shown.end(), [](double v) { return std::isfinite(v); }))
            throw MatchError(
                "topology " + std::to_string(topology) + ": the circuit" +
                PartsOf(topology, elements != nullptr ? &elements->Models : nullptr) +
                " gives figures over the bands that are not finite numbers; nothing printed or written");
        for (std::size_t i = 0; i < 2; ++i)
            line += std::string(SlotNames[static_cast<std::size_t>(CodeOf(slots[i]))]) + "\t" +
                    ScaleNumber(shown[i]) + "\t";
        // The snapped values above went through ScaleNumber, while the unsnapped pair is printed
        // by NumberText. The yield is a fraction, so 0.95 prints as 95.00.
        line += Fixed(match.SnappedScore.WorstDb, 2) + "\t" + Fixed(match.ContinuousWorstDb, 2) + "\t" +
                NumberText(shown[2]) + "\t" + NumberText(shown[3]) + "\t" +
                Fixed(match.SnappedScore.MeanDb, 2) + "\t" + Fixed(yield.Yield * 100, 2) + "\t" +
                Fixed(yield.WorstCornerDb, 2) + "\t" + std::to_string(findings.Loads.FrequencyCount()) +
                (power ? "\t" + Fixed(match.SnappedScore.WorstPowerDb, 2) : std::string()) + "\n";
        table += line;
        if (IsLossy(match))
            lossy += "zemra-match: topology " + std::to_string(topology) + " loses up to " +
                     Fixed(match.SnappedScore.CircuitLossDb, 2) + " dB in the circuit's own losses\n";
    }
    // The table is flushed before the loss lines go to `err`, which keeps the two in this order
    // when both streams lead to the same place.
    std::fputs(table.c_str(), out);
    std::fflush(out);
    std::fputs(lossy.c_str(), err);
    // Without --write the printed table is the result, and a table of nothing but "none" rows
    // still counts as success. The exit status changes only when there was something to store and
    // no pair to store.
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

// The footprint's text, its part files and libraries found from the working folder, which the file
// --write stores into may not share.
Footprint ParseFootprintOption(const std::string& text) {
    Footprint pads;
    if (std::string problem = ParseFootprint(text, pads); !problem.empty())
        throw MatchError("--footprint: " + problem);
    std::size_t free = 0;
    for (FootprintPad& pad : pads) {
        // Counts the pads the search may fill; the total decides after the loop whether there is
        // anything to search.
        free += IsFree(pad) ? 1 : 0;
        // Only these two kinds of pad are tied to a file or folder on disk. Run in /work/run, the
        // name "../lib/c.s2p" becomes "/work/lib/c.s2p"; absolute names are left as typed.
        if ((pad.Element == PadElement::Part || pad.Element == PadElement::Library) &&
            !PathFromNative(pad.File).is_absolute())
            pad.File = NativeFromPath(fs::absolute(PathFromNative(pad.File)).lexically_normal());
    }
    if (free == 0)
        throw MatchError("--footprint: no pad is free for the search (?, ?L or ?C)");
    return pads;
}

// The losses of a footprint search: the pads' own as their text gives them unless told otherwise.
MatchLosses FootprintLosses(const Options& options) {
    // Unlike in ParseLosses, "stored" needs no model file here, because the pads' own text carries
    // their losses. It is therefore the default even for a run without --write.
    if (!options.losses || EqualsNoCase(*options.losses, "stored"))
        return MatchLosses::AsStored;
    if (EqualsNoCase(*options.losses, "lossless"))
        return MatchLosses::Lossless;
    if (EqualsNoCase(*options.losses, "typical"))
        return MatchLosses::TypicalParts;
    throw MatchError("--losses: " + Quoted(*options.losses) + " is not stored, lossless or typical");
}

// The footprint table, and with --write the best assignment stored as the port's footprint. The table
// is printed once every assignment's figures are known to be numbers.
int RunFootprint(const FootprintQuery& query, const std::optional<WriteTarget>& target, int port, std::FILE* out,
                 std::FILE* err) {
    using Problem = FootprintFindings::Problem;
    const FootprintFindings findings = SearchFootprint(query);
    switch (findings.Fault) {
    case Problem::None:
        break;
    case Problem::NoDut:
    case Problem::NoFrequency:
        throw MatchError("--band: no frequency of the DUT file lies inside the bands");
    case Problem::StateOutside:
        throw MatchError("--dut: " + findings.Error);
    case Problem::Footprint:
    case Problem::Elements:
        throw MatchError("--footprint: " + findings.Error);
    }
    // Tells of the search as a whole, so every row of the table carries the same word.
    const std::string search = findings.Exact ? "exact" : "bounded";
    std::string table = "rank\tfootprint\tworst_return_loss_dB\tmean_return_loss_dB\tworst_delivered_power_dB\t"
                        "yield_percent\tworst_corner_return_loss_dB\tfrequencies\tsearch\n";
    std::string lossy;
    for (std::size_t k = 0; k < findings.Best.size(); ++k) {
        const FootprintAssignment& a = findings.Best[k];
        const std::string rank = std::to_string(k + 1);
        // The delivered power is a fixed column of this table, so it is tested whatever the
        // ranking, again only for NaN. As in RunBand, the table is still in memory and one bad row
        // stops the run before output begins.
        if (!PrintableDb(a.Score.WorstDb) || !PrintableDb(a.Score.MeanDb) || std::isnan(a.Score.WorstPowerDb) ||
            !PrintableDb(a.Yield.WorstCornerDb) || std::isnan(a.Yield.Yield))
            throw MatchError("rank " + rank + ": the footprint " + Quoted(FootprintText(a.Pads)) +
                             " gives figures over the bands that are not finite numbers; nothing printed or "
                             "written");
        table += rank + "\t" + FootprintText(a.Pads) + "\t" + Fixed(a.Score.WorstDb, 2) + "\t" +
                 Fixed(a.Score.MeanDb, 2) + "\t" + Fixed(a.Score.WorstPowerDb, 2) + "\t" +
                 Fixed(a.Yield.Yield * 100, 2) + "\t" + Fixed(a.Yield.WorstCornerDb, 2) + "\t" +
                 std::to_string(findings.Loads.FrequencyCount()) + "\t" + search + "\n";
        // The loss is not among the figures tested above. The negated comparison makes sure that a
        // loss that is not a number gets a line too, instead of passing as small.
        if (!(a.Score.CircuitLossDb <= LossyMatchDb))
            lossy += "zemra-match: rank " + rank + " loses up to " + Fixed(a.Score.CircuitLossDb, 2) +
                     " dB in the circuit's own losses\n";
    }
    std::fputs(table.c_str(), out);
    std::fflush(out);
    std::fputs(lossy.c_str(), err);
    std::size_t free = 0;
    for (const FootprintPad& pad : query.Pads)
        free += IsFree(pad) ? 1 : 0;
    // Up to ExactFreePads free pads, every assignment is judged and there is nothing to explain.
    // Beyond that the line is printed even when the search was exact, as it is for a larger number
    // of pads whose grid still fits the budget; the word in `search` tells which of the two
    // happened.
    if (free > ExactFreePads)
        std::fputs(("zemra-match: " + std::to_string(free) + " free pads: " + search + ", " +
                    std::to_string(findings.Evaluated) + " of " + std::to_string(findings.GridCandidates) +
                    " assignments evaluated (a bounded search stops at " +
                    std::to_string(query.CandidateBudget) + ")\n")
                       .c_str(),
                   err);
    if (!target)
        return 0;
    // The header line has been printed by now even though no row followed it; the exit status is
    // what tells a script that nothing was stored.
    if (findings.Best.empty()) {
        std::fputs("zemra-match: no assignment of the free pads gives a finite figure over the bands; nothing "
                   "written\n",
                   err);
        return MatchNothingToWrite;
    }
    PortModel model = target->Port;
    const Footprint& best = findings.Best.front().Pads;
    if (const std::string problem = StoreFootprint(model, best); !problem.empty())
        throw MatchError("the best footprint's " + problem + "; nothing written");
    // A part in the model file's folder is named from there, as the window saves it.
    const std::string file = NativeFromPath(fs::absolute(PathFromNative(target->Resolved)));
    // Two keys change: the circuit code and the footprint text. The port's base values and slider
    // positions stay in the file as they were, since a footprint keeps its values in its own text.
    WriteKeys(target->Resolved, {{KeyOf(KeyField::Circuit, port).Name, std::to_string(model.Circuit)},
                                 {FootprintKeyOf(port), FootprintFileText(model.Pads, file)}});
    return 0;
}

// Whether every number of a solution the table prints is one: a part of infinite admittance gives
// NaN, which would print as "-nan".
bool FiniteSolution(const MatchSolution& s) {
    // The efficiency is held against NaN alone. An efficiency of 0 is a valid answer, which
    // CircuitLoss prints as "inf".
    return std::isfinite(s.Exact[0]) && std::isfinite(s.Exact[1]) && std::isfinite(s.Snapped[0]) &&
           std::isfinite(s.Snapped[1]) && std::isfinite(s.ExactReflection) &&
           std::isfinite(s.SnappedReflection) && !std::isnan(s.Efficiency);
}

// The solutions table, and with --write the best snapped solution stored in the model file.
int RunFinder(const MatchQuery& query, const std::optional<WriteTarget>& target, int port, std::FILE* out,
              std::FILE* err) {
    // Searches at one frequency, checks the entire result and then prints it row by row. The order
    // of the checks matters: the frequency must lie within the DUT's range, the parts must cover
    // it, and the numbers must be finite before the header goes out.
    const MatchFindings findings = FindMatches(query);
    // The message reads the range from query.Dut, so this finding may be set only for a query that
    // carries a DUT and not for one with a fixed load.
    if (findings.OutsideDut)
        throw MatchError("--freq " + NumberText(query.Frequency) +
                         " Hz lies outside the DUT file's frequencies, " +
                         NumberText(query.Dut->Frequencies.front()) + " to " +
                         NumberText(query.Dut->Frequencies.back()) + " Hz");
    // A part file that does not reach F is named, not passed over as a circuit without a solution.
    for (const TopologyMatches& found : findings.Topologies) {
        // A part left out is merely named, and the search goes on with the others. A coverage
        // problem is different: it ends the run, because the port's circuit itself cannot be
        // computed there.
        for (const std::string& name : found.PartsLeftOut)
            ReportPartLeftOut(found.Topology, name, NumberText(query.Frequency) + " Hz", err);
        if (!found.CoverageProblem.empty())
            throw MatchError("port " + std::to_string(port + 1) + ": " + found.CoverageProblem);
    }
    // A circuit whose numbers are not finite refuses the run with nothing printed.
    const ElementModels* elements = query.Elements.get();
    // A pass of its own, because the rows below go straight to `out` and are not collected first
    // as in RunBand. A bad number discovered while printing would leave half a table behind.
    for (const TopologyMatches& found : findings.Topologies)
        for (std::size_t i = 0; i < found.Solutions.size(); ++i)
            if (!FiniteSolution(found.Solutions[i]))
                throw MatchError("topology " + std::to_string(found.Topology) + " solution " +
                                 std::to_string(i + 1) + ": the circuit" + PartsOf(found.Topology, elements) +
                                 " gives numbers that are not finite at " + NumberText(query.Frequency) +
                                 " Hz; nothing printed or written");
    std::fputs("code\ttopology\tsolution\telement1\tvalue1\telement2\tvalue2\tsnapped1\tsnapped2\t"
               "return_loss_dB\tsnapped_return_loss_dB\tcircuit_loss_dB\n",
               out);
    for (const TopologyMatches& found : findings.Topologies) {
        const std::int32_t topology = found.Topology;
        const std::vector<MatchSolution>& solutions = found.Solutions;
        const std::string lead = std::to_string(topology) + "\t" + std::string(TopologyName(topology)) + "\t";
        // The row of a topology without a solution. The loop that follows then runs zero times, so
        // nothing else is printed for it.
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
            // Names the library part behind a snapped value, since the table shows only its
            // number. SnappedParts follows the order of `slots`, with an empty entry for an
            // element that was not taken from a library; with two parts the line joins them with a
            // comma.
            for (std::size_t k = 0; k < slots.size(); ++k)
                if (s.SnappedParts[k])
                    parts += std::string(parts.empty() ? "" : ", ") +
                             std::string(SlotNames[static_cast<std::size_t>(CodeOf(slots[k]))]) +
                             " is the part " + Quoted(s.SnappedParts[k]->FileName());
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
    // ParseArguments demands one --topology for --write without --band, so the front entry is the
    // only one.
    const std::int32_t topology = query.Topologies.front();
    if (!findings.Best) {
        std::fprintf(err, "zemra-match: topology %d has no solution; nothing written\n", topology);
        return MatchNothingToWrite;
    }
    // The best solution is given as two indexes, the topology's place in the findings and the
    // solution's place within it. The first is not a topology code: when topology 5 alone was
    // searched, t is 0.
    const auto [t, i] = *findings.Best;
    StoreBest(*target, port, findings.Topologies[t].Topology, findings.Topologies[t].Solutions[i].Snapped);
    return 0;
}

} // namespace

// Returns the exit status and throws MatchError for what it refuses, which leaves the printing of
// the error to the caller. Options that need no file are mostly parsed before the lock is taken
// and files are loaded; the settings of a band run and the load itself are read later, by the
// route that uses them.
int RunMatch(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    // Looked for before parsing, so --help works wherever it stands, even beside options that
    // would be refused.
    if (std::find(arguments.begin(), arguments.end(), "--help") != arguments.end()) {
        std::fputs(MatchUsage, out);
        return 0;
    }
    const Options options = ParseArguments(arguments);
    // The 0.0 is a filler for band runs, which do not read it. Without --band, ParseArguments has
    // made sure that --freq is there.
    const double frequency = options.band ? 0.0 : FrequencyOption(*options.frequency);
    const std::optional<Footprint> footprint =
        options.footprint ? std::optional(ParseFootprintOption(*options.footprint)) : std::nullopt;
    const MatchLosses losses = footprint ? FootprintLosses(options) : ParseLosses(options);
    const BandRank rank = options.rank ? ParseRank(*options.rank) : BandRank::ReturnLoss;
    std::vector<std::int32_t> topologies;
    // An omitted option means all circuits, in the order of their codes. The word is compared
    // exactly, so other text, "ALL" included, goes to ParseWhole and is refused unless it is a
    // code. A footprint run fills this list as well but does not use it.
    if (options.topology.value_or("all") == "all")
        for (std::int32_t t = 0; t < TopologyCount; ++t)
            topologies.push_back(t);
    else
        topologies.push_back(ParseWhole(*options.topology, 0, TopologyCount - 1, "--topology"));
    // From here on the port counts from 0: --port 3 becomes 2, and the messages add the 1 back.
    // Without --port it stays 0.
    const int port = options.port ? ParseWhole(*options.port, 1, PortCount, "--port") - 1 : 0;
    const ToolReading reading{"zemra-match", err, options.lenient};

    // The model file --write stores into is locked from before it is read until it is replaced: two
    // runs storing into one file would otherwise both read it as it was, and the later write would
    // undo the earlier one's edit.
    std::optional<EditLock> editLock;
    if (options.write) {
        const std::string resolved = ResolveToolModelName(*options.write);
        editLock.emplace(resolved, "zemra-match", EditLockWait);
        // A reason means the lock was not obtained within EditLockWait. The run must stop here,
        // before the file is read, or it would work on content that another run is about to
        // replace.
        if (!editLock->Reason().empty())
            throw MatchError("cannot edit the model file " + Quoted(resolved, resolved.size()) + ": " +
                             editLock->Reason());
    }

    // The port's losses, mode and parts come from --model, or else from the file --write stores
    // into, which gets the section when it has none; without either the circuit is lossless. The
    // part files are read only where the losses are the stored ones.
    PortModel stored{};
    // Stays null for lossless and typical runs, for a footprint, and for a port that needs no part
    // data.
    std::shared_ptr<const ElementModels> elements;
    std::int32_t mode = static_cast<std::int32_t>(ValueMode::Smooth);
    std::optional<ToolModel> lossModel;
    if (options.model || options.write) {
        lossModel = options.model
                        ? LoadModel(*options.model, ModelFileUse::Read, reading, false)
                        : LoadModel(*options.write, ModelFileUse::WriteInto, reading, options.createSection);
        stored = lossModel->State.Models.Port(port);
        mode = stored.Mode;
        // In a band run this call serves as a check: the study is handed the port's Parts below,
        // not the elements read here. The last argument turns an unusable library tolerance into a
        // refusal for such a run, where a single-frequency run gets by with a warning.
        if (const std::string problem =
                losses == MatchLosses::AsStored && !footprint
                    ? PortElementsProblem(lossModel->State, port, reading, elements, options.band.has_value())
                    : std::string();
            !problem.empty())
            throw MatchError(problem);
    }
    // The later assignment wins: Smooth to begin with, then the port's stored mode, then E24 for a
    // footprint whatever the port holds, and --mode above them all.
    if (footprint)
        mode = static_cast<std::int32_t>(ValueMode::E24);
    if (options.mode)
        mode = ParseMode(*options.mode);
    std::optional<WriteTarget> target;
    if (options.write) {
        // With both files named, losses and mode came from --model, and the file to be written is
        // loaded here for its own checks and port. With --write alone it has been loaded above and
        // is used again. `target` copies what it needs, because `separate` ends with this block.
        std::optional<ToolModel> separate;
        if (options.model)
            separate = LoadModel(*options.write, ModelFileUse::WriteInto, reading, options.createSection);
        const ToolModel& file = separate ? *separate : *lossModel;
        target = WriteTarget{file.Resolved, file.State.Models.Port(port)};
        // The stored values pass through the port's own scale, so they must already lie on it; a
        // footprint keeps its values in its text.
        if (!footprint && ModeOf(target->Port.Mode) != ModeOf(mode))
            throw MatchError("--mode " + std::string(ModeNames[static_cast<std::size_t>(ModeOf(mode))]) +
                             " differs from the mode of port " + std::to_string(port + 1) + " in " +
                             Quoted(target->Resolved) + "; the stored values would be snapped again");
    }

    // Must be tested before options.band: a footprint run has --band set too and would otherwise
    // end up in the band study.
    if (footprint) {
        FootprintQuery query;
        ReadBandSettings(options, query);
        // The files keep the order given on the command line. That order counts, since the first
        // file's frequencies are the ones judged. The name goes along with the data of each state.
        for (const std::string& name : options.duts)
            query.States.push_back({ReadDut(name, options), name});
        query.Pads = *footprint;
        query.Losses = losses;
        query.Rank = rank;
        query.Mode = mode;
        // Without --top the query's own default number of assignments applies.
        if (options.top)
            query.Top = static_cast<std::size_t>(ParseWhole(*options.top, 1, 100, "--top"));
        return RunFootprint(query, target, port, out, err);
    }
    if (options.band) {
        BandQuery query;
        ReadBandSettings(options, query);
        for (const std::string& name : options.duts)
            query.States.push_back({ReadDut(name, options), name});
        query.Model = stored;
        // The parts come from the same file and port as `stored`, so both describe one circuit.
        // Without a model file the query's own empty value remains.
        if (lossModel)
            query.Parts = lossModel->State.Parts[static_cast<std::size_t>(port)];
        query.Losses = losses;
        query.Rank = rank;
        query.Mode = mode;
        query.Topologies = topologies;
        return RunBand(query, target, port, out, err);
    }

    MatchQuery query;
    query.Frequency = frequency;
    // ParseArguments let through either a load or a DUT, and just one DUT without --band. A typed
    // impedance is turned into a reflection first and holds at whatever frequency was asked for,
    // while a DUT is handed over as data to be read at F.
    if (options.load)
        query.Load = ReflectionOf(ParseImpedance(*options.load));
    else
        query.Dut = ReadDut(options.duts.front(), options);
    query.Topologies = topologies;
    query.Model = stored;
    query.Losses = losses;
    query.Mode = mode;
    query.Elements = elements;
    return RunFinder(query, target, port, out, err);
}

} // namespace zemra
