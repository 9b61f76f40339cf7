/*
 * Checks how the Q, part file and part library of a slot travel through the [ZemraParts] section
 * of the model file. States are saved and loaded again, or the text is written by hand and loaded,
 * and the Parts table is compared by port and slot. Paths inside the model file's folder are
 * stored relative to it and come back absolute. A bad value empties its group with a single
 * warning, and a value that cannot be stored makes the save throw before a file appears.
 */
#include "TestFiles.h"
#include "fileio/FileNames.h"
#include "settings/ModelFile.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace zemra {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

PersistentState DefaultState() {
    PersistentState state;
    for (int port = 0; port < PortCount; ++port)
        state.Models.ResetPort(port);
    return state;
}

std::string Native(const std::filesystem::path& path) {
    return NativeFromPath(path);
}

TEST(PartsStorage, QLawsPartsAndLibrariesRoundTripWithPathsRelativeToTheFile) {
    TempDir dir;
    TempDir elsewhere;
    PersistentState state = DefaultState();
    // The members are, in order, Q, its frequency, its loss law, the part file, the fixture flag
    // and the library, as the keys expected below show.
    state.Parts[0][ElementSlot::L] = {42.5, 2.4e9, 2, {}, 0, {}};
    state.Parts[1][ElementSlot::C] = {0, 0, 0, Native(dir.Path / "parts" / "C0402_1p5.s2p"), 1, {}};
    state.Parts[2][ElementSlot::L1] = {0, 0, 0, {}, 1, Native(dir.Path / "inductors")};
    // A slot may have both a Q and a part. This part lies outside the model file's folder, so its
    // path is stored in full.
    state.Parts[3][ElementSlot::C2] = {18, 1e9, 1, Native(elsewhere.Path / "c.s2p"), 0, {}};
    const std::string file = dir.File("model.ini");
    SaveModelFile(file, state);

    const std::string text = ReadBytes(file);
    // The preferred separator is a wide character on Windows, hence the cast before it can join
    // the narrow text.
    const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
    // Looking for the line together with its line end keeps QL0=42.5 from matching a longer
    // number. The last characters of a key are slot and port: LibraryL12 is slot L1 at port 2.
    for (const std::string& line : std::vector<std::string>{"[ZemraParts]", "QL0=42.5", "QFreqL0=2400000000", "QLawL0=2", "PartC1=parts" + sep + "C0402_1p5.s2p",
          "PartFixtureC1=1", "LibraryL12=inductors", "PartFixtureL12=1", "QC23=18", "QLawC23=1", "PartC23=" + Native(elsewhere.Path / "c.s2p"),
          "PartFixtureC23=0"})
        EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << line << " in\n" << text;
    // Only the slots in use get keys.
    EXPECT_EQ(text.find("QC0="), std::string::npos);
    EXPECT_EQ(text.find("PartL0="), std::string::npos);

    ModelFileReport report;
    const LoadedState loaded = LoadModelFile(file, report);
    EXPECT_TRUE(report.Warnings.empty());
    EXPECT_EQ(loaded.Parts, state.Parts);
    EXPECT_EQ(loaded.Models, state.Models);
}

TEST(PartsStorage, FilesWithoutTheFeaturesHaveNoPartsSection) {
    TempDir dir;
    PersistentState state = DefaultState();
    state.Parts[2][ElementSlot::C] = {0, 5e9, 2, {}, 1, {}}; // a Q of 0 is the slot's G
    SaveModelFile(dir.File("a.ini"), state);
    EXPECT_EQ(ReadBytes(dir.File("a.ini")).find("ZemraParts"), std::string::npos);
    // The frequency, law and fixture set above are gone as well: without a Q, a part or a library
    // they are not stored.
    EXPECT_EQ(LoadModelFile(dir.File("a.ini")).Parts, PortPartsTable{});
}

TEST(PartsStorage, RelativePathsResolveAgainstTheModelFilesFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path / "sub");
    // The parts and caps folders are never created, so resolving a path does not need its target.
    // LibraryC0 has no PartFixtureC0 beside it and is still taken, while the next test shows that
    // a part file without its fixture is refused.
    WriteBytes(dir.Path / "sub" / "m.ini", "[Zemra]\r\nCircuit0=0\r\n[ZemraParts]\r\nPartL0=../parts/l.s2p\r\n"
                                          "PartFixtureL0=0\r\nLibraryC0=caps\r\n");
    const LoadedState loaded = LoadModelFile(Native(dir.Path / "sub" / "m.ini"));
    EXPECT_EQ(loaded.Parts[0][ElementSlot::L].Part, Native(dir.Path / "parts" / "l.s2p"));
    EXPECT_EQ(loaded.Parts[0][ElementSlot::C].Library, Native(dir.Path / "sub" / "caps"));
}

TEST(PartsStorage, ValuesOutsideTheirRangeAreRefusedWithAWarning) {
    // A Q group is checked in the order Q, frequency, law, and the first fault is the one
    // reported: QL0=0 with QFreqL0=0 and QLawL0=7 warns about QL0 alone. A missing key is reported
    // like one without text, as in QFreqC0= here.
    const struct {
        std::string lines;
        std::string warning; // the start of the one warning
        SlotParts taken;
    } cases[] = {
        {"QL0=30\nQFreqL0=1e9\nQLawL0=1", "", {30, 1e9, 1, {}, 0, {}}},
        {"QL0=0\nQFreqL0=0\nQLawL0=7", "QL0=0 is not a Q above 0; the slot's loss R is used", {}},
        {"QC0=-25\nQFreqC0=1e9\nQLawC0=1", "QC0=-25 is not a Q above 0; the slot's loss G is used", {}},
        {"QL0=-5\nQFreqL0=1e9\nQLawL0=1", "QL0=-5 is not a Q above 0; the slot's loss R is used", {}},
        {"QL0=abc\nQFreqL0=1e9\nQLawL0=1", "QL0=abc is not a Q above 0", {}},
        {"QC0=30\nQFreqC0=0\nQLawC0=1", "QFreqC0=0 is not a frequency above 0; the slot's loss G is used", {}},
        {"QC0=30\nQLawC0=1", "QFreqC0= is not a frequency above 0", {}},
        {"QC0=30\nQFreqC0=-1e9\nQLawC0=2", "QFreqC0=-1e9 is not a frequency above 0", {}},
        {"QL0=30\nQFreqL0=1e9\nQLawL0=3", "QLawL0=3 is not a loss law 1 or 2", {}},
        {"QL0=30\nQFreqL0=1e9", "QLawL0= is not a loss law 1 or 2", {}},
        {"PartL0=/p/l.s2p\nPartFixtureL0=2", "PartFixtureL0=2 is not a fixture 0 or 1; the part file is not used", {}},
        {"PartL0=/p/l.s2p", "PartFixtureL0= is not a fixture 0 or 1", {}},
        {"LibraryC0=/p/caps\nPartFixtureC0=2", "PartFixtureC0=2 is not a fixture 0 or 1; the part library is not used", {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteBytes(dir.Path / "m.ini", "[Zemra]\nCircuit0=0\n[ZemraParts]\n" + c.lines + "\n");
        ModelFileReport report;
        const LoadedState loaded = LoadModelFile(dir.File("m.ini"), report);
        if (c.warning.empty()) {
            EXPECT_TRUE(report.Warnings.empty()) << c.lines;
        } else {
            ASSERT_EQ(report.Warnings.size(), 1u) << c.lines;
            EXPECT_EQ(report.Warnings[0].rfind(c.warning, 0), 0u) << report.Warnings[0];
        }
        // The slot is told from the case's own lines, so a case has to stay with port 0 and use
        // either C or L, not both.
        const ElementSlot slot = c.lines.find("C0") != std::string::npos ? ElementSlot::C : ElementSlot::L;
        EXPECT_EQ(loaded.Parts[0][slot], c.taken) << c.lines;
    }
}

TEST(PartsStorage, AQThatIsNotFiniteIsNeverStored) {
    TempDir dir;
    PersistentState state = DefaultState();
    state.Parts[0][ElementSlot::L] = {std::numeric_limits<double>::infinity(), 1e9, 1, {}, 0, {}};
    EXPECT_THROW(SaveModelFile(dir.File("m.ini"), state), SettingsFileError);
    EXPECT_TRUE(dir.Entries().empty());
}

// A part in the model file's folder is stored relative to it, so that folder's name may hold what the
// code page cannot; a part whose stored name the code page cannot hold is refused, and no file is
// written.
TEST(PartsStorage, ANameTheCodePageCannotHoldIsStoredOnlyWhereTheTextHoldsIt) {
    namespace fs = std::filesystem;
    TempDir dir;
    const fs::path folder = dir.Path / fs::path(u8"\u0141\u00F3d\u017A \u041F\u0430\u043F\u043A\u0430");
    fs::create_directory(folder);
    PersistentState state = DefaultState();
    state.Parts[1][ElementSlot::C] = {0, 0, 0, folder / "C.s2p", 1, {}};
    SaveModelFile(folder / "m.ini", state);
    // The line breaks on both sides prove that the bare file name was stored, with no trace of the
    // folder.
    EXPECT_NE(ReadBytes(folder / "m.ini").find("\r\nPartC1=C.s2p\r\n"), std::string::npos);
    EXPECT_EQ(LoadModelFile(folder / "m.ini").Parts, state.Parts);
#ifdef _WIN32
    // The same state saved one folder higher: the relative path would now have to contain the
    // folder's name, which the code page cannot hold.
    try {
        SaveModelFile(dir.Path / "n.ini", state);
        ADD_FAILURE() << "stored";
    } catch (const SettingsFileError& e) {
        EXPECT_NE(e.Reason().find("PartC1 cannot be stored"), std::string::npos) << e.Reason();
    }
    EXPECT_FALSE(fs::exists(dir.Path / "n.ini"));
    // Left out, the slot is stored without it, and the rest of the file is written.
    state.Parts[1][ElementSlot::C].Q = 30;
    state.Parts[1][ElementSlot::C].QFrequency = 1e9;
    state.Parts[1][ElementSlot::C].QLaw = 1;
    // LeaveOut returns the keys it had to drop instead of throwing. The fixture flag goes with the
    // part, so it loads as 0 although the state has 1.
    EXPECT_EQ(SaveModelFile(dir.Path / "n.ini", state, UnstorableName::LeaveOut),
              std::vector<std::string>{"PartC1"});
    const SlotParts kept = LoadModelFile(dir.Path / "n.ini").Parts[1][ElementSlot::C];
    EXPECT_EQ(kept, (SlotParts{30, 1e9, 1, {}, 0, {}}));
#endif
}

} // namespace
} // namespace zemra
