// zemra-s2p with footprint ports (code 9), against a cascade worked out apart, and the footprints it
// refuses.

#include "FootprintReference.h"
#include "PartFiles.h"
#include "RunProgram.h"
#include "TestFiles.h"
#include "touchstone/TouchstoneReader.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace zemra {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::RefPad;
using testing::WriteBytes;
using Z = std::complex<double>;

constexpr double Pi = 3.14159265358979323846;

// These points bound what a part file can answer for: 50 MHz to 6 GHz. The first test sweeps 100
// MHz to 5.5 GHz and stays inside, while a refusal case below goes to 6.5 GHz to step over the
// end.
const std::vector<double> PartPoints = {50e6, 400e6, 1e9, 1.8e9, 2.6e9, 4e9, 6e9};

// Impedance of 2.2 nH with 0.4 ohm in series, both bridged by 0.15 pF: the two branch admittances
// are added and the sum inverted.
Z Coil(double f) {
    return 1.0 / (1.0 / Z{0.4, 2 * Pi * f * 2.2e-9} + Z{0, 2 * Pi * f * 0.15e-12});
}
// Gives the impedance as a function of frequency, 0.2 ohm in series with the capacitance: 1 pF at
// 1 GHz is about 0.2 - j159 ohm. The value is captured by copy because the returned function
// outlives this call.
std::function<Z(double)> Capacitor(double farad) {
    return [farad](double f) { return Z{0.2, -1 / (2 * Pi * f * farad)}; };
}

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Each test gets its own folder tree with one series-thru coil file and a two-member capacitor
// library measured shunt-thru. The space in "my parts" and in "L 2n2.s2p" makes the footprint's
// quoted part names necessary. The "out" folder is made here, empty, so that a refused run can be
// checked by its still being empty.
class S2pFootprint : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_.Path / "my parts");
        fs::create_directories(root_.Path / "caps");
        fs::create_directories(root_.Path / "out");
        WriteBytes(root_.Path / "my parts" / "L 2n2.s2p", testing::PartFileText(PartPoints, Coil, false));
        WriteBytes(root_.Path / "caps" / "C1p0.s2p",
                   testing::PartFileText(PartPoints, Capacitor(1e-12), true));
        WriteBytes(root_.Path / "caps" / "C2p2.s2p",
                   testing::PartFileText(PartPoints, Capacitor(2.2e-12), true));
    }

    // Runs the tool to its end and then reads back what it printed. The two capture files lie in
    // the root folder, not in "out", so they don't disturb the checks that "out" is empty. Each
    // run replaces them, so a test may call this repeatedly.
    Result Run(const std::vector<std::string>& arguments) const {
        const int status = testing::RunProgram(ZEMRA_S2P, arguments, root_.Path, root_.Path / "stdout",
                                               root_.Path / "stderr");
        return {status, testing::TextOf(ReadBytes(root_.Path / "stdout")),
                testing::TextOf(ReadBytes(root_.Path / "stderr"))};
    }

    testing::TempDir root_;
};

TEST_F(S2pFootprint, EveryElementKindAgreesWithACascadeWorkedOutApart) {
    // Port 3 uses circuit 0 but also carries a footprint with a free pad, which would refuse the
    // run if the circuit were code 9. The library pad asks for 1.8 pF, which no member has: 2.2 pF
    // is 0.4 away and 1.0 pF is 0.8 away, so the reference below takes the 2.2 pF part.
    WriteBytes(root_.Path / "model.ini",
               "[Zemra]\r\nNamePrefix=F_\r\nCircuit0=9\r\nCircuit1=9\r\nCircuit2=0\r\n"
               "Footprint0=shunt C 1.5p Q=80@2.4G; series part:\"my parts/L 2n2.s2p\"@series; "
               "shunt library:caps@shunt C 1.8p; series line Z0=60 len=15m eeff=3.4 loss=3@2.4G; "
               "series L 3.3n Q=40@2.4G,skin\r\n"
               "Footprint1=series R 20; series thru; shunt C 1p G=1m; shunt L 0\r\n"
               "Footprint2=series ?\r\n");
    const Result r =
        Run({"model.ini", "--sweep", "100M", "5.5G", "41", "--ports", "1,2,3", "--out-dir", "out"});
    ASSERT_EQ(r.status, 0) << r.err;

    const auto w = [](double f) { return 2 * Pi * f; };
    // One list per port, in the pad order of the model file. Series entries give an impedance and
    // shunt entries an admittance, which is why the shunt library part is inverted. A line has no
    // function, only its numbers: impedance, length, eeff, loss and the frequency of that loss.
    const std::vector<std::vector<RefPad>> ports = {
        {{RefPad::Shunt,
          [&](double f) {
              // With no law named, Q stays 80 at every frequency, so the conductance wC/80 grows
              // with f. At 2.4 GHz wC is about 22.6 mS and the conductance about 0.28 mS.
              return Z{w(f) * 1.5e-12 / 80, w(f) * 1.5e-12};
          }},
         {RefPad::Series, testing::Interpolated(PartPoints, Coil, false)},
         {RefPad::Shunt, [part = testing::Interpolated(PartPoints, Capacitor(2.2e-12), true)](
                             double f) { return 1.0 / part(f); }},
         {RefPad::Line, {}, 60, 15e-3, 3.4, 3, 2.4e9},
         {RefPad::Series,
          [&](double f) {
              // With "skin", Q = 40 holds at 2.4 GHz only: the reactance there is about 49.8 ohm,
              // so the resistance is about 1.24 ohm and follows the square root of f. At 600 MHz
              // it is half that, about 0.62 ohm.
              return Z{w(2.4e9) * 3.3e-9 / 40 * std::sqrt(f / 2.4e9), w(f) * 3.3e-9};
          }}},
        {{RefPad::Series,
          [](double) {
              return Z{20, 0};
          }},
         {RefPad::Series,
          [](double) {
              // The thru pad is a plain connection. A nano-ohm stands for it here, and its effect
              // on the S-parameters is far below the 2e-8 tolerance.
              return Z{1e-9, 0};
          }},
         {RefPad::Shunt,
          [&](double f) {
              // G=1m is a fixed 1 mS beside the 1 pF, the same at every frequency. The "shunt L 0"
              // pad after it has no entry in this list: a zero shunt inductor counts as absent,
              // not as a short to ground.
              return Z{1e-3, w(f) * 1e-12};
          }}},
    };
    for (int port = 1; port <= 2; ++port) {
        const DutData written =
            ReadTouchstoneFile((root_.Path / "out" / ("F_Port" + std::to_string(port) + ".s2p")).string());
        // Stops the test on a wrong point count, since the loop below would otherwise compare too
        // few points or none and still pass.
        ASSERT_EQ(written.Frequencies.size(), 41u);
        for (std::size_t k = 0; k < written.Frequencies.size(); ++k)
            testing::ExpectReference(
                written.S.S11[k], written.S.S21[k], written.S.S12[k], written.S.S22[k],
                testing::ReferenceS(ports[static_cast<std::size_t>(port - 1)], written.Frequencies[k]), 2e-8,
                "port " + std::to_string(port) + " at " + std::to_string(k));
    }
    // A footprint kept beside another circuit plays no part.
    EXPECT_TRUE(fs::exists(root_.Path / "out" / "F_Port3.s2p"));
}

// What cannot give the circuit in the file refuses the run, and no file is written.
TEST_F(S2pFootprint, RefusesFootprintsThatCannotBeComputedAndWritesNothing) {
    const std::string file = "zemra-s2p: the model file \"." + testing::PathSeparator + "model.ini\": ";
    // Each err is the complete error output, so an additional or missing message fails the case
    // too. The first case expects both bad footprints to be named in one run, although Footprint1
    // belongs to a port not set to code 9. With --lenient a footprint that can't be parsed becomes
    // a warning, but the port then has none and code 9 still refuses it; a free pad is refused
    // either way.
    const struct {
        std::string keys;
        std::vector<std::string> extra;
        std::string err;
    } cases[] = {
        {"Circuit0=9\r\nFootprint0=series L 1n; shunt thru\r\nFootprint1=shunt C 1x",
         {},
         file +
             "Footprint0=\"series L 1n; shunt thru\" is not a footprint: pad 2: thru is a series element, "
             "not a "
             "shunt one\n" +
             file +
             "Footprint1=\"shunt C 1x\" is not a footprint: pad 1: the value \"1x\" is not a number that may "
             "end in a "
             "multiplier letter (3.3n, 1.5p, 2k)\n"},
        {"Circuit0=9\r\nFootprint0=series L 1n; shunt ?",
         {},
         "zemra-s2p: port 1: pad 2 (shunt ?) is free for the search: its element must be chosen first\n"},
        {"Circuit1=9",
         {},
         "zemra-s2p: port 2: the circuit is the footprint (code 9), but the port has none (Footprint1)\n"},
        {"Circuit0=9\r\nFootprint0=series L 1n; shunt ?C",
         {"--lenient"},
         "zemra-s2p: port 1: pad 2 (shunt ?C) is free for the search: its element must be chosen first\n"},
        {"Circuit0=9\r\nFootprint0=series L 1n; shunt C 1x",
         {"--lenient"},
         "zemra-s2p: warning: Footprint0=series L 1n; shunt C 1x is not a footprint: pad 2: the value \"1x\" "
         "is not a "
         "number that may end in a multiplier letter (3.3n, 1.5p, 2k); the port has no footprint\n"
         "zemra-s2p: port 1: the circuit is the footprint (code 9), but the port has none (Footprint0)\n"},
        {"Circuit0=9\r\nFootprint0=series part:\"my parts/L 2n2.s2p\"@series",
         {"--sweep", "1G", "6.5G", "3"},
         "zemra-s2p: port 1: pad 1: the part file \"my parts" + testing::PathSeparator +
             "L 2n2.s2p\" covers 5e+07..6e+09 Hz, not 6.5e+09 Hz\n"},
        // 1000 dB per metre over 1 km: the line's cosh overflows.
        {"Circuit0=9\r\nFootprint0=series line Z0=50 len=1k eeff=1 loss=1k@1G",
         {},
         "zemra-s2p: port 1: the circuit gives S-parameters that are not finite numbers at 1e+08 Hz\n"},
    };
    for (const auto& c : cases) {
        WriteBytes(root_.Path / "model.ini", "[Zemra]\r\nNamePrefix=F_\r\n" + c.keys + "\r\n");
        std::vector<std::string> arguments = {"model.ini", "--out-dir", "out"};
        // The default sweep is added only where the case brings none, because an option given
        // twice is itself refused and would hide the message under test.
        if (std::find(c.extra.begin(), c.extra.end(), "--sweep") == c.extra.end())
            arguments.insert(arguments.end(), {"--sweep", "100M", "2G", "3"});
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const Result r = Run(arguments);
        EXPECT_EQ(r.status, 2) << c.keys;
        EXPECT_EQ(r.err, c.err) << c.keys;
        // The folder is not emptied between cases, so a file left by one case fails the later ones
        // as well.
        EXPECT_TRUE(fs::is_empty(root_.Path / "out")) << c.keys;
    }
}

// A footprint's library is read as a slot's: a file it cannot take refuses the run, naming it.
TEST_F(S2pFootprint, ALibraryPadWithAnUnreadableMemberIsRefused) {
    // The row holds a single number pair, while a two-port row needs four after the frequency.
    WriteBytes(root_.Path / "caps" / "C4p7.s2p", "# Hz S RI\n50e6 0.5 0.1\n");
    // The wanted 1 pF is exactly the good C1p0.s2p, so the bad 4.7 pF file would not be the part
    // picked. The run must be refused all the same.
    WriteBytes(root_.Path / "model.ini",
               "[Zemra]\r\nCircuit0=9\r\nFootprint0=shunt library:caps@shunt C 1p\r\n");
    const Result r = Run({"model.ini", "--sweep", "100M", "2G", "3", "--ports", "1", "--out-dir", "out"});
    EXPECT_EQ(r.status, 2);
    // Only the start is compared; the reader's own reason follows it.
    EXPECT_TRUE(r.err.starts_with("zemra-s2p: port 1: the part library \"caps\" cannot take \"caps" +
                                  testing::PathSeparator + "C4p7.s2p\": "))
        << r.err;
    EXPECT_TRUE(fs::is_empty(root_.Path / "out"));
}

} // namespace
} // namespace zemra
