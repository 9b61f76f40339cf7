#include "AnalyzerTestSupport.h"

#include <filesystem>
#include <map>

namespace zemra::test {
namespace {

namespace fs = std::filesystem;

// Turns the function table into a comparable list. The order matters: the three entries that the
// incomplete library exports come first, as FirstThreeResolved expects, and an added entry must
// also be added to the three constants below.
std::vector<bool> ResolvedEntries(const DriverApi& api) {
    return {api.close != nullptr,
            api.InitWithOptions != nullptr,
            api.error_message != nullptr,
            api.SetAttributeViInt32 != nullptr,
            api.SetAttributeViReal64 != nullptr,
            api.SetAttributeViString != nullptr,
            api.SetAttributeViBoolean != nullptr,
            api.GetAttributeViInt32 != nullptr,
            api.GetAttributeViReal64 != nullptr,
            api.GetAttributeViString != nullptr,
            api.GetAttributeViBoolean != nullptr,
            api.ChannelFrequencyData != nullptr};
}

const std::vector<bool> AllResolved(12, true);
const std::vector<bool> NoneResolved(12, false);
const std::vector<bool> FirstThreeResolved = {true,  true,  true,  false, false, false,
                                              false, false, false, false, false, false};

// Nothing here puts a file into it, so a search of this directory finds no driver.
const testing::TempDir EmptyDirectory;

// Holds an engine that starts without a driver, so each test chooses what to load. LoadFailure
// builds the expected status from the engine's latest attempts and must therefore be called before
// another load changes them.
class AnalyzerDriverLibraryTest : public ::testing::Test {
protected:
    // The status after a failed load: the file names, and on Windows the folders searched.
    std::string LoadFailure() const {
#ifdef _WIN32
        // Using the engine's own wording function is no circular check, as
        // DriverLoadFailureTextTest compares that function with literal texts.
        return "status:" + DriverLoadFailureText(CurrentDriverPlatform(), engine.DriverFilesTried());
#else
        std::string text = "status:Can not load the IVI-C driver (libVexoNA.so";
        for (const DriverAttempt& attempt : engine.DriverFilesTried()) {
            // An empty MissingEntry means that no entry point was found lacking, so the file adds
            // nothing to the text. An incomplete library adds its path and the first entry it
            // lacks, as in "; /a/libVexoNA.so lacks VexoNA_SetAttributeViInt32".
            if (!attempt.MissingEntry.empty())
                text += "; " + attempt.File + " lacks " + attempt.MissingEntry;
        }
        return text + ")";
#endif
    }

    TestWindow window;
    std::uint32_t now = 0;
    EventLog timerEvents;
    // Declared last and so destroyed first, because it is built on the window, the clock value and
    // the timer log above. The window is passed twice, filling two constructor parameters.
    AnalyzerEngine engine{AnalyzerEdition::TwoPort, window, window, std::make_unique<ManualClock>(now),
                          std::make_unique<ManualTimer>(timerEvents)};
};

TEST_F(AnalyzerDriverLibraryTest, LoadsTheDriverFromTheProgramDirectory) {
    EXPECT_TRUE(engine.LoadDriverLibrary(DriverDirectory()));
    EXPECT_TRUE(engine.DriverLoaded());
    EXPECT_EQ(ResolvedEntries(engine.Api()), AllResolved);
    ASSERT_FALSE(engine.DriverFilesTried().empty());
    // The search stops at the driver, so the last file tried is the one in use.
    const std::string file = engine.DriverFilesTried().back().File;
    // The prefix shows that the file came from the given directory and not from a lookup by bare
    // name.
    EXPECT_EQ(file.substr(0, DriverDirectory().size()), DriverDirectory());
    EXPECT_TRUE(engine.DriverIsStandIn());
    EXPECT_EQ(window.events, EventLog{"status:The stand-in driver " + file +
                                      " is in use: the analyzer is simulated, no analyzer is reached."});

    engine.UnloadDriverLibrary();
    EXPECT_FALSE(engine.DriverLoaded());
    EXPECT_FALSE(engine.DriverIsStandIn());
    // Unloading must reset the pointers too, since they would otherwise point into code that is no
    // longer mapped.
    EXPECT_EQ(ResolvedEntries(engine.Api()), NoneResolved);
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder + Separator + name;
}

// A library that loads but lacks the driver's entry points is not the driver: the search goes on to
// the driver after it.
TEST_F(AnalyzerDriverLibraryTest, GoesOnPastALibraryThatIsNotTheDriver) {
    const std::string incomplete = InFolder(IncompleteDriverDirectory(), DriverLibrary::FileName());
    const std::string driver = InFolder(DriverDirectory(), DriverLibrary::FileName());
    // This overload takes the files themselves in search order, so no directory rules come into
    // play.
    EXPECT_TRUE(engine.LoadDriverLibrary(std::vector<std::string>{incomplete, driver}));
    EXPECT_TRUE(engine.DriverLoaded());
    EXPECT_EQ(ResolvedEntries(engine.Api()), AllResolved);
    // Both libraries loaded, hence the system error 0 twice. The incomplete one is recorded with
    // the first entry it lacks, the fourth in ResolvedEntries; the driver's empty text marks a
    // full match.
    EXPECT_EQ(engine.DriverFilesTried(),
              (std::vector<DriverAttempt>{{incomplete, 0, "VexoNA_SetAttributeViInt32"}, {driver, 0, ""}}));
}

// With no driver among them, the first library that loaded stays held with what it has, and the
// status names what each library lacks.
TEST_F(AnalyzerDriverLibraryTest, WithoutTheDriverKeepsTheFirstLibraryThatLoaded) {
    const std::string incomplete = InFolder(IncompleteDriverDirectory(), DriverLibrary::FileName());
    const std::string missing = InFolder(EmptyDirectory.Path.string(), DriverLibrary::FileName());
    // The incomplete library stands between two absent files, which shows that a failure before or
    // after it does not displace it.
    EXPECT_FALSE(engine.LoadDriverLibrary(std::vector<std::string>{missing, incomplete, missing}));
    // Holding a library is not enough: DriverLoaded stays false while entry points are lacking,
    // even though some pointers are set.
    EXPECT_FALSE(engine.DriverLoaded());
    EXPECT_FALSE(engine.DriverIsStandIn());
    EXPECT_EQ(ResolvedEntries(engine.Api()), FirstThreeResolved);
    // The index below needs one event to exist. Just a part of the text is compared, because the
    // rest depends on the platform.
    ASSERT_EQ(window.events.size(), 1u);
    EXPECT_NE(window.events[0].find("; " + incomplete + " lacks VexoNA_SetAttributeViInt32"),
              std::string::npos)
        << window.events[0];
}

// Pairs a directory with the entries that stay resolved after the failed load, which differ
// between an absent and an incomplete library.
struct MissingCase {
    const char* name;
    std::string directory;
    std::vector<bool> resolved;
};

void PrintTo(const MissingCase& c, std::ostream* os) {
    *os << c.name;
}

class AnalyzerDriverMissingTest : public AnalyzerDriverLibraryTest,
                                  public ::testing::WithParamInterface<MissingCase> {};

// Without a usable driver the window works on: Connect and Apply do nothing.
TEST_P(AnalyzerDriverMissingTest, NamesTheFileAndLeavesConnectAndApplyInert) {
    const MissingCase& c = GetParam();
    EXPECT_FALSE(engine.LoadDriverLibrary(c.directory));
    EXPECT_FALSE(engine.DriverLoaded());
    EXPECT_EQ(ResolvedEntries(engine.Api()), c.resolved);
    EXPECT_EQ(window.events, EventLog{LoadFailure()});

    window.events.clear();
    engine.btConnectClick();
    engine.DisconnectAnalyzer();
    engine.ApplyModels();
    // The incomplete library does export InitWithOptions, and that function hands out session 1. A
    // session of 0 therefore shows that the engine does not connect through a partly resolved
    // table.
    EXPECT_EQ(engine.DriverSession(), 0u);
    EXPECT_TRUE(window.events.empty());
    // Apply must stop before it writes a port file, not merely before it calls the driver.
    EXPECT_FALSE(fs::exists(engine.PortFileName(1)));
}

INSTANTIATE_TEST_SUITE_P(Analyzer, AnalyzerDriverMissingTest,
                         ::testing::Values(MissingCase{"Missing", EmptyDirectory.Path.string(), NoneResolved},
                                           MissingCase{"Incomplete", IncompleteDriverDirectory(),
                                                       FirstThreeResolved}),
                         [](const auto& info) { return std::string(info.param.name); });

// The trace read is resolved beside the twelve and is not needed to load: the driver's own entry
// point comes first, the direct-I/O pair second.
TEST_F(AnalyzerDriverLibraryTest, ResolvesTheTraceReadTheDriverOffers) {
    EXPECT_EQ(engine.TraceRead(), TraceReadPath::None);
    const struct {
        std::string directory;
        bool loads;
        TraceReadPath path;
    } cases[] = {
        {DriverDirectory(), true, TraceReadPath::EntryPoint},
        {DirectIoDriverDirectory(), true, TraceReadPath::DirectIo},
        {NoTraceDriverDirectory(), true, TraceReadPath::None},
        {IncompleteDriverDirectory(), false, TraceReadPath::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine.LoadDriverLibrary(c.directory), c.loads) << c.directory;
        EXPECT_EQ(engine.TraceRead(), c.path) << c.directory;
        engine.UnloadDriverLibrary();
        EXPECT_EQ(engine.TraceRead(), TraceReadPath::None);
    }
}

// A library that lacks entry points stays held: loading again does not retry.
TEST_F(AnalyzerDriverLibraryTest, KeepsAnIncompleteLibraryUntilUnloaded) {
    engine.LoadDriverLibrary(IncompleteDriverDirectory());
    window.events.clear();

    // The complete driver is offered here and still refused, because the incomplete library is
    // held; no second status is shown either.
    EXPECT_FALSE(engine.LoadDriverLibrary(DriverDirectory()));
    EXPECT_EQ(ResolvedEntries(engine.Api()), FirstThreeResolved);
    EXPECT_TRUE(window.events.empty());

    // Unloading releases the held library, which is what lets the next load search again.
    engine.UnloadDriverLibrary();
    EXPECT_TRUE(engine.LoadDriverLibrary(DriverDirectory()));
}

// A driver file in the working directory is never picked up.
TEST_F(AnalyzerDriverLibraryTest, NeverLooksInTheWorkingDirectory) {
    const fs::path previous = fs::current_path();
    // Places a real driver file in the working directory, so that any lookup relative to it would
    // succeed and fail the test.
    fs::current_path(DriverDirectory());
    const bool fromEmpty = engine.LoadDriverLibrary(EmptyDirectory.Path.string());
    // Taken now, while the engine still holds the attempts of the first search.
    const std::string emptyFailure = LoadFailure();
    engine.UnloadDriverLibrary();
    const bool fromRelative = engine.LoadDriverLibrary(".");
    // The working directory belongs to the whole process, so it is restored before the checks and
    // before other tests run.
    fs::current_path(previous);

    EXPECT_FALSE(fromEmpty);
    EXPECT_FALSE(fromRelative);
    EXPECT_EQ(window.events, (EventLog{emptyFailure, LoadFailure()}));
}

} // namespace
} // namespace zemra::test

namespace zemra::test {
namespace {

// --- Where the driver is looked for -----------------------------------------------------------

struct CandidateCase {
    const char* name;
    DriverPlatform platform;
    std::string programDirectory;
    std::map<std::string, std::string> registry;    // value name -> text
    std::map<std::string, std::string> environment; // variable -> text
    std::vector<std::string> candidates;
};

void PrintTo(const CandidateCase& c, std::ostream* os) {
    *os << c.name;
}

class DriverCandidatesTest : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(DriverCandidatesTest, ProgramDirectoryThenIviBinThenSearchPath) {
    const CandidateCase& c = GetParam();
    // Wraps a map as a lookup by name. The inner lambda refers to the map, which lives in the test
    // parameter and so outlasts the call. An absent name gives nullopt, while a name with empty
    // text gives an empty string, and the cases use both.
    const auto from = [](const std::map<std::string, std::string>& values) {
        return [&values](const char* name) -> std::optional<std::string> {
            const auto found = values.find(name);
            return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
    };
    EXPECT_EQ(DriverCandidates(c.platform, c.programDirectory, {from(c.registry), from(c.environment)}),
              c.candidates);
}

// Cases that expect just these names show that a relative program directory or IVI root adds no
// candidate.
const std::vector<std::string> WindowsNames = {"VexoNA_64.dll", "VexoNA.dll"};

// The registry wins over the environment, but an empty registry text counts as none, so
// Windows64FromTheEnvironment takes D:/IVI and yields D:/IVI\Bin\VexoNA_64.dll. A trailing
// separator is not doubled, and a network path counts as absolute. Windows32 looks for one file
// name and reads IviStandardRootDir, ignoring the 64-bit entries: C:\IVI32 gives
// C:\IVI32\Bin\VexoNA.dll.
INSTANTIATE_TEST_SUITE_P(
    Analyzer, DriverCandidatesTest,
    ::testing::Values(
        CandidateCase{"Posix",
                      DriverPlatform::Posix,
                      "/opt/zemra",
                      {},
                      {},
                      {"/opt/zemra/libVexoNA.so", "libVexoNA.so"}},
        CandidateCase{"PosixRelativeDirectory", DriverPlatform::Posix, "bin", {}, {}, {"libVexoNA.so"}},
        CandidateCase{"PosixIgnoresIviRoot",
                      DriverPlatform::Posix,
                      "/opt/zemra/",
                      {{"IviStandardRootDir64", "/ivi"}},
                      {{"IVIROOTDIR64", "/ivi"}},
                      {"/opt/zemra/libVexoNA.so", "libVexoNA.so"}},
        CandidateCase{"Windows64FromTheRegistry",
                      DriverPlatform::Windows64,
                      "C:\\Zemra",
                      {{"IviStandardRootDir64", "C:\\Program Files\\IVI Foundation\\IVI\\"},
                       {"IviStandardRootDir", "C:\\Program Files (x86)\\IVI Foundation\\IVI\\"}},
                      {{"IVIROOTDIR64", "D:\\Other"}},
                      {"C:\\Zemra\\VexoNA_64.dll", "C:\\Zemra\\VexoNA.dll",
                       "C:\\Program Files\\IVI Foundation\\IVI\\Bin\\VexoNA_64.dll",
                       "C:\\Program Files\\IVI Foundation\\IVI\\Bin\\VexoNA.dll", "VexoNA_64.dll",
                       "VexoNA.dll"}},
        CandidateCase{"Windows64FromTheEnvironment",
                      DriverPlatform::Windows64,
                      "\\\\station\\tools\\",
                      {{"IviStandardRootDir64", ""}},
                      {{"IVIROOTDIR64", "D:/IVI"}},
                      {"\\\\station\\tools\\VexoNA_64.dll", "\\\\station\\tools\\VexoNA.dll",
                       "D:/IVI\\Bin\\VexoNA_64.dll", "D:/IVI\\Bin\\VexoNA.dll", "VexoNA_64.dll",
                       "VexoNA.dll"}},
        CandidateCase{
            "Windows64NoIviAndRelativeDirectory", DriverPlatform::Windows64, ".\\bin", {}, {}, WindowsNames},
        CandidateCase{"Windows64RelativeIviRoot",
                      DriverPlatform::Windows64,
                      "",
                      {{"IviStandardRootDir64", "IVI"}},
                      {},
                      WindowsNames},
        CandidateCase{"Windows32",
                      DriverPlatform::Windows32,
                      "C:\\Zemra\\",
                      {{"IviStandardRootDir64", "C:\\IVI64"}, {"IviStandardRootDir", "C:\\IVI32"}},
                      {{"IVIROOTDIR64", "C:\\Env64"}},
                      {"C:\\Zemra\\VexoNA.dll", "C:\\IVI32\\Bin\\VexoNA.dll", "VexoNA.dll"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An attempt is written as file, system error and missing entry; the cases leave out trailing
// parts that do not apply.
struct FailureTextCase {
    const char* name;
    DriverPlatform platform;
    std::vector<DriverAttempt> tried;
    std::string text;
};

void PrintTo(const FailureTextCase& c, std::ostream* os) {
    *os << c.name;
}

class DriverLoadFailureTextTest : public ::testing::TestWithParam<FailureTextCase> {};

TEST_P(DriverLoadFailureTextTest, NamesTheFilesThePlacesAndWhy) {
    const FailureTextCase& c = GetParam();
    EXPECT_EQ(DriverLoadFailureText(c.platform, c.tried), c.text);
}

// File names and folders are listed once however many attempts share them: six attempts in
// Windows64NotFound give two names, two folders and one closing phrase for the bare names. That
// case reports error 126 and drops the 3. In Windows64WrongLibraries the 193 and the missing entry
// are tied to their full paths, and the 126 of the bare names is left out.
INSTANTIATE_TEST_SUITE_P(
    Analyzer, DriverLoadFailureTextTest,
    ::testing::Values(
        FailureTextCase{"Posix",
                        DriverPlatform::Posix,
                        {{"/opt/zemra/libVexoNA.so"}, {"libVexoNA.so"}},
                        "Can not load the IVI-C driver (libVexoNA.so)"},
        FailureTextCase{
            "PosixNotTheDriver",
            DriverPlatform::Posix,
            {{"/opt/zemra/libVexoNA.so", 0, "VexoNA_close"}, {"libVexoNA.so"}},
            "Can not load the IVI-C driver (libVexoNA.so; /opt/zemra/libVexoNA.so lacks VexoNA_close)"},
        FailureTextCase{
            "Windows64NotFound",
            DriverPlatform::Windows64,
            {{"C:\\Zemra\\VexoNA_64.dll", 126},
             {"C:\\Zemra\\VexoNA.dll", 126},
             {"C:\\IVI\\Bin\\VexoNA_64.dll", 3},
             {"C:\\IVI\\Bin\\VexoNA.dll", 3},
             {"VexoNA_64.dll", 126},
             {"VexoNA.dll", 126}},
            "Can not load the IVI-C driver (VexoNA_64.dll, VexoNA.dll in C:\\Zemra\\, C:\\IVI\\Bin\\ and "
            "in the program's folder and System32; system error 126)"},
        FailureTextCase{"Windows32BareName",
                        DriverPlatform::Windows32,
                        {{"VexoNA.dll", 126}},
                        "Can not load the IVI-C driver (VexoNA.dll in the program's folder and System32; "
                        "system error 126)"},
        FailureTextCase{"Windows64WrongLibraries",
                        DriverPlatform::Windows64,
                        {{"C:\\Zemra\\VexoNA_64.dll", 193},
                         {"C:\\Zemra\\VexoNA.dll", 0, "VexoNA_ChannelFrequencyData"},
                         {"VexoNA_64.dll", 126},
                         {"VexoNA.dll", 126}},
                        "Can not load the IVI-C driver (VexoNA_64.dll, VexoNA.dll in C:\\Zemra\\ and in the "
                        "program's folder and System32; C:\\Zemra\\VexoNA_64.dll: system error 193; "
                        "C:\\Zemra\\VexoNA.dll lacks VexoNA_ChannelFrequencyData)"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zemra::test
