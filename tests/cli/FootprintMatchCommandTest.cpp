// zemra-match --footprint as a process: its table against a computation of the printed footprints
// worked out apart, its write, its bounded search and its refusals.

#include "DutFiles.h"
#include "PartFiles.h"
#include "RunProgram.h"
#include "TestFiles.h"
#include "model/Footprint.h"
#include "settings/ModelFile.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <gtest/gtest.h>
#include <numbers>

namespace zemra {
namespace {

namespace fs = std::filesystem;
using testing::Parsed;
using testing::ReadBytes;
using testing::WriteBytes;
using Z = std::complex<double>;

// What one run left behind: its exit status and both output streams as text. The status separates
// a run with nothing to offer (1) from a refusal (2).
struct Result {
    int Status;
    std::string Out;
    std::string Err;
};

// Keys count ports from 0, so Circuit1 and Smooth1 belong to the port that --port 2 names. The
// text ends with a line end, so a test can build the expected file by appending a key.
const std::string ModelText =
    "[Zemra]\r\ncbPort=1\r\nCircuit1=8\r\nSmooth1=2\r\nR1=0\r\nG1=0\r\nR11=0\r\nR21=0\r\nG11=0\r\nG21=0\r\n";

// Its nine columns are addressed by index below: 2 to 4 are the recomputed figures, 7 the
// frequency count and 8 the kind of search. Rows changes here must be followed there.
const std::string Header =
    "rank\tfootprint\tworst_return_loss_dB\tmean_return_loss_dB\tworst_delivered_power_dB\t"
    "yield_percent\tworst_corner_return_loss_dB\tfrequencies\tsearch";

// The antenna of AntennaFile at f.
Z AntennaLoad(double f) {
    // 15 ohm, 2.5 nH and 2.2 pF in series. At 2.45 GHz that is about 38.5 - 29.5, so 15+j9 ohm,
    // then turned into a reflection at 50 ohm.
    const double w = 2 * std::numbers::pi * f;
    const Z z{15, w * 2.5e-9 - 1 / (w * 2.2e-12)};
    return (z - 50.0) / (z + 50.0);
}

// What the test port sees of the antenna through ideal L and C pads (the printed footprint, read by
// the model's parser), chained from the test port: |reflection|^2 and the delivered share.
std::pair<double, double> Seen(const Footprint& pads, double f) {
    // The chain (ABCD) matrix starts as the identity, so an empty footprint shows the bare
    // antenna.
    const double w = 2 * std::numbers::pi * f;
    Z a = 1, b = 0, c = 0, d = 1;
    for (const FootprintPad& pad : pads) {
        // A series pad is the matrix [1 pb; 0 1] and a shunt pad [1 0; pc 1]. The one not set
        // stays 0, which lets a single product serve both.
        Z pb = 0, pc = 0;
        const bool inductor = pad.Element == PadElement::Inductor;
        // A pad of another kind leaves the chain unchanged, as a shunt pad left open or a series
        // pad bridged does.
        if (pad.Element != PadElement::Inductor && pad.Element != PadElement::Capacitor)
            continue;
        const Z x{0, w * pad.Value}; // jwL or jwC
        // b takes an impedance and c an admittance, so the inductor's jwL is inverted for a shunt
        // pad and the capacitor's jwC for a series pad.
        if (pad.Where == Position::Series)
            pb = inductor ? x : 1.0 / x;
        else
            pc = inductor ? 1.0 / x : x;
        // The pad is multiplied on the right because the pads run from the test port towards the
        // antenna. All four products need the old values, hence the temporaries before the
        // assignment.
        const Z na = a + b * pc, nb = a * pb + b, nc = c + d * pc, nd = c * pb + d;
        a = na, b = nb, c = nc, d = nd;
    }
    const Z gl = AntennaLoad(f);
    // Back from reflection to impedance. This divides by zero for a reflection of exactly 1, which
    // the antenna's 15 ohm rules out.
    const Z zl = 50.0 * (1.0 + gl) / (1.0 - gl);
    const Z zin = (a * zl + b) / (c * zl + d);
    // The source voltage behind 50 ohm per volt across the load. The load takes Re(1/zl) per
    // squared volt and the source can give |E|^2/200, hence the factor 200 below. Check with no
    // pads and a 50 ohm load: the sum is 2 and the share 200 * 0.02 / 4 = 1.
    const Z sum = a + b / zl + 50.0 * c + 50.0 * d / zl;
    return {std::norm((zin - 50.0) / (zin + 50.0)), 200.0 * (1.0 / zl).real() / std::norm(sum)};
}

// Each test gets a new object and with it a folder of its own, so a model file written by one test
// is not seen by another.
class FootprintMatchCommand : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(root_ / "antenna.s1p", testing::AntennaFile());
        WriteBytes(root_ / "model.ini", ModelText);
    }

    // Runs the tool with root_ as its working folder, so relative names in the arguments are found
    // there. Both outputs are read before their files are removed, and the next run starts without
    // them.
    Result Run(const std::vector<std::string>& arguments) const {
        const int status =
            testing::RunProgram(ZEMRA_MATCH, arguments, root_, root_ / "stdout", root_ / "stderr");
        Result result{status, testing::TextOf(ReadBytes(root_ / "stdout")),
                      testing::TextOf(ReadBytes(root_ / "stderr"))};
        fs::remove(root_ / "stdout");
        fs::remove(root_ / "stderr");
        return result;
    }

    // Must stay declared before root_, which is initialised from its path.
    testing::TempDir directory_;
    const fs::path root_ = directory_.Path;
};

TEST_F(FootprintMatchCommand, PrintsTheBestAssignmentsWithTheirFiguresAndWritesTheBest) {
    for (const std::string rank : {"rl", "power"}) {
        SCOPED_TRACE(rank);
        const Result r =
            Run({"--dut", "antenna.s1p", "--band", "2.4G:2.5G", "--footprint", "shunt ?; series ?; shunt ?",
                 "--mode", "E12", "--rank", rank, "--top", "3", "--target", "15", "--tolerance", "5"});
        ASSERT_EQ(r.Status, 0) << r.Err;
        const auto rows = testing::Rows(r.Out, Header);
        ASSERT_EQ(rows.size(), 3u);
        // Infinity lets the first row pass the order check at the end of the loop.
        double previous = INFINITY;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const auto& row = rows[k];
            SCOPED_TRACE(k);
            ASSERT_EQ(row.size(), 9u);
            EXPECT_EQ(row[0], std::to_string(k + 1));
            Footprint pads;
            ASSERT_EQ(ParseFootprint(row[1], pads), "");
            EXPECT_EQ(FreePadProblem(pads), "");
            // The file's 11 frequencies from 2.40 to 2.50 GHz.
            double worst = INFINITY, mean = 0, power = INFINITY;
            // Steps of 10 MHz, both band edges included. Seen gives a squared magnitude, so the
            // factor is 10 and not 20, and the mean is taken over the dB values rather than over
            // power.
            for (int i = 0; i <= 10; ++i) {
                const auto [g2, share] = Seen(pads, 2.4e9 + 1e7 * i);
                worst = std::min(worst, -10 * std::log10(g2));
                mean += -10 * std::log10(g2) / 11;
                power = std::min(power, 10 * std::log10(share));
            }
            // Rounding to two decimals moves a figure by up to 0.005; the rest of the tolerance
            // covers the arithmetic.
            EXPECT_NEAR(Parsed(row[2]), worst, 0.0051);
            EXPECT_NEAR(Parsed(row[3]), mean, 0.0051);
            EXPECT_NEAR(Parsed(row[4]), power, 0.0051);
            EXPECT_GE(Parsed(row[5]), 0.0);
            EXPECT_LE(Parsed(row[5]), 100.0);
            // The worst tolerance corner may not look better than the nominal values, apart from
            // rounding.
            EXPECT_LE(Parsed(row[6]), Parsed(row[2]) + 0.005);
            EXPECT_EQ(row[7], "11");
            EXPECT_EQ(row[8], "exact");
            // The figure ranked by is column 2 for rl and column 4 for power. It may not rise from
            // row to row, and the slack lets rows that tie after rounding pass.
            const double figure = Parsed(row[rank == "rl" ? 2 : 4]);
            EXPECT_LE(figure, previous + 0.005);
            previous = figure;
        }
    }

    // --write stores the best as port 2's footprint and circuit, and changes nothing else.
    const Result w =
        Run({"--dut", "antenna.s1p", "--band", "2.4G:2.5G", "--footprint", "shunt ?; series ?; shunt ?",
             "--mode", "E12", "--top", "1", "--write", "model.ini", "--port", "2"});
    ASSERT_EQ(w.Status, 0) << w.Err;
    const auto rows = testing::Rows(w.Out, Header);
    ASSERT_EQ(rows.size(), 1u);
    std::string expected = ModelText;
    // The 10 is the length of "Circuit1=8". The circuit key changes in place, while the footprint
    // key, absent before, comes after the last line.
    expected.replace(expected.find("Circuit1=8"), 10, "Circuit1=9");
    expected += "Footprint1=" + rows[0].at(1) + "\r\n";
    EXPECT_EQ(ReadBytes(root_ / "model.ini"), expected);
    const PortModel stored = LoadModelFile((root_ / "model.ini").string()).Models.Port(1);
    EXPECT_EQ(stored.Circuit, FootprintCircuit);
    // Parsing the printed text must give exactly the stored pads, so the table loses nothing of
    // the values written.
    Footprint best;
    ASSERT_EQ(ParseFootprint(rows[0].at(1), best), "");
    EXPECT_EQ(stored.Pads, best);
}

TEST_F(FootprintMatchCommand, AFixedPartFileIsFoundFromTheWorkingFolderAndStoredFromTheModelsFolder) {
    // 41 points from 2.2 to 2.6 GHz, so the part's data reaches past both edges of the band.
    std::vector<double> frequencies;
    for (int i = 0; i <= 40; ++i)
        frequencies.push_back(2.2e9 + 1e7 * i);
    fs::create_directories(root_ / "models" / "parts");
    WriteBytes(root_ / "models" / "parts" / "cap.s2p",
               testing::PartFileText(frequencies, testing::CapacitorPart(1e-12, 0.4e-9, 0.2), true));
    WriteBytes(root_ / "models" / "m.ini", ModelText);
    // The part is named from the working folder, but the model file lies one folder down in
    // models, so the same name would not lead to the part from there.
    const Result r = Run({"--dut", "antenna.s1p", "--band", "2.4G:2.5G", "--footprint",
                          "shunt part:models/parts/cap.s2p@shunt; series ?; shunt ?", "--mode", "E6", "--top",
                          "1", "--write", "models/m.ini", "--port", "1"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto rows = testing::Rows(r.Out, Header);
    ASSERT_EQ(rows.size(), 1u);
    // The printed text names the part where this run found it; the model file names it from its own
    // folder, which holds it, and reads it back as the same file.
    const fs::path part = fs::weakly_canonical(root_ / "models" / "parts" / "cap.s2p");
    Footprint printed;
    ASSERT_EQ(ParseFootprint(rows[0].at(1), printed), "");
    ASSERT_EQ(printed.size(), 3u);
    // A relative name would be resolved from the test process's own folder, not from root_, so the
    // comparison relies on the printed name leading to the part from there.
    EXPECT_EQ(fs::weakly_canonical(printed[0].File), part);
    const std::string text = ReadBytes(root_ / "models" / "m.ini");
    // Port 1 is key 0, and models/parts/cap.s2p has become parts/cap.s2p, with the platform's
    // separator.
    EXPECT_NE(text.find("Footprint0=shunt part:parts" + testing::PathSeparator + "cap.s2p@shunt; "),
              std::string::npos)
        << text;
    const PortModel stored = LoadModelFile((root_ / "models" / "m.ini").string()).Models.Port(0);
    EXPECT_EQ(stored.Circuit, FootprintCircuit);
    ASSERT_EQ(stored.Pads.size(), 3u);
    EXPECT_EQ(fs::weakly_canonical(stored.Pads[0].File), part);
}

TEST_F(FootprintMatchCommand, FourFreePadsSayWhetherTheSearchWasExactAndHowManyItJudged) {
    const std::vector<std::string> base{"--dut",     "antenna.s1p", "--band",
                                        "2.4G:2.5G", "--footprint", "shunt ?; series ?; shunt ?; series ?",
                                        "--top",     "2",           "--trials",
                                        "100"};
    struct Case {
        const char* Mode;
        const char* Search;
        const char* Grid;
    };
    // The grids are 51^4 = 6765201 and 99^4 = 96059601, a fourth power for four pads. Only the
    // second exceeds the 50 million evaluations that the bounded case is held to below.
    for (const Case& c : {Case{"E6", "exact", "6765201"}, Case{"E12", "bounded", "96059601"}}) {
        SCOPED_TRACE(c.Mode);
        std::vector<std::string> arguments = base;
        arguments.insert(arguments.end(), {"--mode", c.Mode});
        const Result r = Run(arguments);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const auto rows = testing::Rows(r.Out, Header);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].at(8), c.Search);
        const std::string lead = std::string("zemra-match: 4 free pads: ") + c.Search + ", ";
        // This check and the one for the grid must end the test on failure, since the count is cut
        // out from between the two texts.
        ASSERT_TRUE(r.Err.starts_with(lead)) << r.Err;
        const std::string of = std::string(" of ") + c.Grid + " assignments evaluated";
        ASSERT_NE(r.Err.find(of), std::string::npos) << r.Err;
        const double evaluated = Parsed(r.Err.substr(lead.size(), r.Err.find(of) - lead.size()));
        EXPECT_GT(evaluated, 0);
        // An exact search is only required to have evaluated something; its count is not compared
        // with the grid.
        if (std::string(c.Search) == "bounded") {
            EXPECT_LE(evaluated, 50e6);
        }
    }
}

TEST_F(FootprintMatchCommand, ALoadThatTakesNoPowerLeavesNothingToWrite) {
    // A lossless load returns all of the power through every passive footprint.
    WriteBytes(root_ / "open.s1p", "# GHz S MA\n1.0 1 30\n1.1 1 35\n1.2 1 40\n");
    const Result r = Run({"--dut", "open.s1p", "--band", "1G:1.2G", "--footprint", "shunt ?; series ?; shunt ?",
                          "--rank", "power", "--write", "model.ini", "--port", "2"});
    // The arguments are valid, so this is status 1 with the header still printed, unlike the
    // refusals, which give 2 and an empty table.
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, Header + "\n");
    EXPECT_EQ(r.Err, "zemra-match: no assignment of the free pads gives a finite figure over the bands; nothing "
                     "written\n");
    EXPECT_EQ(ReadBytes(root_ / "model.ini"), ModelText);
}

TEST_F(FootprintMatchCommand, RefusesWhatDoesNotGoTogetherAndWritesNothing) {
    const std::vector<std::string> band{"--dut", "antenna.s1p", "--band", "2.4G:2.5G"};
    struct Case {
        std::vector<std::string> Extra;
        std::string Error;
    };
    // Each error is only the start of the message. The last case also asks for a write, so a part
    // file that cannot be found must stop the run before the model is touched.
    const std::vector<Case> cases{
        {{"--footprint", "shunt ?; series Q 3n"}, "zemra-match: --footprint: pad 2: "},
        {{"--footprint", "shunt C 1p; series L 2n"},
         "zemra-match: --footprint: no pad is free for the search"},
        {{"--footprint", "?; ?; ?; ?; ?; ?"}, "zemra-match: --footprint: the footprint has 6 pads"},
        {{"--footprint", "shunt ?", "--topology", "3"},
         "zemra-match: --footprint and --topology do not go together"},
        {{"--footprint", "shunt ?", "--model", "model.ini", "--port", "1"},
         "zemra-match: --footprint and --model do not go together"},
        {{"--top", "3", "--target", "10"}, "zemra-match: --top needs --footprint"},
        {{"--footprint", "shunt ?", "--top", "0"}, "zemra-match: --top: \"0\" is not a number 1-100"},
        {{"--footprint", "shunt ?", "--losses", "some"}, "zemra-match: --losses: \"some\" is not stored"},
        {{"--footprint", "shunt ?; series part:missing.s2p@series", "--write", "model.ini", "--port", "2"},
         "zemra-match: --footprint: "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = band;
        arguments.insert(arguments.end(), c.Extra.begin(), c.Extra.end());
        SCOPED_TRACE(c.Extra.back());
        const Result r = Run(arguments);
        EXPECT_EQ(r.Status, 2);
        EXPECT_TRUE(r.Err.starts_with(c.Error)) << r.Err;
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(ReadBytes(root_ / "model.ini"), ModelText);
    }
    // Kept apart from the table because the arguments shared there already hold --band.
    const Result noBand = Run({"--dut", "antenna.s1p", "--freq", "2.4G", "--footprint", "shunt ?"});
    EXPECT_EQ(noBand.Status, 2);
    EXPECT_EQ(noBand.Err.rfind("zemra-match: --footprint needs --band", 0), 0u) << noBand.Err;
}

} // namespace
} // namespace zemra
