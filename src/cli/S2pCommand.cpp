/*
 * Computes the Touchstone files of a model's ports without the window. PlanS2p does the checking:
 * it parses the arguments, builds the frequency list from a sweep or a file, loads the model,
 * tests each chosen port and works out the target paths, throwing S2pError at the first problem.
 * RunS2p takes that plan, turns it into one job per port, locks the file set and lets a
 * TouchstoneBatch write the files, which it then puts in place one by one. The ports, targets and
 * elements of the plan run in parallel, so index i means the same port in all three.
 */
#include "cli/S2pCommand.h"

#include "cli/CommandLine.h"
#include "cli/CommandSupport.h"
#include "cli/ToolArguments.h"
#include "fileio/FileNames.h"
#include "fileio/FileReplacement.h"
#include "fileio/PrefixLock.h"
#include "fileio/ReadFile.h"
#include "model/ElementScales.h"
#include "model/SParameters.h"
#include "model/ValueRanges.h"
#include "settings/FileNameRules.h"
#include "settings/ModelFile.h"
#include "text/Numbers.h"
#include "text/Quoting.h"
#include "text/Strings.h"
#include "touchstone/Touchstone.h"
#include "touchstone/TouchstoneBatch.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace zemra {

const char* const S2pUsage =
    "Usage: zemra-s2p MODEL (--sweep START STOP POINTS | --freqs FILE) [--ports LIST] [--out-dir DIR]\n"
    "                 [--max-points N] [--sync] [--lenient]\n"
    "\n"
    "Writes the Touchstone file of each chosen port of a settings or model file, exactly as Apply\n"
    "writes it, without the window.\n"
    "\n"
    "  MODEL                      the settings or model file (\".ini\" is added to a name without \".\")\n"
    "  --sweep START STOP POINTS  a linear sweep of POINTS frequencies from START to STOP hertz;\n"
    "                             a number may end in k, M or G (1.5G)\n"
    "  --freqs FILE               the frequencies, one per line in the same form; empty lines are skipped\n"
    "                             (a file of at most 16 MiB)\n"
    "  --ports LIST               comma-separated port numbers 1-4 (default 1,2)\n"
    "  --out-dir DIR              the directory the files go to (default: the current directory)\n"
    "  --max-points N             allow up to N frequencies (default 100003, the analyzer's maximum;\n"
    "                             at most 10000000)\n"
    "  --sync                     wait until each file is on the disk before it replaces the old one, so\n"
    "                             a power cut soon after cannot leave it empty or cut short (slower)\n"
    "  --lenient                  take the default for a model value that cannot be used, and leave out a\n"
    "                             library's part file that cannot be read, each named in a warning\n"
    "  --help                     this text\n"
    "\n"
    "Frequencies must be finite, above 0 Hz and at most 1e18 Hz, and strictly increasing.\n"
    "A model whose key holds a value that cannot be used (L0=4.7n, NaN, a value outside its range, a Q\n"
    "or f_Q not above 0, a Footprint text that does not parse) is refused, one line per key, and so is a\n"
    "file without the [Zemra] section, a circuit code outside 0-8 that is not the footprint's 9, a\n"
    "footprint port without its Footprint or with a pad free for the search (?), a part file (ZemraParts\n"
    "or a footprint's part:) that cannot be read or does not cover every frequency, a part library with a\n"
    "file it cannot read (one line per file), and a port whose numbers would not be finite; no file is\n"
    "written then. An Action, Smooth or cbPort code that names nothing is named in a warning.\n"
    "Port k gets the file <NamePrefix>Port<k>.s2p; each written path is printed on its own line, control\n"
    "characters escaped (\\n, \\x01).\n"
    "Exit status: 0 when every file was written, 2 on bad input or a file that could not be written.\n";

namespace {

namespace fs = std::filesystem;

// The arguments as given, with only --max-points converted. After ParseArguments exactly one of
// sweep and frequencyFile is set, which PlanS2p relies on when it dereferences one of them.
struct Options {
    std::string model;
    std::optional<std::vector<std::string>> sweep; // START STOP POINTS
    std::optional<std::string> frequencyFile;
    std::optional<std::string> ports;
    std::optional<std::string> outputDirectory;
    std::size_t maxPoints = DefaultMaxPoints;
    bool sync = false;
    bool lenient = false;
};

// This is 16,777,216 bytes, the 16 MiB that the usage text states; the two have to change
// together.
constexpr std::uintmax_t MaxFrequencyFileSize = 16 * 1024 * 1024;
// Ten million points make files of about 3 GB each; more is a typing error, not a measurement.
constexpr std::size_t LargestMaxPoints = 10'000'000;

// A path in a message: whole, control characters escaped.
std::string ShownPath(std::string_view path) {
    return Quoted(path, path.size());
}

// A whole number of at least 1.
std::optional<std::size_t> ParseCount(std::string_view text) {
    const std::optional<std::size_t> count = ParseInteger<std::size_t>(text);
    return count && *count >= 1 ? count : std::nullopt;
}

// Checks the form of the command line only: the model, the port list and the frequencies are still
// text afterwards. --max-points is converted here because both ways of building the frequencies
// need the limit.
Options ParseArguments(const std::vector<std::string>& arguments) {
    Options options;
    std::optional<std::string> model, maxPoints;
    ToolArguments line;
    line.Positional("MODEL", model);
    line.Option("--sweep", 3, "START STOP POINTS", options.sweep);
    line.Option("--freqs", "a FILE", options.frequencyFile);
    line.Option("--ports", "a LIST", options.ports);
    line.Option("--out-dir", "a DIR", options.outputDirectory);
    line.Option("--max-points", "a number N", maxPoints);
    line.Flag("--sync", options.sync);
    line.Flag("--lenient", options.lenient);
    if (const std::string problem = line.Parse(arguments); !problem.empty())
        throw S2pError(problem);
    if (maxPoints) {
        const std::optional<std::size_t> parsed = ParseCount(*maxPoints);
        if (!parsed)
            throw S2pError("--max-points is not a whole number of at least 1: " + Quoted(*maxPoints));
        // The ceiling itself is allowed: 10000000 passes and 10000001 is refused.
        if (*parsed > LargestMaxPoints)
            throw S2pError("--max-points is above " + std::to_string(LargestMaxPoints));
        options.maxPoints = *parsed;
    }
    if (!model)
        throw S2pError("no MODEL file given (--help shows the usage)");
    options.model = *model;
    if (options.sweep && options.frequencyFile)
        throw S2pError("give either --sweep or --freqs, not both");
    if (!options.sweep && !options.frequencyFile)
        throw S2pError("give the frequencies with --sweep or --freqs");
    return options;
}

// Both ends are parsed before they are compared, and the point count is held against the limit
// before the vector is allocated, so a mistyped huge count costs no memory. The result may still
// repeat a value; CheckFrequencies finds that.
std::vector<double> SweepFrequencies(const std::vector<std::string>& sweep, std::size_t maxPoints) {
    const std::optional<double> start = ParseFrequency(sweep[0]);
    const std::optional<double> stop = ParseFrequency(sweep[1]);
    if (!start)
        throw S2pError("--sweep START is not a frequency: " + Quoted(sweep[0]));
    if (!stop)
        throw S2pError("--sweep STOP is not a frequency: " + Quoted(sweep[1]));
    // Equal ends pass, because a sweep of one point needs them no further apart. With two points
    // from 1G to 1G both values are 1e9, and CheckFrequencies refuses frequency 2.
    if (*start > *stop)
        throw S2pError("--sweep START is above STOP");
    const std::optional<std::size_t> points = ParseCount(sweep[2]);
    if (!points)
        throw S2pError("--sweep POINTS is not a whole number of at least 1: " + Quoted(sweep[2]));
    if (*points > maxPoints)
        throw S2pError("--sweep POINTS is " + std::to_string(*points) + ", more than the limit of " +
                       std::to_string(maxPoints) + " (--max-points raises it)");

    std::vector<double> frequencies(*points);
    // ParseCount lets no 0 through, so there is a first element.
    frequencies[0] = *start;
    // Each value is computed from START rather than by adding a step, so rounding errors do not
    // build up along the sweep. From 1G to 2G in 5 points, i = 1 gives 1e9 + 1e9 * 1 / 4 = 1.25e9
    // and i = 4 gives 2e9. With one point the loop does not run, which avoids dividing by 0, and
    // STOP goes unused.
    for (std::size_t i = 1; i < *points; ++i)
        frequencies[i] =
            *start + (*stop - *start) * static_cast<double>(i) / static_cast<double>(*points - 1);
    return frequencies;
}

// The whole frequency file, refused at once when it is not a regular file or larger than the limit.
std::string ReadFrequencyFile(const std::string& fileName) {
    // ReadFile's exceptions become S2pError here, so a caller has one type to handle. The size
    // fault is singled out because its detail is the limit and not a cause.
    try {
        return ReadFile(fileName, MaxFrequencyFileSize);
    } catch (const ReadFileError& e) {
        if (e.Problem == ReadFileError::Fault::TooLarge)
            throw S2pError("the frequency file " + ShownPath(fileName) + " is larger than the limit of " +
                           e.Detail);
        throw S2pError("cannot read the frequency file " + ShownPath(fileName) + ": " +
                       (e.Problem == ReadFileError::Fault::NotRegular ? "not a regular file" : e.Detail));
    }
}

// Reads one frequency per line and checks order and count as it goes, so that a message can name
// the line at fault. The text is read whole first, and each line is a view into it, valid while
// text lives.
std::vector<double> FileFrequencies(const std::string& fileName, std::size_t maxPoints) {
    const std::string text = ReadFrequencyFile(fileName);
    std::vector<double> frequencies;
    std::size_t lineNumber = 0;
    // A final line break adds no empty last line: for "1G\n" the first pass sets start to 3, the
    // text's size, and the loop ends. Without the break, end becomes the size and start goes one
    // past it, with the same effect.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ++lineNumber;
        // Trimming the carriage return lets files with Windows line ends through, and turns a line
        // holding nothing else into an empty one.
        line = Trim(line, " \t\r");
        if (line.empty())
            continue;
        const std::string where =
            "the frequency file " + Quoted(fileName) + " line " + std::to_string(lineNumber);
        const std::optional<double> frequency = ParseFrequency(line);
        if (!frequency)
            throw S2pError(where + ": not a frequency: " + Quoted(line));
        // Written as a negated "greater than", so an equal value is refused and so would be a NaN,
        // for which every ordered comparison is false.
        if (!frequencies.empty() && !(*frequency > frequencies.back()))
            throw S2pError(where + ": " + Quoted(line) + " is not above the frequency before it");
        // Tested before the value is added, so exactly maxPoints frequencies are accepted and the
        // next one is refused. Empty lines do not count.
        if (frequencies.size() == maxPoints)
            throw S2pError("the frequency file " + Quoted(fileName) + " holds more than the limit of " +
                           std::to_string(maxPoints) + " frequencies (--max-points raises it)");
        frequencies.push_back(*frequency);
    }
    // An empty file, or one with blank lines only, gets this far without an error, and the later
    // steps need at least one frequency.
    if (frequencies.empty())
        throw S2pError("the frequency file " + Quoted(fileName) + " holds no frequency");
    return frequencies;
}

// Touchstone frequencies rise strictly, and each must be a finite number; a computed sweep can break
// both (a step that rounds to nothing, a span past the double range).
void CheckFrequencies(const std::vector<double>& frequencies) {
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        // Finiteness comes first so that an infinite value is reported as such and not as a break
        // in the order. Numbers in both messages count from 1.
        if (!std::isfinite(frequencies[i]))
            throw S2pError("frequency " + std::to_string(i + 1) + " is not a finite number");
        if (i > 0 && !(frequencies[i] > frequencies[i - 1]))
            throw S2pError("frequency " + std::to_string(i + 1) +
                           " is not above the one before it: frequencies must rise strictly");
    }
}

std::vector<int> ParsePorts(const std::string& list) {
    std::vector<int> ports;
    if (const std::string problem = PortListProblem(list, ports); !problem.empty())
        throw S2pError(problem);
    return ports;
}

// Whether a file can be created in the directory: a replacement that is never committed creates its
// temporary file there and removes it again. On failure `reason` says why.
bool CanCreateFilesIn(const fs::path& directory, std::string& reason) {
    const FileReplacement probe(NativeFromPath(directory / ".zemra-s2p.probe"));
    reason = probe.Reason();
    return probe.File() != nullptr;
}

// Only the state is handed on, moved out of the local ToolModel, whose other contents end with
// this function.
LoadedState LoadModel(const std::string& name, const ToolReading& reading) {
    ToolModel model;
    if (const std::string problem = LoadToolModel(name, ModelFileUse::Read, reading, model); !problem.empty())
        throw S2pError(problem);
    return std::move(model.State);
}

} // namespace

// Runs from the cheap checks to the costly ones: arguments, ports and frequencies before the model
// is loaded, and the ports' numbers before the output directory is tried. The only file it may
// create in the output directory is the probe's temporary one. The warnings of the model reading
// go to err through the ToolReading.
S2pPlan PlanS2p(const std::vector<std::string>& arguments, std::FILE* err) {
    const Options options = ParseArguments(arguments);
    std::vector<int> ports = ParsePorts(options.ports.value_or("1,2"));
    std::vector<double> frequencies = options.sweep
                                          ? SweepFrequencies(*options.sweep, options.maxPoints)
                                          : FileFrequencies(*options.frequencyFile, options.maxPoints);
    // Applied to both sources; for a file it repeats the order check, while for a sweep it is the
    // only one made on the computed values.
    CheckFrequencies(frequencies);
    const ToolReading reading{"zemra-s2p", err, options.lenient};
    LoadedState model = LoadModel(options.model, reading);
    // Every port's numbers are checked before any file is touched, so none gets numbers that are not
    // finite, none a part file that does not cover the frequencies, and a refused port leaves no mixed
    // set of old and new files.
    std::vector<std::shared_ptr<const ElementModels>> elements;
    // Ports are numbered from 1 on the command line and from 0 in the model, hence port - 1 in the
    // calls and port in the messages.
    for (const int port : ports) {
        if (const std::string problem = PortModelProblem(model, port - 1); !problem.empty())
            throw S2pError(problem);
        const PortModel ported = model.Models.Port(port - 1);
        if (const std::string problem =
                PortComputationProblem(ported.Circuit, EffectiveValues(ported), frequencies);
            !problem.empty())
            throw S2pError("port " + std::to_string(port) + ": " + problem);
        // The new slot at the end of elements is passed to be filled, so elements[i] belongs to
        // ports[i]. Each pass has to add exactly one, since RunS2p pairs them by index.
        if (const std::string problem =
                PortElementsProblem(model, port - 1, reading, elements.emplace_back());
            !problem.empty())
            throw S2pError(problem);
        // This has to follow the loading of the port's elements, which are part of the job it
        // checks. The job's first field, the target path, is left empty because the targets are
        // worked out only later.
        if (const std::string problem =
                PortFileProblem({{}, ported.Circuit, EffectiveValues(ported), elements.back()}, frequencies);
            !problem.empty())
            throw S2pError("port " + std::to_string(port) + ": " + problem);
    }
    // The prefix comes from a file: it names files in DIR and nowhere else.
    if (const std::string problem = PrefixProblem(model.NamePrefix); !problem.empty())
        throw S2pError("the model's NamePrefix " + Quoted(model.NamePrefix) + " is refused: " + problem);

    const std::string directoryName = options.outputDirectory.value_or(".");
    if (const std::string problem = OutputDirectoryProblem(directoryName); !problem.empty())
        throw S2pError(problem);
    const fs::path directory = PathFromNative(directoryName);
    // Tried with a real file, because an existing directory may still refuse new ones.
    if (std::string reason; !CanCreateFilesIn(directory, reason))
        throw S2pError("cannot write files in the output directory " + ShownPath(directoryName) + ": " +
                       reason);
    std::vector<std::string> targets;
    std::error_code error;
    for (int port : ports) {
        const std::string name = model.NamePrefix + "Port" + std::to_string(port) + ".s2p";
        // Without --out-dir the bare name is kept, so the printed path has no "./" in front. With
        // --out-dir out and the prefix "a_", port 2 gets a_Port2.s2p inside out.
        const std::string target =
            options.outputDirectory ? NativeFromPath(directory / PathFromNative(name)) : name;
        // Caught here, a directory in the way of a later port stops the run before the first
        // port's file is replaced.
        if (fs::is_directory(PathFromNative(target), error))
            throw S2pError("cannot write " + ShownPath(target) + ": it is a directory");
        targets.push_back(target);
    }
    // Moved, not copied: a large sweep's copy costs more than its computation.
    return {std::move(ports), std::move(frequencies), std::move(model), std::move(targets),
            options.sync ? Durability::Durable : Durability::Cached, std::move(elements)};
}

// Writes only after the whole plan has been accepted. Problems leave as S2pError, so the one
// status returned here is 0, for the help text or a complete set of files.
int RunS2p(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    if (std::find(arguments.begin(), arguments.end(), "--help") != arguments.end()) {
        std::fputs(S2pUsage, out);
        return 0;
    }
    // The names bind to the plan's members in the order they are declared, so reordering those
    // members would change what each name means.
    const auto [ports, frequencies, model, targets, durability, elements] = PlanS2p(arguments, err);
    std::vector<PortFileJob> jobs;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const PortModel port = model.Models.Port(ports[i] - 1);
        // The same circuit, values and elements that PlanS2p checked, now with the target path
        // filled in.
        jobs.push_back({targets[i], port.Circuit, EffectiveValues(port), elements[i]});
    }
    // Another run writing the same set into the folder would leave a mix of both runs' files.
    const PrefixLock lock(PathFromNative(targets.front()).parent_path(), model.NamePrefix, "zemra-s2p",
                          PrefixLockWait);
    // An empty reason means the lock was obtained. The lock object lives until the function
    // returns, so it covers every file put in place below and has to stay declared ahead of that
    // loop.
    if (!lock.Reason().empty())
        throw S2pError("cannot write the files " + ShownPath(model.NamePrefix + "Port*.s2p") + ": " + lock.Reason());
    // Written side by side, put in place in port order: a file that cannot be written stops the run,
    // and the later ports' files stay as they were.
    TouchstoneBatch files(std::move(jobs), frequencies, CurrentDateText(), BatchThreadCount(ports.size()),
                          durability);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        std::string reason;
        // If port 2 of 1, 2 and 3 fails, port 1's new file is in place and its path printed, while
        // ports 2 and 3 keep their old files. The note in the message is added only when i > 0,
        // since otherwise no path was printed.
        if (!files.PutInPlace(i, reason))
            throw S2pError("cannot write " + ShownPath(targets[i]) + ": " + reason +
                           (i > 0 ? " (the files printed above were written)" : ""));
        WriteText(out, EscapeControlCharacters(targets[i]) + "\n");
        // Flushed for each file, so a reader of the output learns of a finished file at once, and
        // the paths are out before a later port's failure is reported.
        std::fflush(out);
    }
    return 0;
}

} // namespace zemra
