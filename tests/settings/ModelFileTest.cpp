/*
 * Takes the [Zemra] settings text to disk and back and compares bytes, states, reports and errors
 * with what is expected. A typical loading test writes text into a file of its own TempDir, calls
 * LoadModelFile and compares the LoadedState with DefaultLoadedState() plus the changes the text
 * should cause. Saving tests go the other way, from a PersistentState through SaveModelFile to the
 * bytes, or back through a load. Where a save over an existing file must fail, the old bytes are
 * compared afterwards.
 */
#include "settings/ModelFile.h"

#include "TestFiles.h"
#include "settings/TraceCommands.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace zemra {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

} // namespace

// Failures show the state field by field.
void PrintTo(const LoadedState& s, std::ostream* os) {
    *os << "cbPort=" << s.SelectedPort << " NamePrefix=" << s.NamePrefix
        << " FixturePath=" << (s.FixturePath ? *s.FixturePath : "<absent>") << "\n base:";
    // GoogleTest finds PrintTo by argument-dependent lookup, which does not look into an unnamed
    // namespace; hence the unnamed namespace closes above this function and opens again below it.
    for (double v : s.Models.BaseTable())
        *os << ' ' << v;
    *os << "\n integers:";
    for (std::int32_t v : s.Models.IntegerTable())
        *os << ' ' << v;
}

namespace {

// Builds what a load must give when the text changes nothing. The other fields keep the initial
// values of LoadedState, which MissingFileGivesTheDefaults pins as an absent FixturePath and the
// prefix Prefix_.
LoadedState DefaultLoadedState() {
    LoadedState state;
    for (int port = 0; port < PortCount; ++port)
        state.Models.ResetPort(port);
    return state;
}

PersistentState DefaultPersistentState(std::string fixturePath) {
    PersistentState state;
    state.FixturePath = std::move(fixturePath);
    for (int port = 0; port < PortCount; ++port)
        state.Models.ResetPort(port);
    return state;
}

// A state in which every field differs from its default and from the same field of the other ports.
PersistentState UnusualState() {
    PersistentState state;
    state.SelectedPort = 3;
    // The prefix carries =, ; and brackets, which mean something in INI text, and bytes beyond
    // ASCII. A reader that cut the value at any of them would fail the round trip.
    state.NamePrefix = "Bench 7 \xC3\xA4 =;[x]";
    state.FixturePath = "/data/fixtures \xE2\x82\xAC/";
    for (int port = 0; port < PortCount; ++port) {
        state.Models.Circuit(port) = port == 3 ? 12 : 5 + port;
        state.Models.Action(port) = port == 2 ? 7 : port % 2;
        state.Models.Mode(port) = port == 1 ? 9 : port;
        for (int s = 0; s < SlotCount; ++s) {
            // 13 significant digits, which the file's 15 carry exactly.
            const std::string text = (s == 6 ? "-" : "") + std::to_string(s + 1) + ".2345678901" +
                                     std::to_string(port) + "E-" + std::to_string(9 + s % 4);
            // The port is the last digit of the mantissa: slot 0 of port 2 gives 1.23456789012E-9,
            // slot 6 of port 0 gives -7.23456789010E-11. A writer that dropped digits would make
            // the ports equal.
            std::from_chars(text.data(), text.data() + text.size(), state.Models.BaseValue(SlotAt(s), port));
            // Port 0 gets -42 to 35 and port 1 gets 58 to 135, so the 100 per port keeps the
            // ranges apart and shows a value stored under the wrong port.
            state.Models.TrackPosition(SlotAt(s), port) = (s - 6) * 7 + port * 100;
        }
    }
    return state;
}

TEST(ModelFile, DefaultStateWritesTheKnownFileByteForByte) {
    TempDir dir;
    const std::string file = dir.File("Zemra_PXI.ini");
    SaveModelFile(file, DefaultPersistentState("D:\\Fixtures\\"));
    const std::string expected = ReadBytes(ZEMRA_TEST_DATA_DIR "/settings_default.ini");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadBytes(file), expected);
}

TEST(ModelFile, KeyTableHasEveryFieldOnce) {
    const auto& keys = ModelFileKeys();
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(ModelFileKeyCount));
    EXPECT_EQ(keys.front().Name, "cbPort");
    EXPECT_EQ(keys.back().Name, "TrackR23");
    // Each integer and each base value of the table is addressed by exactly one key.
    std::array<int, 60> integers{};
    // 48 is 12 slots times 4 ports. The integers use the same 48 places for the track positions,
    // then 4 each for circuit, action and mode, starting at 48, 52 and 56.
    std::array<int, 48> bases{};
    for (const auto& key : keys) {
        // A negative port marks a key that belongs to no port, such as cbPort; it must not reach
        // the index below.
        if (key.Port < 0)
            continue;
        // Each slot has a row of four ports: slot code 2 with port 3 lands on 2 * 4 + 3 = 11.
        const int column = CodeOf(key.Slot) * PortCount + key.Port;
        switch (key.Field) {
        case KeyField::Circuit:
            ++integers[48 + key.Port];
            break;
        case KeyField::Action:
            ++integers[52 + key.Port];
            break;
        case KeyField::Mode:
            ++integers[56 + key.Port];
            break;
        case KeyField::TrackPosition:
            ++integers[column];
            break;
        // Whatever has a port and is none of the fields above counts as a base value, so a new
        // kind of port key needs its own case, or a count below becomes 2.
        default:
            ++bases[column];
            break;
        }
    }
    for (int n : integers)
        EXPECT_EQ(n, 1);
    for (int n : bases)
        EXPECT_EQ(n, 1);
}

TEST(ModelFile, ReadsKeysByTheirExactNames) {
    // A key is the slot's name followed by one port digit, so C10 is slot C1 at port 0, while C1
    // is slot C at port 1. C15 and C4 would need ports 5 and 4, which do not exist, and change
    // nothing.
    const struct {
        const char* name;
        std::string lines;
        std::function<void(LoadedState&)> change;
    } cases[] = {
        {"C10 is C1 of port index 0", "C10=2.2E-12",
         [](LoadedState& s) { s.Models.BaseValue(ElementSlot::C1, 0) = 2.2e-12; }},
        {"C1 is C of port index 1, not slot C1", "C1=5E-12",
         [](LoadedState& s) { s.Models.BaseValue(ElementSlot::C, 1) = 5e-12; }},
        {"C15 names nothing", "C15=5E-12\nC4=1", [](LoadedState&) {}},
        {"TrackL13 is TrackL1 of port index 3", "TrackL13=7",
         [](LoadedState& s) { s.Models.TrackPosition(ElementSlot::L1, 3) = 7; }},
        {"R1 is R of port index 1, R10 is R1 of port index 0", "R1=75\nR10=33",
         [](LoadedState& s) {
             s.Models.BaseValue(ElementSlot::R, 1) = 75;
             s.Models.BaseValue(ElementSlot::R1, 0) = 33;
         }},
        {"lower case is another key", "circuit0=5", [](LoadedState&) {}},
        {"hexadecimal integer", "Circuit0=0x5", [](LoadedState& s) { s.Models.Circuit(0) = 5; }},
        {"decimal comma", "L0=1,5E-9",
         [](LoadedState& s) { s.Models.BaseValue(ElementSlot::L, 0) = 1.5e-9; }},
        {"decimal point", "L0=1.5E-9",
         [](LoadedState& s) { s.Models.BaseValue(ElementSlot::L, 0) = 1.5e-9; }},
        {"not a number", "L0=abc\nTrackL0=1.5\nSmooth0=", [](LoadedState&) {}},
        {"beyond the double range", "L0=1E999\nC0=inf\nG0=nan", [](LoadedState&) {}},
        {"last of repeated keys, trimmed", "L0=2E-9\n  L0  =  3E-9  ",
         [](LoadedState& s) { s.Models.BaseValue(ElementSlot::L, 0) = 3e-9; }},
        {"empty prefix", "NamePrefix=", [](LoadedState& s) { s.NamePrefix = ""; }},
        {"empty directory", "FixturePath=", [](LoadedState& s) { s.FixturePath = ""; }},
        {"directory", "FixturePath=/data/fix/", [](LoadedState& s) { s.FixturePath = "/data/fix/"; }},
        {"port index kept raw", "cbPort=3", [](LoadedState& s) { s.SelectedPort = 3; }},
        {"negative port index kept raw", "cbPort=-1", [](LoadedState& s) { s.SelectedPort = -1; }},
        {"odd codes kept", "Circuit1=12\nAction1=7\nSmooth1=9\nTrackC2=100\nG3=-1",
         [](LoadedState& s) {
             s.Models.Circuit(1) = 12;
             s.Models.Action(1) = 7;
             s.Models.Mode(1) = 9;
             s.Models.TrackPosition(ElementSlot::C, 2) = 100;
             s.Models.BaseValue(ElementSlot::G, 3) = -1;
         }},
    };
    TempDir dir;
    const std::string file = dir.File("m.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second section repeats two known keys with other values: a reader that ignored
        // section borders would bring L0=9E-9 and port 2 into the state.
        WriteBytes(file, "[Zemra]\n" + c.lines + "\n[Other]\nL0=9E-9\ncbPort=2\n");
        LoadedState expected = DefaultLoadedState();
        c.change(expected);
        EXPECT_EQ(LoadModelFile(file), expected);
    }
}

TEST(ModelFile, ReportsEveryKeyWhoseValueIsNotTaken) {
    // A warning joins the key with its text as written, the reason, and the value used instead.
    // The default depends on the slot, such as 1e-09 for L and 0.02 for G, and so do the range and
    // its unit.
    const struct {
        const char* lines;
        std::vector<std::string> warnings;
    } cases[] = {
        {"L0=4.7n", {"L0=4.7n cannot be read as a number; the default 1e-09 is used"}},
        {"L0=1e309", {"L0=1e309 cannot be read as a number; the default 1e-09 is used"}},
        {"C1=NaN", {"C1=NaN cannot be read as a number; the default 1e-12 is used"}},
        {"R2=50 ; note", {"R2=50 ; note cannot be read as a number; the default 50 is used"}},
        {"C0=1e299", {"C0=1e299 is outside -1000..1000 F; the default 1e-12 is used"}},
        {"G3=-2e6", {"G3=-2e6 is outside -1e+06..1e+06 S; the default 0.02 is used"}},
        {"Circuit0=nine\nTrackL0=1.5",
         {"Circuit0=nine is not a whole number; the default 0 is used",
          "TrackL0=1.5 is not a whole number; the default 0 is used"}},
        // Codes outside their lists are kept for the window; the tools judge them.
        {"Circuit0=99\nL0=1e3\nR0=-1e9", {}},
    };
    TempDir dir;
    const std::string file = dir.File("m.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        WriteBytes(file, std::string("[Zemra]\n") + c.lines + "\n");
        ModelFileReport report;
        const LoadedState loaded = LoadModelFile(file, report);
        EXPECT_TRUE(report.HasSection);
        EXPECT_EQ(report.Warnings, c.warnings);
        // Holds for taken and refused text alike: C0=1e299 has fallen back to 1e-12, and R0=-1e9
        // sits exactly on the bound.
        for (const double value : loaded.Models.BaseTable())
            EXPECT_TRUE(std::isfinite(value) && std::fabs(value) <= 1e9) << value;
    }
}

// Each value not taken comes with its key, its text and why, for the tools to refuse the file by;
// codes that name nothing are stored as read and only noted.
TEST(ModelFile, ReportsWhatCannotBeUsedKeyByKeyAndNotesCodesOutsideTheirLists) {
    TempDir dir;
    const std::string file = dir.File("m.ini");
    // Action1=2 and Smooth1=3 are the highest codes with a meaning and must bring no note, unlike
    // Action0=7 and Smooth0=9. Each of the two Q groups below has one bad member.
    WriteBytes(file,
               "[Zemra]\ncbPort=99\nAction0=7\nSmooth0=9\nAction1=2\nSmooth1=3\nL1=4.7n\nG3=-2e6\n"
               "Action2=x\n[ZemraParts]\nQC0=-25\nQFreqC0=1e9\nQLawC0=1\nQL11=30\nQFreqL11=0\nQLawL11=1\n");
    ModelFileReport report;
    const LoadedState loaded = LoadModelFile(file, report);
    // The order is port by port, not that of the lines: Action2 comes before G3 although G3 is
    // written first. The entries of the parts section follow those of the main one.
    EXPECT_EQ(report.Unusable,
              (std::vector<UnusableValue>{
                  {"L1", "4.7n", "cannot be read as a number", "the default 1e-09 is used"},
                  {"Action2", "x", "is not a whole number", "the default 2 is used"},
                  {"G3", "-2e6", "is outside -1e+06..1e+06 S", "the default 0.02 is used"},
                  {"QC0", "-25", "is not a Q above 0", "the slot's loss G is used"},
                  {"QFreqL11", "0", "is not a frequency above 0", "the slot's loss R is used"},
              }));
    // An ASSERT, because Warnings[3] below would read past the end of a shorter list. Equal sizes
    // also show that notes are not counted as warnings.
    ASSERT_EQ(report.Warnings.size(), report.Unusable.size());
    EXPECT_EQ(report.Warnings[3], "QC0=-25 is not a Q above 0; the slot's loss G is used");
    EXPECT_EQ(report.Notes,
              (std::vector<std::string>{"cbPort=99 is not a port index 0-3; the window selects port 1",
                                        "Action0=7 is not an action 0-2; it counts as None",
                                        "Smooth0=9 is not a value mode 0-3; it counts as Smooth"}));
    // Stored as read, as the window keeps them.
    EXPECT_EQ(loaded.SelectedPort, 99);
    EXPECT_EQ(loaded.Models.Action(0), 7);
    EXPECT_EQ(loaded.Models.Mode(0), 9);
    // One bad member drops the slot's whole Q group: the frequency 1e9 and law 1 of C0 were fine
    // by themselves and are gone too.
    EXPECT_EQ(loaded.Parts[0][ElementSlot::C], SlotParts{});
    EXPECT_EQ(loaded.Parts[1][ElementSlot::L1], SlotParts{});
}

// The window names a refused Q, and only a Q, by its key.
TEST(ModelFile, TellsTheQKeysOfEverySlotFromTheOthers) {
    // A Q key is Q, QFreq or QLaw, then an L or C slot, then a port 0-3, with nothing after it.
    // QL4 fails on the port, QR0 on the slot, QL0x on its tail and qL0 on its case.
    const struct {
        const char* Key;
        bool Q;
    } cases[] = {
        {"QL0", true},      {"QFreqC13", true}, {"QLawL21", true}, {"QC22", true},   {"Q", false},
        {"QL4", false},     {"QR0", false},     {"QL0x", false},   {"PartL0", false}, {"L0", false},
        {"qL0", false},     {"QFreq", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsQKey(c.Key), c.Q) << c.Key;
}

TEST(ModelFile, SaysWhetherTheFileHasTheSection) {
    TempDir dir;
    const std::string file = dir.File("README.md");
    WriteBytes(file, "# A text\nL0=5\n");
    ModelFileReport report;
    EXPECT_EQ(LoadModelFile(file, report), DefaultLoadedState());
    EXPECT_FALSE(report.HasSection);
    // The header is enough, with no key under it. The report is reused, so the second load itself
    // has to turn HasSection to true.
    WriteBytes(file, "[Zemra]\n");
    LoadModelFile(file, report);
    EXPECT_TRUE(report.HasSection);
}

// A non-finite value would be written as text that reads back as the default.
TEST(ModelFile, RefusesToStoreAValueThatIsNotFinite) {
    TempDir dir;
    const std::string file = dir.File("m.ini");
    WriteBytes(file, "old");
    for (const double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()}) {
        PersistentState state = DefaultPersistentState("");
        state.Models.BaseValue(ElementSlot::C2, 3) = value;
        try {
            SaveModelFile(file, state);
            ADD_FAILURE() << value;
        } catch (const SettingsFileError& e) {
            EXPECT_EQ(e.Reason(), "C23 is not a finite number; the file was not written");
        }
        EXPECT_EQ(ReadBytes(file), "old");
    }
}

TEST(ModelFile, MissingFileGivesTheDefaults) {
    TempDir dir;
    const LoadedState loaded = LoadModelFile(dir.File("absent.ini"));
    EXPECT_EQ(loaded, DefaultLoadedState());
    EXPECT_FALSE(loaded.FixturePath.has_value());
    EXPECT_EQ(loaded.NamePrefix, "Prefix_");
    EXPECT_EQ(loaded.Models.Port(2), DefaultPortModel());
}

TEST(ModelFile, UnusualStateOfAllFourPortsRoundTrips) {
    TempDir dir;
    const std::string file = dir.File("model.ini");
    const PersistentState saved = UnusualState();
    SaveModelFile(file, saved);
    const LoadedState loaded = LoadModelFile(file);
    EXPECT_EQ(loaded.SelectedPort, saved.SelectedPort);
    EXPECT_EQ(loaded.NamePrefix, saved.NamePrefix);
    EXPECT_EQ(loaded.FixturePath, saved.FixturePath);
    EXPECT_EQ(loaded.Models, saved.Models);
}

TEST(ModelFile, SavingOverAHandEditedFileKeepsOnlyTheKeys) {
    TempDir dir;
    const std::string fresh = dir.File("fresh.ini");
    const std::string edited = dir.File("edited.ini");
    SaveModelFile(fresh, UnusualState());
    // Holds one of each thing a save drops: a comment, foreign sections on both sides, an unknown
    // key and a line without =. The old L0 must give way as well.
    WriteBytes(edited, "; my notes\n[Before]\nx=1\n[Zemra]\nExtra=1\nL0=5E-9\nraw line\n[After]\ny=2\n");
    SaveModelFile(edited, UnusualState());
    EXPECT_EQ(ReadBytes(edited), ReadBytes(fresh));
}

// The trace commands the user keeps in the settings file survive the window's save of its state.
TEST(ModelFile, SavingKeepsTheTraceCommandsAndReadsThemBack) {
    TempDir dir;
    const std::string file = dir.File("Zemra_PXI.ini");
    EXPECT_EQ(ReadTraceCommands(file), TraceCommandSet{});
    // Select keeps the semicolon inside its value, while a line that begins with one is a comment.
    // Query shows that spaces around the first = are trimmed and that a later = stays in the
    // value.
    WriteBytes(
        file,
        "[Zemra]\nL0=5E-9\n[TraceCommands]\nSelect=TRAC:FORM ASC;TRAC:SEL {channel},{port},{stage}\n"
        "; the stand-in's\nQuery = TRAC:DATA? =x\nFormat=ascii\nBefore=RAW\nAfter=FIXT\n[Other]\ny=2\n");
    const TraceCommandSet expected{"TRAC:FORM ASC;TRAC:SEL {channel},{port},{stage}", "TRAC:DATA? =x",
                                   "ascii", "RAW", "FIXT"};
    EXPECT_EQ(ReadTraceCommands(file), expected);

    // Saved twice because the second save has to find the commands in what the first one wrote,
    // not in the hand-made text.
    SaveModelFile(file, UnusualState());
    SaveModelFile(file, UnusualState());

    EXPECT_EQ(ReadTraceCommands(file), expected);
    EXPECT_EQ(LoadModelFile(file).Models, UnusualState().Models);
    EXPECT_EQ(ReadBytes(file).find("[Other]"), std::string::npos);
}

TEST(ModelFile, FailedSaveLeavesTheOldFile) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a file size limit to make a full disk, which Windows lacks";
#else
    TempDir dir;
    const std::string file = dir.File("Zemra_PXI.ini");
    SaveModelFile(file, DefaultPersistentState("/old/"));
    const std::string old = ReadBytes(file);
    {
        // A file with more than a hundred keys cannot fit into 100 bytes, so the save has to fail.
        // The braces end the life of the limit before the checks below run.
        testing::FileSizeLimit diskFull(100);
        try {
            SaveModelFile(file, UnusualState());
            FAIL() << "no error raised";
        } catch (const SettingsFileError& e) {
            EXPECT_EQ(e.FileName(), file);
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos);
            EXPECT_FALSE(e.Reason().empty());
        }
    }
    EXPECT_EQ(ReadBytes(file), old);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Zemra_PXI.ini"});
    EXPECT_THROW(SaveModelFile(dir.File("missing/m.ini"), UnusualState()), SettingsFileError);
#endif
}

TEST(ModelFile, LineBreakInTheDirectoryIsRefusedAndTheOldFileKept) {
    TempDir dir;
    const std::string file = dir.File("Zemra_PXI.ini");
    SaveModelFile(file, DefaultPersistentState("/old/"));
    const std::string old = ReadBytes(file);
    // Written as it stands, the text after the break would be read back as a section header and a
    // Circuit0 key, so the save refuses the whole state.
    EXPECT_THROW(SaveModelFile(file, DefaultPersistentState("/tmp/a\n[Zemra]\nCircuit0=5\n")),
                 SettingsFileError);
    EXPECT_EQ(ReadBytes(file), old);
}

TEST(ModelFile, OversizedFileIsRefusedAtOnceNamingTheLimit) {
    TempDir dir;
    const std::string file = dir.File("big.ini");
    WriteBytes(file, "[Zemra]\r\nCircuit0=2\r\n");
    // Grows the file with zero bytes behind a valid start, which leaves the size as the reason to
    // refuse it.
    fs::resize_file(file, 2'000'000'000); // sparse
    try {
        LoadModelFile(file);
        FAIL() << "no error raised";
    } catch (const SettingsFileError& e) {
        EXPECT_EQ(e.FileName(), file);
        EXPECT_NE(std::string(e.what()).find("1 MiB"), std::string::npos) << e.what();
    }
}

TEST(ModelFile, UnreadableFileRaises) {
#ifdef _WIN32
    // GTEST_SKIP returns from the test, so on Windows the check below is compiled but does not
    // run.
    GTEST_SKIP() << "needs a file that opens but cannot be read, as /proc/self/mem on Linux";
#endif
    // Exists and opens, but every read fails (root may read any file, so permissions cannot show this).
    EXPECT_THROW(LoadModelFile("/proc/self/mem"), SettingsFileError);
}

TEST(ModelFile, ResolvesNamesAgainstTheProgramDirectory) {
    // A bare name goes into the program directory, while one with a folder part keeps it, even a
    // relative one like sub/m. A name without an extension gets .ini; the dot in the folder of
    // /data.d/m does not count as one, and archive.tar keeps its own.
    const struct {
        const char* name;
        const char* resolved;
    } cases[] = {
        {"Zemra_PXI.ini", "/opt/zemra/Zemra_PXI.ini"},
        {"model", "/opt/zemra/model.ini"},
        {"m.v2.ini", "/opt/zemra/m.v2.ini"},
        {"archive.tar", "/opt/zemra/archive.tar"},
        {"/data/m.ini", "/data/m.ini"},
        {"/data/m", "/data/m.ini"},
        {"/data.d/m", "/data.d/m.ini"},
        {"sub/m", "sub/m.ini"},
        {"./m", "./m.ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveModelFileName(c.name, "/opt/zemra/"), c.resolved) << c.name;
}

} // namespace
} // namespace zemra
