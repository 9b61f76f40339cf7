/*
 * Checks how the footprints of the ports are kept in the model file. SaveModelFile writes a
 * Footprint key for each port that has pads, and LoadModelFile parses the text again and reports
 * what it cannot use. File paths inside a footprint are stored relative to the model file where
 * they lie below its directory. Bad text costs just its own value on loading, while a footprint
 * that text cannot express stops the saving before the file is touched.
 */
#include "TestFiles.h"
#include "fileio/FileNames.h"
#include "settings/ModelFile.h"

#include <gtest/gtest.h>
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

// A parse error is reported as a test failure together with the text, so a typing mistake in a
// case does not pass as an empty footprint.
Footprint Parsed(const std::string& text) {
    Footprint pads;
    EXPECT_EQ(ParseFootprint(text, pads), "") << text;
    return pads;
}

TEST(FootprintStorage, FootprintsRoundTripWithPathsRelativeToTheFile) {
    TempDir dir;
    TempDir elsewhere;
    // Neither this file nor the library directory is created: saving and loading handle the paths
    // as text and do not need them to exist.
    const std::string part = NativeFromPath(dir.Path / "parts" / "L 2n2.s2p");
    const std::string library = NativeFromPath(elsewhere.Path / "caps");
    PersistentState state = DefaultState();
    // The code is 9, one past the ladder topologies 0 to 8.
    state.Models.Circuit(0) = FootprintCircuit;
    state.Models.Pads(0) = Parsed("shunt C 1.5p Q=80@2.4G; series part:\"" + part +
                                  "\"@series; shunt library:" + library + "@shunt C 2.2p");
    // Port 2 keeps its default circuit, yet its footprint must be stored, so the pads do not
    // depend on the circuit chosen. The question marks are elements left open and have to survive
    // as well.
    state.Models.Pads(2) = Parsed("series line Z0=50 len=12m eeff=3.4 loss=2@2.4G; shunt ?C; series ?");
    const std::string file = dir.File("model.ini");
    SaveModelFile(file, state);

    const std::string text = ReadBytes(file);
    // The stored relative path uses the separator of the platform. The library lies outside the
    // model file's directory and keeps its full path.
    const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
    const std::vector<std::string> lines = {
        "Circuit0=9",
        "Footprint0=shunt C 1.5p Q=80@2.4G; series part:\"parts" + sep +
            "L 2n2.s2p\"@series; shunt library:" + library + "@shunt C 2.2p",
        "Footprint2=series line Z0=50 len=12m eeff=3.4 loss=2@2.4G; shunt ?C; series ?"};
    for (const std::string& line : lines)
        EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << line << " in\n" << text;
    // After every key of the table, and only for the ports with a footprint.
    EXPECT_GT(text.find("Footprint0="), text.find("TrackR23="));
    EXPECT_EQ(text.find("Footprint1="), std::string::npos);
    EXPECT_EQ(text.find("Footprint3="), std::string::npos);

    ModelFileReport report;
    const LoadedState loaded = LoadModelFile(file, report);
    EXPECT_TRUE(report.Warnings.empty());
    // The state holds full paths, so loading must resolve the relative one against the directory
    // of the model file to match.
    EXPECT_EQ(loaded.Models, state.Models);
}

TEST(FootprintStorage, AFootprintThatDoesNotParseIsOneValueNotTaken) {
    TempDir dir;
    const std::string file = dir.File("model.ini");
    WriteBytes(file, "[Zemra]\r\nCircuit1=9\r\nFootprint0=\r\nFootprint1=series L 1n; shunt thru\r\n"
                     "Footprint2=series R 50\r\nFootprint3=series L 3.3\r\n");
    ModelFileReport report;
    const LoadedState loaded = LoadModelFile(file, report);
    const std::string why = "is not a footprint: pad 2: thru is a series element, not a shunt one";
    // The one bad value appears twice: split into key, text, reason and consequence, and joined
    // into a single warning line. The reason counts pads from 1, so the thru is pad 2.
    EXPECT_EQ(report.Unusable, (std::vector<UnusableValue>{{"Footprint1", "series L 1n; shunt thru", why,
                                                            "the port has no footprint"}}));
    EXPECT_EQ(report.Warnings, std::vector<std::string>{"Footprint1=series L 1n; shunt thru " + why +
                                                        "; the port has no footprint"});
    EXPECT_TRUE(loaded.Models.Pads(0).empty()) << "an empty value is no footprint";
    EXPECT_TRUE(loaded.Models.Pads(1).empty());
    // The circuit code is a separate value and stays, although the port is left without pads.
    EXPECT_EQ(loaded.Models.Circuit(1), FootprintCircuit);
    EXPECT_EQ(loaded.Models.Pads(2), Parsed("series R 50"));
    EXPECT_EQ(loaded.Models.Pads(3), Parsed("series L 3.3"));
}

TEST(FootprintStorage, AFootprintNoTextCanHoldIsNeverStored) {
    TempDir dir;
    const std::string file = dir.File("model.ini");
    WriteBytes(file, "[Zemra]\r\nCircuit0=1\r\n");
    PersistentState state = DefaultState();
    FootprintPad thru;
    // The pad is built by hand because the parser refuses a shunt thru, so Parsed could not
    // deliver it.
    thru.Where = Position::Shunt;
    thru.Element = PadElement::Thru;
    state.Models.Pads(3) = {thru};
    try {
        SaveModelFile(file, state);
        // Reached only if saving did not throw; without it a silent success would pass the test.
        ADD_FAILURE() << "saved";
    } catch (const SettingsFileError& e) {
        EXPECT_EQ(e.Reason(),
                  "Footprint3 cannot be stored: pad 1: thru is a series element, not a shunt one; the "
                  "file was not written");
    }
    // The old bytes must be intact, so the footprints have to be checked before the file is opened
    // for writing.
    EXPECT_EQ(ReadBytes(file), "[Zemra]\r\nCircuit0=1\r\n");
}

} // namespace
} // namespace zemra
