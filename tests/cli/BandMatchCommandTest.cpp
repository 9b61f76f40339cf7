// zemra-match --band as a process: its table, its write and its refusals.

#include "BandReference.h"
#include "DutFiles.h"
#include "PartFiles.h"
#include "RunProgram.h"
#include "TestFiles.h"
#include "model/ElementScales.h"
#include "settings/ModelFile.h"
#include "tuning/MatchSynthesis.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <numbers>

namespace zemra {
namespace {

namespace fs = std::filesystem;
using testing::Parsed;
using testing::ReadBytes;
using testing::Split;
using testing::WriteBytes;

// What one run of the program leaves behind. The tests see three values of Status: 0 for a run
// that did its work, 1 when --write finds no topology to store, and 2 when the input is refused.
struct Result {
    int Status;
    std::string Out;
    std::string Err;
};

// Port 2 is lossless and in E24.
const std::string ModelText =
    "[Zemra]\r\ncbPort=1\r\nCircuit1=8\r\nSmooth1=2\r\nR1=0\r\nG1=0\r\nR11=0\r\nR21=0\r\nG11=0\r\nG21=0\r\n";

// The tests read fields by their place in this line, counted from 0: 3 and 5 are the values of the
// pair, 6 its worst return loss, 9 the second continuous value, 10 the mean and 13 the frequency
// count. A column added or moved here shifts those indexes too.
const std::string Header = "code\ttopology\telement1\tvalue1\telement2\tvalue2\tworst_return_loss_dB\t"
                           "continuous_worst_return_loss_dB\tcontinuous1\tcontinuous2\tmean_return_loss_dB\t"
                           "yield_percent\tworst_corner_return_loss_dB\tfrequencies";

// GoogleTest builds a new fixture object for each test, so a test may overwrite model.ini or add
// files without changing what the next test starts from.
class BandMatchCommand : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(root_ / "antenna.s1p", testing::AntennaFile());
        WriteBytes(root_ / "model.ini", ModelText);
    }

    // The program is started with root_, which lets the arguments name files such as antenna.s1p
    // without a folder. Both output streams go to files there and are read back when RunProgram
    // returns.
    Result Run(const std::vector<std::string>& arguments) const {
        const int status = testing::RunProgram(ZEMRA_MATCH, arguments, root_, root_ / "stdout", root_ / "stderr");
        Result result{status, testing::TextOf(ReadBytes(root_ / "stdout")),
                      testing::TextOf(ReadBytes(root_ / "stderr"))};
        // Removed after reading, so that a second Run in the same test cannot pick up the text of
        // the one before.
        fs::remove(root_ / "stdout");
        fs::remove(root_ / "stderr");
        return result;
    }

    // Fits the plain table only. Runs with --rank power print one column more, so their test calls
    // testing::Rows with a longer header.
    static std::vector<std::vector<std::string>> Rows(const std::string& out) { return testing::Rows(out, Header); }

    // Must stay above root_: members are initialised in the order they are declared, and root_
    // takes its value from directory_.Path.
    testing::TempDir directory_;
    const fs::path root_ = directory_.Path;
};

TEST_F(BandMatchCommand, ListsFourteenColumnsPerTopology) {
    // 2.40-2.45 GHz and 2.50-2.52 GHz hold 6 + 3 of the file's frequencies.
    const Result r = Run({"--dut", "antenna.s1p", "--band", "2.4G:2.45G,2500M:2.52G", "--target", "12", "--mode",
                          "E24", "--seed", "7"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto rows = Rows(r.Out);
    ASSERT_EQ(rows.size(), 9u);
    // Counts the rows that hold a pair. A table of nothing but "none" would pass the checks in the
    // loop, so the count is tested after it.
    int matched = 0;
    for (std::size_t t = 0; t < rows.size(); ++t) {
        const auto& row = rows[t];
        SCOPED_TRACE(t);
        EXPECT_EQ(row.at(0), std::to_string(t));
        EXPECT_EQ(row.at(1), TopologyName(static_cast<std::int32_t>(t)));
        // A topology without a pair ends after this word, so the row has 3 fields and reading
        // row[3] or beyond would be out of range.
        if (row.at(2) == "none") {
            EXPECT_EQ(row.size(), 3u);
            continue;
        }
        ++matched;
        ASSERT_EQ(row.size(), 14u);
        // The order of the two slots is the order of the columns: slots[0] belongs to fields 2 and
        // 3, slots[1] to fields 4 and 5. The tests that rebuild a circuit from a printed row rely
        // on this.
        const auto slots = MatchedSlots(static_cast<std::int32_t>(t));
        EXPECT_EQ(row[2], SlotNames[static_cast<std::size_t>(CodeOf(slots[0]))]);
        EXPECT_EQ(row[4], SlotNames[static_cast<std::size_t>(CodeOf(slots[1]))]);
        // Snapping serves as a test of membership: a value already on the E24 scale comes back
        // unchanged, while 50 would come back as 51.
        for (const int k : {3, 5})
            EXPECT_EQ(Parsed(row[k]), SnapToScale(Parsed(row[k]), 2, 0)) << row[k];
        EXPECT_GE(Parsed(row[6]), 0.5);
        // The continuous pair is not bound to the scale, so its worst return loss may not fall
        // below that of the snapped pair. The mean in field 10 cannot be below the minimum of the
        // same figures.
        EXPECT_GE(Parsed(row[7]), Parsed(row[6]));
        EXPECT_GE(Parsed(row[10]), Parsed(row[6]));
        EXPECT_GE(Parsed(row[11]), 0.0);
        EXPECT_LE(Parsed(row[11]), 100.0);
        EXPECT_EQ(row[13], "9");
    }
    EXPECT_GE(matched, 2);
    // The seed repeats the table.
    EXPECT_EQ(Run({"--dut", "antenna.s1p", "--band", "2.4G:2.45G,2500M:2.52G", "--target", "12", "--mode", "E24",
                   "--seed", "7"})
                  .Out,
              r.Out);
}

TEST_F(BandMatchCommand, ATopologyThatReachesNothingIsNone) {
    // A lossless load returns all of the power through every passive circuit.
    WriteBytes(root_ / "open.s1p", "# GHz S MA\n1.0 1 30\n1.1 1 35\n1.2 1 40\n");
    // Magnitude 1 in the file is a return loss of 0 dB, and it stays 0 dB behind a circuit without
    // losses. That is under the 0.5 dB a pair has to reach, so each of the nine rows must be
    // "none".
    const Result r = Run({"--dut", "open.s1p", "--band", "1G:1.2G", "--target", "10", "--mode", "E12"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto rows = Rows(r.Out);
    ASSERT_EQ(rows.size(), 9u);
    for (std::size_t t = 0; t < rows.size(); ++t)
        EXPECT_EQ(rows[t], (std::vector<std::string>{std::to_string(t), std::string(TopologyName(static_cast<std::int32_t>(t))), "none"}));
    // The same outcome ends differently here: a table of "none" is a valid answer with status 0,
    // but --write has nothing to store, so the status is 1 and the model file keeps its bytes.
    const Result write =
        Run({"--dut", "open.s1p", "--band", "1G:1.2G", "--target", "10", "--write", "model.ini", "--port", "2"});
    EXPECT_EQ(write.Status, 1);
    EXPECT_EQ(write.Err, "zemra-match: no topology reaches 0.5 dB over the band; nothing written\n");
    EXPECT_EQ(ReadBytes(root_ / "model.ini"), ModelText);
}

TEST_F(BandMatchCommand, WriteStoresTheBestTopologysPair) {
    const Result r = Run({"--dut", "antenna.s1p", "--band", "2.4G:2.5G", "--target", "10", "--write", "model.ini",
                          "--port", "2"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto rows = Rows(r.Out);
    // Stays null until the first row with a pair. The size is tested before field 6 is read, which
    // keeps the 3-field rows out, and the strict > keeps the earlier row when two print the same
    // return loss.
    const std::vector<std::string>* best = nullptr;
    for (const auto& row : rows)
        if (row.size() == 14 && (best == nullptr || Parsed(row[6]) > Parsed((*best)[6])))
            best = &row;
    ASSERT_NE(best, nullptr);
    const std::int32_t topology = std::stoi(best->at(0));
    // --port counts from 1 and Port() from 0, so port 2 is Port(1), the port whose keys in
    // ModelText end in 1.
    const PortModel stored = LoadModelFile((root_ / "model.ini").string()).Models.Port(1);
    EXPECT_EQ(stored.Circuit, topology);
    const auto slots = MatchedSlots(topology);
    // Compared without a tolerance: the table has to print a value with enough digits that parsing
    // it gives the very number stored in the file.
    EXPECT_EQ(stored.Base(slots[0]), Parsed((*best)[3]));
    EXPECT_EQ(stored.Base(slots[1]), Parsed((*best)[5]));
    EXPECT_EQ(stored.Track(slots[0]), 0);
}

// ModelText sets the losses of port 2 to zero and leaves port 1 alone. The loss is a warning, not
// a refusal: the status stays 0 and the row still has its pair. Only the start and end of the
// message are checked, which leaves the number of dB free.
TEST_F(BandMatchCommand, AMatchThatBurnsPowerIsNamed) {
    // Port 1 keeps the default losses, 50 ohm and 20 mS: a "matched" C-C circuit burns the power.
    const Result r = Run({"--dut", "antenna.s1p", "--band", "2.4G:2.5G", "--target", "10", "--topology", "5",
                          "--model", "model.ini", "--port", "1"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Rows(r.Out).at(0).size(), 14u);
    EXPECT_TRUE(r.Err.starts_with("zemra-match: topology 5 loses up to ")) << r.Err;
    EXPECT_TRUE(r.Err.ends_with(" dB in the circuit's own losses\n")) << r.Err;
}

// Refused input gives status 2, an empty stdout and one line on stderr. The messages are compared
// whole, so a change of wording in the program has to be made here as well.
TEST_F(BandMatchCommand, BadBandInputWritesNothing) {
    struct Case {
        std::vector<std::string> Arguments;
        std::string Message;
    };
    // Several cases sit right at a limit: tolerance 100 is the first value outside its range,
    // trials 0 is one below the least, and seed -1 is one below 0. The largest seed is 2^64 - 1.
    // The target "1,5" shows that a comma is not read as a decimal point.
    const std::vector<Case> cases = {
        {{"--load", "50", "--band", "1G:2G", "--target", "10"}, "--band needs the load from --dut"},
        {{"--dut", "antenna.s1p", "--freq", "2.4G", "--band", "1G:2G", "--target", "10"},
         "give either --freq or --band"},
        {{"--dut", "antenna.s1p", "--band", "2.4G:2.5G"}, "--band needs --target"},
        {{"--dut", "antenna.s1p", "--freq", "2.4G", "--target", "10"},
         "--target, --tolerance, --trials and --seed need --band"},
        {{"--dut", "antenna.s1p", "--band", "2.5G:2.4G", "--target", "10"}, "--band: \"2.5G:2.4G\" ends below its start"},
        {{"--dut", "antenna.s1p", "--band", "2.4G", "--target", "10"}, "--band: \"2.4G\" is not a band F1:F2"},
        {{"--dut", "antenna.s1p", "--band", "2.4G:x", "--target", "10"},
         "--band: \"x\" is not a frequency above 0 Hz"},
        {{"--dut", "antenna.s1p", "--band", "3G:4G", "--target", "10"},
         "--band: no frequency of the DUT file lies inside the bands"},
        {{"--dut", "antenna.s1p", "--band", "2.4G:2.5G", "--target", "1,5"}, "--target: \"1,5\" is not a number"},
        {{"--dut", "antenna.s1p", "--band", "2.4G:2.5G", "--target", "10", "--tolerance", "100"},
         "--tolerance: \"100\" is not a percentage from 0 to below 100"},
        {{"--dut", "antenna.s1p", "--band", "2.4G:2.5G", "--target", "10", "--trials", "0"},
         "--trials: \"0\" is not a number 1-10000000"},
        {{"--dut", "antenna.s1p", "--band", "2.4G:2.5G", "--target", "10", "--seed", "-1"},
         "--seed: \"-1\" is not a whole number 0-18446744073709551615"},
        {{"--dut", "antenna.s1p", "--band", "2.4G:2.5G", "--target", "10", "--rank", "best"},
         "--rank: \"best\" is not rl or power"},
        {{"--dut", "antenna.s1p", "--freq", "2.4G", "--rank", "power"}, "--rank needs --band"},
        {{"--dut", "antenna.s1p", "--band", "2.4G:2.5G", "--target", "10", "--losses", "some"},
         "--losses: \"some\" is not stored, lossless or typical"},
        {{"--dut", "antenna.s1p", "--band", "2.4G:2.5G", "--target", "10", "--losses", "stored"},
         "--losses stored needs --model or --write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Arguments));
        const Result r = Run(c.Arguments);
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(r.Err, "zemra-match: " + c.Message + "\n");
    }
    EXPECT_EQ(ReadBytes(root_ / "model.ini"), ModelText);
}

TEST_F(BandMatchCommand, APortsLibraryGivesItsPartsAndAPartFileMustCoverTheBand) {
    // Port 2's C takes its parts from a folder of capacitors (C with 0.4 nH and 0.25 ohm in series,
    // measured 2-3 GHz); one file stops below the band.
    const auto capacitor = [](double c) { return testing::CapacitorPart(c, 0.4e-9, 0.25); };
    fs::create_directories(root_ / "caps");
    std::vector<double> values; // each part's equivalent C at its lowest frequency, worked out here
    for (const double c : {1.0e-12, 1.5e-12, 2.2e-12, 3.3e-12}) {
        WriteBytes(root_ / "caps" / ("C" + testing::Exact(c) + ".s2p"),
                   testing::PartFileText({2e9, 3e9}, capacitor(c), false));
        // Solves X = -1/(2 pi f C) for C. For the 1 pF part at 2 GHz, X is 5.03 - 79.58 = -74.55
        // ohm, which gives about 1.067 pF: the series inductance makes the part look larger than
        // its nominal value.
        values.push_back(-1 / (2 * std::numbers::pi * 2e9 * capacitor(c)(2e9).imag()));
    }
    // Ends at 2 GHz, below the band's 2.4 GHz. Its value is not added to the list, so a run that
    // used this part would fail the check on the printed C.
    WriteBytes(root_ / "caps" / "short.s2p", testing::PartFileText({1e9, 2e9}, capacitor(1.2e-12), false));
    WriteBytes(root_ / "model.ini", ModelText + "[ZemraParts]\r\nLibraryC1=caps\r\n");
    // Used for both runs below; only the contents of model.ini change between them.
    const std::vector<std::string> arguments{"--dut",   "antenna.s1p", "--band", "2.4G:2.5G", "--target", "10",
                                             "--model", "model.ini",   "--port", "2",         "--topology", "1"};
    const Result r = Run(arguments);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto rows = Rows(r.Out);
    ASSERT_EQ(rows.at(0).size(), 14u);
    EXPECT_EQ(rows[0][4], "C");
    const double c = Parsed(rows[0][5]);
    // A value of 0 is accepted too. Any other value must be one of the four parts that cover the
    // band, to within 1e-9 of its size.
    EXPECT_TRUE(c == 0 || std::any_of(values.begin(), values.end(), [c](double v) { return std::fabs(v - c) <= 1e-9 * v; }))
        << rows[0][5];
    EXPECT_NEAR(Parsed(rows[0][9]), c, 1e-9 * c); // the unsnapped pair keeps the part
    EXPECT_TRUE(r.Err.starts_with("zemra-match: topology 1: the library part \"")) << r.Err;
    EXPECT_TRUE(r.Err.ends_with("short.s2p\" does not cover the bands and is left out\n")) << r.Err;

    // A part file in a slot is held: one that stops below the band is refused, naming it.
    WriteBytes(root_ / "model.ini", ModelText + "[ZemraParts]\r\nPartL1=caps/short.s2p\r\nPartFixtureL1=0\r\n");
    const Result refused = Run(arguments);
    EXPECT_EQ(refused.Status, 2);
    EXPECT_EQ(refused.Out, "");
    // Searched for rather than compared whole, so the text before the file name is left open.
    // 2.4e+09 is the first antenna frequency in the band.
    EXPECT_NE(refused.Err.find("short.s2p\" covers 1e+09..2e+09 Hz, not 2.4e+09 Hz"), std::string::npos) << refused.Err;
}

// A series R-L-C load as a file in MHz, and the loads it holds, from its own numbers.
struct RlcFile {
    std::string Text = "# MHz S RI R 50\n";
    std::vector<double> Frequencies;
    std::vector<TComplex> Loads;

    // Takes ohm, henry and farad. The text is written in MHz, as its header line says, while
    // Frequencies holds Hz for the formulas. With 2300, 10 and 31 the points run from 2300 to 2600
    // MHz.
    RlcFile(double r, double l, double c, int firstMhz, int stepMhz, int points) {
        for (int i = 0; i < points; ++i) {
            const double mhz = firstMhz + stepMhz * i, w = 2 * std::numbers::pi * mhz * 1e6;
            const TComplex z{r, w * l - 1 / (w * c)};
            // The reference of 50 ohm must agree with "R 50" in the header line of the file.
            const TComplex g = (z - 50.0) / (z + 50.0);
            Text += std::to_string(firstMhz + stepMhz * i) + " " + testing::Exact(g.real()) + " " +
                    testing::Exact(g.imag()) + "\n";
            Frequencies.push_back(mhz * 1e6);
            Loads.push_back(g);
        }
    }
    // Straight between the two points around f.
    TComplex At(double f) const {
        // Finds the first point at or above f, starting at 1 so that k - 1 is valid. The search
        // has no end of its own, so f must not lie above the last point. For the 8 MHz grid from
        // 2290, f = 2400 MHz falls between 2394 and 2402, and t = 6 / 8 = 0.75.
        std::size_t k = 1;
        while (Frequencies[k] < f)
            ++k;
        const double t = (f - Frequencies[k - 1]) / (Frequencies[k] - Frequencies[k - 1]);
        return Loads[k - 1] + t * (Loads[k] - Loads[k - 1]);
    }
};

TEST_F(BandMatchCommand, SeveralDutStatesAreJudgedOnTheWorstAtEachFrequency) {
    // The antenna in free space (2300-2600 MHz by 10), in the hand (2290-2610 MHz by 8), and in a case
    // measured from 2450 MHz only.
    const RlcFile free(15, 2.5e-9, 2.2e-12, 2300, 10, 31), hand(22, 2.7e-9, 2.0e-12, 2290, 8, 41),
        inCase(18, 2.6e-9, 2.1e-12, 2450, 10, 16);
    WriteBytes(root_ / "free.s1p", free.Text);
    WriteBytes(root_ / "hand.s1p", hand.Text);
    WriteBytes(root_ / "case.s1p", inCase.Text);
    const std::vector<std::string> arguments{"--dut",     "free.s1p", "--dut", "hand.s1p", "--band",
                                             "2.4G:2.5G", "--target", "10",    "--mode",   "E12"};
    const Result r = Run(arguments);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto rows = Rows(r.Out);
    ASSERT_EQ(rows.size(), 9u);
    const std::vector<std::string>* best = nullptr;
    for (const auto& row : rows) {
        if (row.size() != 14)
            continue;
        SCOPED_TRACE(row.at(0));
        // The first file has 11 points in the band, 2400 to 2500 MHz by 10, and the second has 13,
        // 2402 to 2498 by 8. A count of 11 shows that the first file's frequencies are the ones
        // judged.
        EXPECT_EQ(row[13], "11") << "each frequency once";
        // The printed pair's return loss at each of the first file's frequencies in the band, on the
        // state it matches worst.
        const std::int32_t topology = std::stoi(row[0]);
        const auto slots = MatchedSlots(topology);
        // Indexed by slot code. The slots not set below stay 0, which makes the reference circuit
        // lossless like the run without a model.
        std::array<double, SlotCount> v{};
        v[static_cast<std::size_t>(CodeOf(slots[0]))] = Parsed(row[3]);
        v[static_cast<std::size_t>(CodeOf(slots[1]))] = Parsed(row[5]);
        double worst = 1e300, mean = 0;
        for (int k = 10; k <= 20; ++k) {
            const double f = free.Frequencies[static_cast<std::size_t>(k)];
            // The larger squared reflection is the smaller return loss: of 0.1 (10 dB) and 0.2 (7
            // dB), the 7 dB counts. The worse state is chosen anew at each frequency, and the mean
            // is taken over these figures too.
            const double g2 = std::max(
                testing::RefSquaredReflection(topology, v, f, free.Loads[static_cast<std::size_t>(k)]),
                testing::RefSquaredReflection(topology, v, f, hand.At(f)));
            worst = std::min(worst, -10 * std::log10(g2));
            mean += -10 * std::log10(g2) / 11;
        }
        // Leaves room for a figure rounded to two decimals, which is off by up to 0.005.
        EXPECT_NEAR(Parsed(row[6]), worst, 0.0051);
        EXPECT_NEAR(Parsed(row[10]), mean, 0.0051);
        if (best == nullptr || Parsed(row[6]) > Parsed((*best)[6]))
            best = &row;
    }
    ASSERT_NE(best, nullptr);

    // --write stores the best topology's pair on the worst state.
    std::vector<std::string> write = arguments;
    write.insert(write.end(), {"--write", "model.ini", "--port", "2"});
    // Positions 8 and 9 hold "--mode" and "E12"; the options added above went to the end and did
    // not move them. A change to the order of arguments must be followed here.
    write.erase(write.begin() + 8, write.begin() + 10); // port 2's own mode, E24
    const Result written = Run(write);
    ASSERT_EQ(written.Status, 0) << written.Err;
    const auto stored = Rows(written.Out);
    // The best row is looked up again in this run's own table, since its values are on another
    // scale than those of the first run.
    const std::vector<std::string>* top = nullptr;
    for (const auto& row : stored)
        if (row.size() == 14 && (top == nullptr || Parsed(row[6]) > Parsed((*top)[6])))
            top = &row;
    ASSERT_NE(top, nullptr);
    const PortModel port = LoadModelFile((root_ / "model.ini").string()).Models.Port(1);
    EXPECT_EQ(port.Circuit, std::stoi(top->at(0)));
    EXPECT_EQ(port.Base(MatchedSlots(port.Circuit)[0]), Parsed((*top)[3]));
    EXPECT_EQ(port.Base(MatchedSlots(port.Circuit)[1]), Parsed((*top)[5]));

    // A state that does not reach the first file's frequencies in the band is refused by name, and
    // the one-frequency finder takes one DUT.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"--dut", "free.s1p", "--dut", "case.s1p", "--band", "2.4G:2.5G", "--target", "10"},
         "--dut: \"case.s1p\" covers 2.45e+09 to 2.6e+09 Hz, not all of the first state's frequencies in the "
         "bands, 2.4e+09 to 2.5e+09 Hz"},
        {{"--dut", "free.s1p", "--dut", "hand.s1p", "--freq", "2.45G"},
         "--dut is given twice; only --band judges several DUT states"},
    };
    // Read again instead of using ModelText, because the write above has changed the file.
    const std::string model = ReadBytes(root_ / "model.ini");
    for (const auto& [line, message] : refused) {
        SCOPED_TRACE(::testing::PrintToString(line));
        std::vector<std::string> withWrite = line;
        // Each refused line also asks for a write, so a run that stored something before it
        // checked its input would show in the comparison of model.ini at the end.
        withWrite.insert(withWrite.end(), {"--write", "model.ini", "--port", "2", "--topology", "1"});
        const Result no = Run(withWrite);
        EXPECT_EQ(no.Status, 2);
        EXPECT_EQ(no.Out, "");
        EXPECT_EQ(no.Err, "zemra-match: " + message + "\n");
    }
    EXPECT_EQ(ReadBytes(root_ / "model.ini"), model);
}

// The antenna's loads in 2.4-2.5 GHz, from the formula the file was written from.
std::vector<std::pair<double, TComplex>> AntennaInBand() {
    std::vector<std::pair<double, TComplex>> loads;
    for (int i = 10; i <= 20; ++i) {
        const double f = 2300e6 + 10e6 * i, w = 2 * std::numbers::pi * f;
        // At 2.4 GHz the reactance is 37.70 - 30.14 = 7.56 ohm. Against 50 ohm, 15 + j7.56
        // reflects 0.299 of the power, a return loss of about 5.2 dB before any matching.
        const TComplex z{15, w * 2.5e-9 - 1 / (w * 2.2e-12)};
        loads.emplace_back(f, (z - 50.0) / (z + 50.0));
    }
    return loads;
}

TEST_F(BandMatchCommand, RankPowerRanksByDeliveredPowerAndPrintsIt) {
    // Port 1 keeps the reset losses, 50 ohm and 20 mS, in E24.
    WriteBytes(root_ / "lossy.ini", "[Zemra]\r\nSmooth0=2\r\n");
    // Ranking by power adds a fifteenth column, field 14, at the end, so the places of the other
    // fields stay as they are.
    const std::string header = Header + "\tworst_delivered_power_dB";
    // Losses are the arguments that choose the circuit's losses, and Typical says which reference
    // has to reproduce them: the typical parts, or the values stored for the port.
    struct Case {
        std::vector<std::string> Losses;
        bool Typical;
    };
    // The second case names a model with stored losses and still expects the typical ones alone,
    // so --losses typical has to replace the stored values, not add to them.
    for (const Case& c : {Case{{"--model", "lossy.ini", "--port", "1"}, false},
                          Case{{"--model", "lossy.ini", "--port", "1", "--losses", "typical"}, true},
                          Case{{"--mode", "E24", "--losses", "typical"}, true}}) {
        SCOPED_TRACE(::testing::PrintToString(c.Losses));
        std::vector<std::string> arguments{"--dut", "antenna.s1p", "--band", "2.4G:2.5G", "--target", "10", "--rank", "power"};
        arguments.insert(arguments.end(), c.Losses.begin(), c.Losses.end());
        const Result r = Run(arguments);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const auto rows = testing::Rows(r.Out, header);
        ASSERT_EQ(rows.size(), 9u);
        const std::vector<std::string>* best = nullptr;
        for (const auto& row : rows) {
            if (row.size() == 3)
                continue;
            ASSERT_EQ(row.size(), 15u);
            SCOPED_TRACE(row.at(0));
            // The printed pair's delivered power and return loss, worked out here.
            const std::int32_t topology = std::stoi(row[0]);
            const auto slots = MatchedSlots(topology);
            std::array<double, SlotCount> v{};
            if (!c.Typical) {
                // The port's values follow its scale: 50 ohm is 51 ohm in E24.
                for (const ElementSlot loss : {ElementSlot::R, ElementSlot::R1, ElementSlot::R2})
                    v[static_cast<std::size_t>(CodeOf(loss))] = 51;
                // 20 is already an E24 value, so 20 mS stays as it is.
                for (const ElementSlot loss : {ElementSlot::G, ElementSlot::G1, ElementSlot::G2})
                    v[static_cast<std::size_t>(CodeOf(loss))] = 0.02;
            }
            v[static_cast<std::size_t>(CodeOf(slots[0]))] = Parsed(row[3]);
            v[static_cast<std::size_t>(CodeOf(slots[1]))] = Parsed(row[5]);
            const testing::RefModels models = c.Typical ? testing::RefTypicalParts() : testing::RefModels{};
            double power = 1e300, rl = 1e300;
            for (const auto& [f, load] : AntennaInBand()) {
                // The delivered share is at most 1, so its dB figure is 0 or negative and the
                // larger one is better: a share of 0.5 is -3.01 dB. The minimum keeps the worst
                // frequency of the band.
                power = std::min(power, 10 * std::log10(testing::RefDeliveredShare(topology, v, f, load, models)));
                rl = std::min(rl, -10 * std::log10(testing::RefSquaredReflection(topology, v, f, load, models)));
            }
            EXPECT_NEAR(Parsed(row[14]), power, 0.0051);
            EXPECT_NEAR(Parsed(row[6]), rl, 0.0051);
            if (best == nullptr || Parsed(row[14]) > Parsed((*best)[14]))
                best = &row;
        }
        ASSERT_NE(best, nullptr);
        // The best by delivered power is no circuit that burns it, whatever the losses.
        EXPECT_EQ(r.Err.find("topology " + best->at(0) + " loses"), std::string::npos) << r.Err;
    }

    // --write stores the pair that delivers the most.
    const Result written = Run({"--dut", "antenna.s1p", "--band", "2.4G:2.5G", "--target", "10", "--rank", "power",
                                "--write", "lossy.ini", "--port", "1"});
    ASSERT_EQ(written.Status, 0) << written.Err;
    const auto rows = testing::Rows(written.Out, header);
    const std::vector<std::string>* top = nullptr;
    for (const auto& row : rows)
        if (row.size() == 15 && (top == nullptr || Parsed(row[14]) > Parsed((*top)[14])))
            top = &row;
    ASSERT_NE(top, nullptr);
    // The run above was given port 1, which is Port(0) here. Its best row is chosen by field 14,
    // the delivered power, not by the return loss in field 6.
    const PortModel port = LoadModelFile((root_ / "lossy.ini").string()).Models.Port(0);
    EXPECT_EQ(port.Circuit, std::stoi(top->at(0)));
    EXPECT_EQ(port.Base(MatchedSlots(port.Circuit)[0]), Parsed(top->at(3)));
    EXPECT_EQ(port.Base(MatchedSlots(port.Circuit)[1]), Parsed(top->at(5)));
}

TEST_F(BandMatchCommand, LosslessWithAModelIsTheRunWithoutOne) {
    // The stored losses of port 1 (50 ohm, 20 mS) are left out, and its part files are not read.
    WriteBytes(root_ / "lossy.ini", "[Zemra]\r\nSmooth0=2\r\n[ZemraParts]\r\nPartL0=missing.s2p\r\nPartFixtureL0=0\r\n");
    // Smooth0=2 puts port 1 of the model on E24, so the run without a model has to ask for E24
    // itself if the two tables are to be equal.
    const Result without = Run({"--dut", "antenna.s1p", "--band", "2.4G:2.5G", "--target", "10", "--mode", "E24"});
    const Result with = Run({"--dut", "antenna.s1p", "--band", "2.4G:2.5G", "--target", "10", "--model", "lossy.ini",
                             "--port", "1", "--losses", "lossless"});
    ASSERT_EQ(with.Status, 0) << with.Err;
    EXPECT_EQ(with.Out, without.Out);
    // The counterpart: without "--losses lossless" the same command needs the part file, which
    // does not exist, and is refused. This shows that the run above passed because it left the
    // file unread.
    EXPECT_EQ(Run({"--dut", "antenna.s1p", "--band", "2.4G:2.5G", "--target", "10", "--model", "lossy.ini", "--port", "1"})
                  .Status,
              2);
}

} // namespace
} // namespace zemra
