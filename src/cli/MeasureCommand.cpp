/*
 * Measures one test port and writes its reflection to a Touchstone file. ParseArguments and the
 * two checks after it turn the command line into Options before a driver is loaded; a CommandLink
 * then carries them to the AnalyzerEngine, serving both as its source of settings and as the view
 * it reports to. RunMeasureCommand drives the engine in a fixed order: load the driver library,
 * find the trace read path, connect, measure, disconnect, and then write the file. A BadInput from
 * the first stage becomes MeasureBadInput, while the failures handled after it return
 * MeasureFailed.
 */
#include "cli/MeasureCommand.h"

#include "analyzer/AnalyzerEngine.h"
#include "cli/CommandLine.h"
#include "cli/CommandSupport.h"
#include "cli/ToolArguments.h"
#include "cli/ToolMain.h"
#include "fileio/FileNames.h"
#include "settings/ModelFile.h"
#include "settings/SettingsLocation.h"
#include "settings/TraceCommands.h"
#include "text/Quoting.h"
#include "touchstone/OnePortFile.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace zemra {

const char* const MeasureUsage =
    "Usage: zemra-measure --port K --out FILE [--after-fixture] [--resource R] [--options \"...\"]\n"
    "                     [--settings FILE]\n"
    "\n"
    "Reads the reflection of one test port of the analyzer's active channel at the channel's\n"
    "frequencies and writes it as a Touchstone version 1 one-port file (\"# Hz S RI R 50\"), which\n"
    "zemra-match --dut reads as any DUT file. Connects as zemra-apply does and closes the session at\n"
    "the end in every case.\n"
    "\n"
    "  --port K         the test port: 1-2 in the two-port edition, 1-4 in the four-port edition\n"
    "  --out FILE       the file to write; an existing one is replaced only by a whole new file\n"
    "  --after-fixture  the trace after the fixture simulator, with the embedded or de-embedded\n"
    "                   network, as the analyzer shows it (default: before it, the bare DUT)\n"
    "  --resource R     the analyzer's resource name (default PXI1Slot3)\n"
    "  --options S      the driver's option string (default \"Simulate=false, Visible=true\")\n"
    "  --settings FILE  the settings file whose [TraceCommands] section reads the trace through a\n"
    "                   driver's direct-I/O pair (default: Zemra_PXI.ini where the window keeps it)\n"
    "  --help           this text\n"
    "\n"
    "The file written is printed. When the driver found is the stand-in, which simulates an analyzer,\n"
    "standard error says so first.\n"
    "Exit status: 0 on success, 2 on bad input (before the driver is touched), 3 when the driver could\n"
    "not be loaded, offers no trace read, or the connect or the measurement failed (the reason goes to\n"
    "standard error, and an existing FILE is left as it was).\n";

namespace {

namespace fs = std::filesystem;

// Thrown while the arguments are checked; RunMeasureCommand catches this type alone there, so any
// other exception passes on to its caller.
struct BadInput : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    int port = 0;
    std::string out;
    bool afterFixture = false;
    std::string resource = AnalyzerEngine::DefaultVisaResource;
    std::string options = AnalyzerEngine::DefaultOptionString;
    std::optional<std::string> settings;
};

// The whole text must be the number: from_chars reads 2 out of "2x" but stops before the x, so the
// end test refuses it. In the two-port edition "3" passes the first test, which knows 1-4, and is
// refused by the second.
int ParsePort(const std::string& text, AnalyzerEdition edition) {
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 1 ||
        port > PortCount)
        throw BadInput("--port: " + Quoted(text) + " is not a port number 1-4");
    // An edition without ports of its own restricts none, as zemra-apply's --ports takes 1-4 there.
    const int ports = AppliedPortCount(edition);
    if (ports > 0 && port > ports)
        throw BadInput("--port: this edition has ports 1-" + std::to_string(ports) + ", not port " +
                       std::to_string(port));
    return port;
}

// The options are collected as optionals first, so that an option not given differs from one given
// with an empty value. The port is converted only after the whole line has parsed, so a malformed
// line is reported before a bad port number.
Options ParseArguments(const std::vector<std::string>& arguments, AnalyzerEdition edition) {
    std::optional<std::string> port, out, resource, driverOptions;
    Options options;
    ToolArguments line;
    line.Option("--port", "a port number", port);
    line.Option("--out", "a FILE", out);
    line.Flag("--after-fixture", options.afterFixture);
    line.Option("--resource", "a value", resource);
    line.Option("--options", "a value", driverOptions);
    line.Option("--settings", "a FILE", options.settings);
    if (const std::string problem = line.Parse(arguments); !problem.empty())
        throw BadInput(problem);
    if (!port)
        throw BadInput("no --port given (--help shows the usage)");
    if (!out)
        throw BadInput("no --out FILE given (--help shows the usage)");
    options.port = ParsePort(*port, edition);
    options.out = *out;
    // The members already hold the engine's defaults, so value_or keeps them when the option was
    // not given.
    options.resource = resource.value_or(options.resource);
    options.options = driverOptions.value_or(options.options);
    return options;
}

// The output file can be put in place: its folder exists, and it is not a folder itself.
void CheckOutput(const std::string& file) {
    const fs::path path = PathFromNative(file);
    std::error_code error;
    // The error_code overload keeps a path that cannot be examined from throwing here; such a path
    // counts as no directory and goes on to the folder check.
    if (file.empty() || fs::is_directory(path, error))
        throw BadInput("--out: " + Quoted(file) + " is not a file name");
    // A bare name such as "dut.s1p" has an empty parent path, so the current directory is checked
    // in its place.
    const std::string folder =
        path.parent_path().empty() ? std::string(".") : NativeFromPath(path.parent_path());
    if (const std::string problem = OutputDirectoryProblem(folder); !problem.empty())
        throw BadInput("--out: " + problem);
}

// The command set of a settings file named on the command line, which must be there.
TraceCommandSet ReadCommands(const std::string& file) {
    std::error_code error;
    const fs::file_status status = fs::status(PathFromNative(file), error);
    // A missing file is told apart from a folder or device first, since both would fail the
    // regular-file test below and get a less exact message.
    if (status.type() == fs::file_type::not_found)
        throw BadInput("--settings: the settings file " + Quoted(file) + " does not exist");
    if (!fs::is_regular_file(status))
        throw BadInput("--settings: the settings file " + Quoted(file) + " is not a regular file");
    try {
        return ReadTraceCommands(file);
    } catch (const SettingsFileError& e) {
        throw BadInput("cannot read the settings file " + Quoted(file) + ": " + e.Reason());
    }
}

// Answers the engine's questions from the parsed options and keeps the last status text for
// RunMeasureCommand to print; lamp and cursor changes have no place on a command line and are
// dropped. The engine is constructed with this object in both roles, so it has to outlive the
// engine.
class CommandLink final : public AnalyzerEngineSource, public AnalyzerEngineView {
public:
    explicit CommandLink(Options options) : options_(std::move(options)) {}

    const PortModelTable& PortModels() const override { return models_; }
    std::string NamePrefix() const override { return {}; }
    std::string FixturePath() const override { return {}; }
    std::string ResourceText() const override { return options_.resource; }
    std::string OptionText() const override { return options_.options; }
    std::string ProgramName() const override { return "zemra-measure"; }
    // Returns a copy of whatever the set holds at the time of the call, which lets
    // RunMeasureCommand fill it after the engine has been constructed.
    TraceCommandSet TraceCommands() const override { return commands; }

    // Each text replaces the one before, so a caller has to read status before the next engine
    // call that may report something.
    void ShowStatus(const std::string& text) override { status = text; }
    void ShowConnection(LampColor, const std::string&) override {}
    void ShowBusyCursor(bool) override {}

    const Options& Given() const { return options_; }

    std::string status;
    TraceCommandSet commands;

private:
    Options options_;
    PortModelTable models_;
};

int Fail(std::FILE* err, const std::string& text, int status) {
    PrintToolError(err, "zemra-measure", text);
    return status;
}

} // namespace

int RunMeasureCommand(const std::vector<std::string>& arguments, AnalyzerEdition edition,
                      const std::string& programDirectory, std::FILE* out, std::FILE* err) {
    // Looked for ahead of parsing, so --help prints the usage even next to arguments that would be
    // refused, or where an option's value should stand.
    if (std::find(arguments.begin(), arguments.end(), "--help") != arguments.end()) {
        std::fputs(MeasureUsage, out);
        return MeasureSucceeded;
    }
    // Optional because it can be built only once the options are valid, inside the try block, yet
    // has to live on after it. Being declared before the engine, it is also destroyed after it.
    std::optional<CommandLink> link;
    try {
        Options options = ParseArguments(arguments, edition);
        CheckOutput(options.out);
        TraceCommandSet commands;
        // A file named with --settings is read here, even if the driver turns out not to need it,
        // so a bad one ends with MeasureBadInput before the driver is loaded.
        if (options.settings)
            commands = ReadCommands(*options.settings);
        link.emplace(std::move(options));
        link->commands = std::move(commands);
    } catch (const BadInput& e) {
        return Fail(err, e.what(), MeasureBadInput);
    }
    // The parsed options were moved into the link, which is now their only owner; this refers to
    // its copy.
    const Options& options = link->Given();

    AnalyzerEngine engine(edition, *link, *link);
    if (!engine.LoadDriverLibrary(programDirectory))
        return Fail(err, link->status, MeasureFailed);
    // The warning is flushed at once so that it comes out ahead of the results and of any later
    // failure text.
    if (engine.DriverIsStandIn()) {
        WriteText(err, "zemra-measure: " + link->status + "\n");
        std::fflush(err);
    }
    // Settled before connecting: a driver without a way to read traces would make a session
    // pointless.
    if (engine.TraceRead() == TraceReadPath::None)
        return Fail(err, NoTraceReadText(), MeasureFailed);
    // The settings are needed only for the direct-I/O pair, and then read where the window keeps them.
    std::string settingsFile = options.settings.value_or("");
    // The file name is kept even when reading succeeds, because a failed measurement may have to
    // name it further down. A read failure here returns MeasureFailed, not MeasureBadInput, since
    // the user did not name this file.
    if (engine.TraceRead() == TraceReadPath::DirectIo && !options.settings) {
        // Without a folder to keep settings in there are none, and the command set is empty.
        if (const std::string folder = SystemSettingsLocation(programDirectory).SettingsDirectory;
            !folder.empty()) {
            settingsFile =
                NativeFromPath(PathFromNative(folder) / PathFromNative(std::string(SettingsFileName)));
            try {
                link->commands = ReadTraceCommands(settingsFile);
            } catch (const SettingsFileError& e) {
                return Fail(err,
                            "cannot read the settings file " + Quoted(settingsFile, 200) + ": " + e.Reason(),
                            MeasureFailed);
            }
        }
    }

    engine.ConnectAnalyzer();
    // The connect call's return value is not used; a session of 0 afterwards is what marks the
    // failure.
    if (engine.DriverSession() == 0)
        return Fail(err, engine.LastMessage(), MeasureFailed);
    const MeasurementOutcome outcome = engine.MeasurePort(options.port, options.afterFixture);
    // Disconnecting before the outcome is looked at closes the session on success and failure
    // alike, and the file is written without holding it.
    engine.DisconnectAnalyzer();
    if (outcome.Result != MeasureResult::Success) {
        // The settings file is named only where it can explain the failure: the trace is read by
        // direct I/O, a file was consulted, and its command set has a problem. Otherwise the
        // engine's message stands alone.
        const bool commandsWanted = engine.TraceRead() == TraceReadPath::DirectIo && !settingsFile.empty() &&
                                    !TraceCommandProblem(link->commands).empty();
        return Fail(err, outcome.Message + (commandsWanted ? " (" + Quoted(settingsFile, 200) + ")" : ""),
                    MeasureFailed);
    }

    // The trace is dereferenced only here, past the return for every result other than Success.
    const PortTrace& trace = *outcome.Trace;
    const std::vector<std::string> comments = MeasurementComments(options.resource, trace, link->DateText());
    std::string reason;
    if (!WriteOnePortTouchstoneFile(options.out, comments, trace.Frequencies, trace.Reflection, reason))
        return Fail(err, "cannot write " + Quoted(options.out, 200) + ": " + reason, MeasureFailed);
    WriteText(out, EscapeControlCharacters(options.out) + "\n");
    return MeasureSucceeded;
}

} // namespace zemra
