/*
 * Runs one apply from the command line, with all input checked before the driver is loaded. The
 * checks throw BadInput, which RunApplyCommand turns into a message and the bad input status. What
 * they yield moves into a CommandLink, which serves the AnalyzerEngine both as its source of
 * models and settings and as its view. The engine is then taken through load, connect, apply and
 * disconnect, and the status text it last showed in the link is what gets printed.
 */
#include "cli/ApplyCommand.h"

#include "analyzer/AnalyzerEngine.h"
#include "cli/CommandLine.h"
#include "cli/CommandSupport.h"
#include "cli/ToolArguments.h"
#include "cli/ToolMain.h"
#include "settings/FileNameRules.h"
#include "settings/ModelFile.h"
#include "settings/SettingsLocation.h"
#include "text/Quoting.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace zemra {

const char* const ApplyUsage =
    "Usage: zemra-apply MODEL [--resource R] [--options \"...\"] [--ports LIST] [--lenient]\n"
    "\n"
    "Applies a settings or model file to the analyzer as the window's Apply does: writes the\n"
    "Touchstone file of each port into the model's output directory and tells the analyzer to embed or\n"
    "de-embed it. The session is closed at the end in every case.\n"
    "\n"
    "  MODEL          the settings or model file (\".ini\" is added to a name without \".\")\n"
    "  --resource R   the analyzer's resource name (default PXI1Slot3)\n"
    "  --options S    the driver's option string (default \"Simulate=false, Visible=true\")\n"
    "  --ports LIST   comma-separated port numbers 1-4, applied in ascending order\n"
    "                 (default: the ports of this edition)\n"
    "  --lenient      take the default for a model value that cannot be used, and leave out a\n"
    "                 library's part file that cannot be read, each named in a warning\n"
    "  --help         this text\n"
    "\n"
    "Each file written is printed on its own line, then the final status. When the driver found is\n"
    "the stand-in, which simulates an analyzer, standard error says so first.\n"
    "A key whose value cannot be used (one line each; a Footprint text that does not parse is one), a\n"
    "file without the [Zemra] section, a circuit code outside 0-8 that is not the footprint's 9, a\n"
    "footprint port without its Footprint or with a pad free for the search (?), an element value\n"
    "outside its range and a part library with a file it cannot read (one line each) are bad input. A\n"
    "port whose numbers would not be finite at the analyzer's frequencies fails the apply before any\n"
    "file is written.\n"
    "Exit status: 0 on success, 2 on bad input, 3 when the driver could not be loaded or the\n"
    "connect or the apply failed (the reason goes to standard error).\n";

namespace {

// Carries a message for the user out of the checks. The catch in RunApplyCommand takes this type
// alone, so any other exception goes on to the caller.
struct BadInput : std::runtime_error {
    using std::runtime_error::runtime_error;
};

#ifdef _WIN32
constexpr char Separator = '\\';
#else
constexpr char Separator = '/';
#endif

struct Options {
    std::string model;
    std::string resource = AnalyzerEngine::DefaultVisaResource;
    std::string options = AnalyzerEngine::DefaultOptionString;
    // Unset, rather than an empty text, stands for the edition's own ports.
    std::optional<std::string> ports;
    bool lenient = false;
};

Options ParseArguments(const std::vector<std::string>& arguments) {
    // Optionals tell an option that was left out from one that was given, so value_or() below
    // keeps the defaults of Options for the former.
    std::optional<std::string> model, resource, driverOptions;
    Options options;
    ToolArguments line;
    line.Positional("MODEL", model);
    line.Option("--resource", "a value", resource);
    line.Option("--options", "a value", driverOptions);
    line.Option("--ports", "a value", options.ports);
    line.Flag("--lenient", options.lenient);
    if (const std::string problem = line.Parse(arguments); !problem.empty())
        throw BadInput(problem);
    if (!model)
        throw BadInput("no MODEL file given (--help shows the usage)");
    options.model = *model;
    options.resource = resource.value_or(options.resource);
    options.options = driverOptions.value_or(options.options);
    return options;
}

// Sorts what PortListProblem reads from the list, so "3,1" gives 1, 3. An empty problem text means
// the list was accepted.
std::vector<int> ParsePorts(const std::string& list) {
    std::vector<int> ports;
    if (const std::string problem = PortListProblem(list, ports); !problem.empty())
        throw BadInput(problem);
    // The window applies its ports in ascending order.
    std::sort(ports.begin(), ports.end());
    return ports;
}

LoadedState LoadModel(const std::string& name, const ToolReading& reading) {
    ToolModel model;
    if (const std::string problem = LoadToolModel(name, ModelFileUse::Read, reading, model); !problem.empty())
        throw BadInput(problem);
    // State is a member of a local, which a plain return would copy; std::move avoids copying the
    // model tables.
    return std::move(model.State);
}

// The model's output directory as the window takes it: an empty or absent one is a fresh start's.
std::string OutputDirectory(const LoadedState& model, const std::string& programDirectory) {
    std::string directory = model.FixturePath.value_or("");
    if (directory.empty())
        directory = SystemSettingsLocation(programDirectory).OutputDirectory;
    // The default directory passes the same check as one named by the model.
    if (const std::string problem = OutputDirectoryProblem(directory); !problem.empty())
        throw BadInput(problem);
    // A '/' counts as an ending on Windows too: "C:/out/" stays as it is, while "C:\out" gains a
    // backslash.
    if (directory.back() != Separator && directory.back() != '/')
        directory += Separator;
    return directory;
}

// Takes the window's place for the engine. It owns the options, the model and the directory, but
// not the output stream, which must stay open as long as the engine may report files. The model
// and parts tables are handed out by reference, so the link must outlive their use.
class CommandLink final : public AnalyzerEngineSource, public AnalyzerEngineView {
public:
    CommandLink(Options options, LoadedState model, std::string directory, std::FILE* out)
        : options_(std::move(options)), model_(std::move(model)), directory_(std::move(directory)),
          out_(out) {}

    const PortModelTable& PortModels() const override { return model_.Models; }
    const PortPartsTable& PortParts() const override { return model_.Parts; }
    std::string NamePrefix() const override { return model_.NamePrefix; }
    // The checked directory with its closing separator, not the model's own FixturePath, which may
    // be absent or empty.
    std::string FixturePath() const override { return directory_; }
    std::string ResourceText() const override { return options_.resource; }
    std::string OptionText() const override { return options_.options; }
    std::string ProgramName() const override { return "zemra-apply"; }

    // Each text replaces the one before, so a reader gets only the latest and must read it before
    // the engine's next step.
    void ShowStatus(const std::string& text) override { status = text; }
    void ShowConnection(LampColor, const std::string&) override {}
    void ShowBusyCursor(bool) override {}
    void ShowFileWritten(const std::string& fileName) override {
        // The flush brings each name out as soon as it is reported, so the names already printed
        // stay visible if a later port fails.
        WriteText(out_, EscapeControlCharacters(fileName) + "\n");
        std::fflush(out_);
    }

    std::string status;

private:
    Options options_;
    LoadedState model_;
    std::string directory_;
    std::FILE* out_;
};

// Hands the status back so that a caller can report and return in one statement.
int Fail(std::FILE* err, const std::string& text, int status) {
    PrintToolError(err, "zemra-apply", text);
    return status;
}

} // namespace

int RunApplyCommand(const std::vector<std::string>& arguments, AnalyzerEdition edition,
                    const std::string& programDirectory, std::FILE* out, std::FILE* err) {
    // Looked for before any parsing, so --help wins wherever it stands, even beside arguments that
    // would be refused.
    if (std::find(arguments.begin(), arguments.end(), "--help") != arguments.end()) {
        std::fputs(ApplyUsage, out);
        return ApplySucceeded;
    }
    // Declared outside the try block because the engine uses it afterwards, and optional because
    // it can be built only once every check has passed.
    std::optional<CommandLink> link;
    std::vector<int> ports;
    try {
        Options options = ParseArguments(arguments);
        if (options.ports) {
            ports = ParsePorts(*options.ports);
        } else {
            // Port numbers start at 1: a count of 2 gives ports 1 and 2, and a count of 0 leaves
            // the list empty, which is refused below.
            for (int k = 1; k <= AppliedPortCount(edition); ++k)
                ports.push_back(k);
            if (ports.empty())
                throw BadInput("this edition applies no ports: give them with --ports");
        }
        const ToolReading reading{"zemra-apply", err, options.lenient};
        LoadedState model = LoadModel(options.model, reading);
        // All chosen ports are checked before the driver is loaded, so one bad port stops the
        // whole run. The checks take an index from 0, so port 3 is looked up as 2. The elements
        // are built here only to find problems and are dropped after each turn.
        for (const int port : ports) {
            if (const std::string problem = PortModelProblem(model, port - 1); !problem.empty())
                throw BadInput(problem);
            std::shared_ptr<const ElementModels> elements;
            if (const std::string problem = PortElementsProblem(model, port - 1, reading, elements);
                !problem.empty())
                throw BadInput(problem);
        }
        if (const std::string problem = PrefixProblem(model.NamePrefix); !problem.empty())
            throw BadInput("the model's NamePrefix " + Quoted(model.NamePrefix) + " is refused: " + problem);
        // Has to be worked out before the next line moves the model away.
        std::string directory = OutputDirectory(model, programDirectory);
        link.emplace(std::move(options), std::move(model), std::move(directory), out);
    } catch (const BadInput& e) {
        return Fail(err, e.what(), ApplyBadInput);
    }

    // The same link is passed twice, once as source and once as view. It is declared before the
    // engine and so is destroyed after it.
    AnalyzerEngine engine(edition, *link, *link);
    if (!engine.LoadDriverLibrary(programDirectory))
        return Fail(err, link->status, ApplyDriverFailed);
    // Said before connecting, so the notice comes ahead of any result.
    if (engine.DriverIsStandIn()) {
        WriteText(err, "zemra-apply: " + link->status + "\n");
        std::fflush(err);
    }
    engine.SetAppliedPorts(ports);
    engine.ConnectAnalyzer();
    // A session of 0 means the connect failed. The status line still goes to the output, and the
    // reason goes to the error stream.
    if (engine.DriverSession() == 0) {
        WriteText(out, link->status + "\n");
        return Fail(err, engine.LastMessage(), ApplyDriverFailed);
    }
    engine.ApplyModels();
    // Comes before the result is looked at, so the session is closed after a failed apply too.
    engine.DisconnectAnalyzer();
    WriteText(out, link->status + "\n");
    if (engine.LastApplyResult() != ApplyResult::Success)
        return Fail(err, engine.LastMessage(), ApplyDriverFailed);
    return ApplySucceeded;
}

} // namespace zemra
