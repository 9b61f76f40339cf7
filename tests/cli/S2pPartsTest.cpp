// zemra-s2p with losses from Q and part files, against a reference computed apart.

#include "PartFiles.h"
#include "RunProgram.h"
#include "TestFiles.h"
#include "touchstone/TouchstoneReader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace zemra {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::RefElement;
using testing::WriteBytes;
using Z = std::complex<double>;

// The tests run the zemra-s2p program on a model file in a temporary folder and judge it by exit
// status, error text and written files. Inductor and Capacitor are used twice: SetUp tabulates
// them into part files for the program, and the first test interpolates them over the same points
// for its reference. The second test asks for what the parts cannot give and expects an empty
// output folder.
constexpr double Pi = 3.14159265358979323846;

// A 2.2 nH inductor with 0.4 ohm and 0.15 pF across it.
Z Inductor(double f) {
    // Parallel branches add as admittances, so the coil's series impedance is inverted, the
    // capacitance added and the sum inverted back.
    return 1.0 / (1.0 / Z{0.4, 2 * Pi * f * 2.2e-9} + Z{0, 2 * Pi * f * 0.15e-12});
}

// A 1.8 pF capacitor with 0.25 ohm and 0.5 nH in series.
Z Capacitor(double f) {
    return Z{0.25, 2 * Pi * f * 0.5e-9 - 1 / (2 * Pi * f * 1.8e-12)};
}

struct Result {
    int status;
    std::string out;
    std::string err;
};

// The ends matter: 50 MHz to 6 GHz encloses the first test's sweep, while the second test's sweep
// ends above it at 6.5 GHz.
const std::vector<double> PartPoints = {50e6, 400e6, 1e9, 1.8e9, 2.6e9, 4e9, 6e9};

class S2pParts : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_.Path / "parts");
        fs::create_directories(root_.Path / "out");
        // The last argument picks the fixture, false for series-thru and true for shunt-thru. It
        // must agree with PartFixture in the model files and with the flag given to Interpolated.
        WriteBytes(root_.Path / "parts" / "L2n2.s2p", testing::PartFileText(PartPoints, Inductor, false));
        WriteBytes(root_.Path / "parts" / "C1p8_shunt.s2p", testing::PartFileText(PartPoints, Capacitor, true));
    }

    Result Run(const std::vector<std::string>& arguments) const {
        // The captured streams go beside the out folder, not into it, because the failure test
        // requires that folder to stay empty.
        const int status =
            testing::RunProgram(ZEMRA_S2P, arguments, root_.Path, root_.Path / "stdout", root_.Path / "stderr");
        return {status, testing::TextOf(ReadBytes(root_.Path / "stdout")), testing::TextOf(ReadBytes(root_.Path / "stderr"))};
    }

    testing::TempDir root_;
};

TEST_F(S2pParts, QLawsAndPartFilesInSeriesAndShuntPositionsAgreeWithAReference) {
    // Port 1: Series L - Shunt C, the inductor a series-thru part file, C = 2.7 pF with Q 60 at 1 GHz
    // by skin effect. Port 2: Shunt L - Series C, L = 6.8 nH with Q 45 (constant), the capacitor a
    // shunt-thru part file. Port 3: Series L - Shunt L, L1 with Q 30 at 2 GHz (skin effect), L2 with R2.
    WriteBytes(root_.Path / "model.ini",
               "[Zemra]\r\nNamePrefix=Q_\r\n"
               "Circuit0=0\r\nL0=1E-9\r\nR0=5\r\nC0=2.7E-12\r\nG0=0.5\r\n"
               "Circuit1=2\r\nL1=6.8E-9\r\nR1=7\r\nC1=1E-12\r\nG1=0.01\r\n"
               "Circuit2=7\r\nL12=3.3E-9\r\nR12=9\r\nL22=10E-9\r\nR22=1.5\r\n"
               "[ZemraParts]\r\n"
               "PartL0=parts/L2n2.s2p\r\nPartFixtureL0=0\r\nQC0=60\r\nQFreqC0=1E9\r\nQLawC0=2\r\n"
               "QL1=45\r\nQFreqL1=1E9\r\nQLawL1=1\r\nPartC1=parts/C1p8_shunt.s2p\r\nPartFixtureC1=1\r\n"
               "QL12=30\r\nQFreqL12=2E9\r\nQLawL12=2\r\n");
    const Result r = Run({"model.ini", "--sweep", "100M", "5.5G", "41", "--ports", "1,2,3", "--out-dir", "out"});
    ASSERT_EQ(r.status, 0) << r.err;

    // Gives loss plus j times 2 pi f times value: an impedance R + jwL for an inductor, an
    // admittance G + jwC for a capacitor. The inner lambda captures by copy because it outlives
    // this call.
    const auto lossy = [](double value, std::function<double(double)> loss) {
        return [=](double f) { return Z{loss(f), 2 * Pi * f * value}; };
    };
    const auto inverse = [](std::function<Z(double)> z) { return [=](double f) { return 1.0 / z(f); }; };
    const auto inductor = testing::Interpolated(PartPoints, Inductor, false);
    const auto capacitor = testing::Interpolated(PartPoints, Capacitor, true);
    // True marks a series element given as impedance, false a shunt element given as admittance,
    // hence inverse for shunt inductors only. Q replaces the model's R or G: L1 of port 3 gets
    // 41.5 / 30 = 1.38 ohm at 2 GHz, not 9, and twice that at 8 GHz by the square root law.
    const std::vector<std::vector<RefElement>> circuits = {
        {{true, inductor},
         {false, lossy(2.7e-12, [](double f) { return 2 * Pi * 1e9 * 2.7e-12 / 60 * std::sqrt(f / 1e9); })}},
        {{false, inverse(lossy(6.8e-9, [](double f) { return 2 * Pi * f * 6.8e-9 / 45; }))}, {true, capacitor}},
        {{true, lossy(3.3e-9, [](double f) { return 2 * Pi * 2e9 * 3.3e-9 / 30 * std::sqrt(f / 2e9); })},
         {false, inverse(lossy(10e-9, [](double) { return 1.5; }))}},
    };
    for (int port = 1; port <= 3; ++port) {
        const DutData written = ReadTouchstoneFile((root_.Path / "out" / ("Q_Port" + std::to_string(port) + ".s2p")).string());
        ASSERT_EQ(written.Frequencies.size(), 41u);
        for (std::size_t k = 0; k < written.Frequencies.size(); ++k)
            testing::ExpectChainAt(written.S.S11[k], written.S.S21[k], written.S.S12[k], written.S.S22[k],
                                   written.Frequencies[k], circuits[static_cast<std::size_t>(port - 1)], 2e-8,
                                   "port " + std::to_string(port));
    }
}

TEST_F(S2pParts, APartFileThatDoesNotCoverTheSweepOrCannotBeReadWritesNoFile) {
    // PartC1 belongs to port 2, so its failure must also keep port 1 from being written.
    const struct {
        std::string parts;
        std::string message;
    } cases[] = {
        {"PartL0=parts/L2n2.s2p\r\nPartFixtureL0=0\r\n",
         "port 1: the part file \"" + (fs::path("parts") / "L2n2.s2p").make_preferred().string() + "\" covers 5e+07..6e+09 Hz, not 6.5e+09 Hz"},
        {"PartC1=parts/missing.s2p\r\nPartFixtureC1=1\r\n", "missing.s2p"},
    };
    for (const auto& c : cases) {
        WriteBytes(root_.Path / "model.ini", "[Zemra]\r\nCircuit0=0\r\nCircuit1=0\r\n[ZemraParts]\r\n" + c.parts);
        const Result r = Run({"model.ini", "--sweep", "1G", "6.5G", "3", "--out-dir", "out"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Holds after each case, so the next one also starts with an empty folder.
        EXPECT_TRUE(fs::is_empty(root_.Path / "out"));
    }
}

// A shunt-thru part with S21 = 0 is a short to ground: its admittance is infinite and port 2's numbers
// are not finite. Every port is computed before the first file is touched, so port 1 keeps its old
// file too.
TEST_F(S2pParts, APortWhoseNumbersAreNotFiniteLeavesEveryFileAsItWas) {
    WriteBytes(root_.Path / "parts" / "short.s2p",
               "# Hz S RI R 50\n1e6 -1 0 0 0 0 0 -1 0\n1e10 -1 0 0 0 0 0 -1 0\n");
    WriteBytes(root_.Path / "model.ini",
               "[Zemra]\r\nNamePrefix=Q_\r\nCircuit0=1\r\nCircuit1=1\r\n[ZemraParts]\r\n"
               "PartC1=parts/short.s2p\r\nPartFixtureC1=1\r\n");
    for (const int port : {1, 2})
        WriteBytes(root_.Path / "out" / ("Q_Port" + std::to_string(port) + ".s2p"), "old");
    const Result r = Run({"model.ini", "--sweep", "1M", "1G", "3", "--out-dir", "out"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "zemra-s2p: port 2: the circuit gives S-parameters that are not finite numbers at 1e+06 Hz\n");
    for (const int port : {1, 2})
        EXPECT_EQ(ReadBytes(root_.Path / "out" / ("Q_Port" + std::to_string(port) + ".s2p")), "old") << port;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root_.Path / "out"))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Q_Port1.s2p", "Q_Port2.s2p"}));
}

// A library whose 4.7 nH file has one bad line would give the circuit with the next part. Refused,
// naming each file it cannot take, unless --lenient, which leaves them out with a warning each.
TEST_F(S2pParts, ALibraryWithAnUnreadableMemberIsRefusedNamingEach) {
    fs::create_directories(root_.Path / "lib");
    const auto inductor = [](double henry) {
        return [henry](double f) { return Z{0.3, 2 * Pi * f * henry}; };
    };
    WriteBytes(root_.Path / "lib" / "L3n3.s2p", testing::PartFileText(PartPoints, inductor(3.3e-9), false));
    WriteBytes(root_.Path / "lib" / "L4n7.s2p",
               testing::PartFileText(PartPoints, inductor(4.7e-9), false) + "7e9 0.1 0 0.9 0 0.9 0 NaN 0\n");
    WriteBytes(root_.Path / "lib" / "L6n8.s2p", "# Hz S RI\n50e6 0.5 0.1\n400e6 0.4 0.2\n1e9 0.3 0.3\n");
    WriteBytes(root_.Path / "model.ini",
               "[Zemra]\r\nNamePrefix=Q_\r\nCircuit0=0\r\nL0=4.7E-9\r\n[ZemraParts]\r\n"
               "LibraryL0=lib\r\n");
    // Named as the model names them, relative to its folder.
    const std::string library = "\"lib\"";
    const std::string member = "\"lib" + testing::PathSeparator;

    const Result refused =
        Run({"model.ini", "--sweep", "100M", "2G", "3", "--ports", "1", "--out-dir", "out"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    const std::vector<std::string> lines = testing::Split(refused.err, '\n');
    ASSERT_EQ(lines.size(), 2u) << refused.err;
    EXPECT_TRUE(lines[0].starts_with("zemra-s2p: port 1: the part library " + library + " cannot take " +
                                     member + "L4n7.s2p\": line 10: "))
        << lines[0];
    EXPECT_TRUE(lines[1].starts_with("zemra-s2p: port 1: the part library " + library + " cannot take " +
                                     member + "L6n8.s2p\": line 2: "))
        << lines[1];
    EXPECT_TRUE(fs::is_empty(root_.Path / "out"));

    const Result lenient =
        Run({"model.ini", "--sweep", "100M", "2G", "3", "--ports", "1", "--out-dir", "out", "--lenient"});
    EXPECT_EQ(lenient.status, 0) << lenient.err;
    EXPECT_EQ(testing::Split(lenient.err, '\n').size(), 2u) << lenient.err;
    EXPECT_NE(lenient.err.find("zemra-s2p: warning: port 1: the part library " + library + " leaves out " +
                               member + "L4n7.s2p\": line 10: "),
              std::string::npos)
        << lenient.err;
    EXPECT_TRUE(fs::exists(root_.Path / "out" / "Q_Port1.s2p"));
}

} // namespace
} // namespace zemra
