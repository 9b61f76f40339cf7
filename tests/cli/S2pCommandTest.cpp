// Runs the built zemra-s2p as a process and checks its files, its output and its exit status.

#include "RunProgram.h"
#include "TestFiles.h"
#include "fileio/PrefixLock.h"
#include "model/ElementScales.h"
#include "model/SParameters.h"
#include "settings/ModelFile.h"
#include "touchstone/Touchstone.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <system_error>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zemra {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::WriteBytes;

// Port 1: Series C - Shunt C in E12 with moved sliders; port 2: Shunt L - Series L; port 3: Shunt L -
// Series C in E6; port 4 keeps the defaults.
const std::string ModelText = "[Zemra]\r\n"
                              "cbPort=1\r\n"
                              "NamePrefix=Bench_\r\n"
                              "Circuit0=5\r\nSmooth0=1\r\nC10=2.2E-12\r\nG10=0.001\r\nTrackC10=3\r\n"
                              "C20=1.5E-12\r\nG20=0.0002\r\nTrackC20=-4\r\n"
                              "Circuit1=8\r\nL11=3.9E-9\r\nR11=0.5\r\nL21=12E-9\r\nR21=1.5\r\n"
                              "Circuit2=2\r\nSmooth2=0\r\nL2=5.6E-9\r\nR2=0.2\r\nC2=3.3E-12\r\nG2=0\r\n";

struct Result {
    int status;
    std::string out;
    std::string err;
};

// The messages and printed paths compared below hold the platform's separator, so the expected
// strings are joined with it.
const std::string& Separator = testing::PathSeparator;
using testing::TextOf;

// Each test gets a temporary folder of its own. Captured output, models and the comparison file
// stay in root_, while out_ holds what the command writes, so a listing of out_ can be compared as
// a whole.
class S2pCommand : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(out_);
        WriteBytes(root_ / "model.ini", ModelText);
    }

    // Runs the command in `workingDirectory` (the test's root by default).
    Result Run(const std::vector<std::string>& arguments, const fs::path& workingDirectory = {}) const {
        // An empty working directory stands for root_. The two capture files go to root_ even when
        // the command runs in out_, where they would be counted as its output.
        const int status =
            testing::RunProgram(ZEMRA_S2P, arguments, workingDirectory.empty() ? root_ : workingDirectory,
                                root_ / "stdout", root_ / "stderr");
        Result result{status, TextOf(ReadBytes(root_ / "stdout")), TextOf(ReadBytes(root_ / "stderr"))};
        // Removed once read, so that a later run in the same test cannot be judged by the output
        // of this one.
        fs::remove(root_ / "stdout");
        fs::remove(root_ / "stderr");
        return result;
    }

    // The file Apply writes for a port of the model at these frequencies, with the date line of `actual`.
    std::string Expected(int port, const std::vector<double>& frequencies, const std::string& actual) const {
        // The values come from the model.ini in root_, whatever model the command was given, so a
        // test that uses another file has to give it the same content.
        const LoadedState model = LoadModelFile((root_ / "model.ini").string());
        // Ports are numbered from 1 on the command line and in file names, but from 0 in the
        // model.
        const PortModel m = model.Models.Port(port - 1);
        PortSParameters s;
        ComputePortSParameters(m.Circuit, EffectiveValues(m), frequencies, s);
        // The date is taken from the file under test, as the clock may have moved on since. "!
        // Date: " is 8 characters long, so the date starts at index 8 and runs to the first CRLF.
        // The text must have at least 8 characters, or substr throws.
        const std::string date = actual.substr(8, actual.find("\r\n") - 8);
        // Written to root_ and not to out_, so that it does not appear among the command's files.
        const fs::path expected = root_ / "expected.s2p";
        EXPECT_TRUE(WriteTouchstoneFile(expected.string(), frequencies, s, date));
        return ReadBytes(expected);
    }

    // The listing includes hidden names, so a temporary file left behind makes a comparison or a
    // count fail. The map sorts by name, which makes the result independent of the order in which
    // the system lists the folder.
    std::map<std::string, std::string> OutputFiles() const {
        std::map<std::string, std::string> files;
        // Whatever is not a regular file is entered as "<dir>" without being read. That covers the
        // FIFO one test puts here, where a read would wait for a writer.
        for (const auto& entry : fs::directory_iterator(out_))
            files[entry.path().filename().string()] =
                entry.is_regular_file() ? ReadBytes(entry.path()) : "<dir>";
        return files;
    }

    // Members are initialized in the order of their declaration, and root_ and out_ are built from
    // this one, so it has to stay first.
    testing::TempDir directory_;
    const fs::path root_ = directory_.Path;
    const fs::path out_ = root_ / "out";
};

// Names no single code page holds (Polish and Cyrillic together) reach the file calls whole.
TEST_F(S2pCommand, ReadsAndWritesFilesWhoseNamesTheCodePageCannotHold) {
    // The literal is split before the "d" because a hex escape takes in as many hex digits as
    // follow, and "d" is one.
    const std::string lodz = "\xC5\x81\xC3\xB3"
                             "d\xC5\xBA";                                  // "Łódź"
    const std::string folder = "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0"; // "Папка"
    // A path made from a u8 literal is converted from UTF-8 whatever the code page is, so the test
    // creates the right names on its own and the command has to find them from the UTF-8
    // arguments.
    const fs::path model = root_ / fs::path(u8"\u0141\u00F3d\u017A.ini");
    const fs::path out = root_ / fs::path(u8"\u041F\u0430\u043F\u043A\u0430");
    fs::copy_file(root_ / "model.ini", model);
    fs::create_directory(out);
    // The model is named without its extension, so the command has to add .ini to a non-ASCII name
    // as well.
    const Result r = Run({lodz, "--sweep", "1M", "3G", "3", "--out-dir", folder, "--ports", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string written = ReadBytes(out / "Bench_Port1.s2p");
    EXPECT_EQ(written, Expected(1, {1e6, 1.5005e9, 3e9}, written));
}

TEST_F(S2pCommand, SweepWritesTheDefaultPortsAsApplyDoes) {
    // No --ports is given, and ports 1 and 2 are what the command then writes.
    const Result r = Run({"model.ini", "--sweep", "1M", "3G", "3", "--out-dir", out_.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const fs::path port1 = out_ / "Bench_Port1.s2p", port2 = out_ / "Bench_Port2.s2p";
    EXPECT_EQ(r.out, port1.string() + "\n" + port2.string() + "\n");
    // Three points from 1 MHz to 3 GHz put the middle one at (1e6 + 3e9) / 2 = 1.5005e9.
    const std::vector<double> frequencies = {1e6, 1.5005e9, 3e9};
    for (const auto& [port, path] : {std::pair{1, port1}, {2, port2}}) {
        const std::string text = ReadBytes(path);
        // Checked with ASSERT first, because Expected cuts the date out of this text by position.
        ASSERT_EQ(text.rfind("! Date: ", 0), 0u) << port;
        EXPECT_EQ(text, Expected(port, frequencies, text)) << port;
    }
    // Pins the number format itself. The comparison above uses the program's own writer and would
    // follow a change in it without failing.
    EXPECT_NE(ReadBytes(port1).find("\r\n1.50050000E+09\t"), std::string::npos);
    EXPECT_EQ(OutputFiles().size(), 2u);
}

TEST_F(S2pCommand, FrequencyFileAndPortList) {
    // Leading and trailing blanks, both kinds of line ending, empty and blank lines, suffixes
    // beside plain numbers, and a last line without a line break: four frequencies remain.
    WriteBytes(root_ / "f.txt", "  100k\r\n\r\n1e6\n\t\n7000000 \n2.5G");
    // Options stand before the model, which is named without .ini, and the output folder is
    // relative.
    const Result r = Run({"--ports", "3,1", "--freqs", "f.txt", "model", "--out-dir", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The paths are printed in the order of --ports, 3 before 1, and as relative as the folder was
    // given.
    EXPECT_EQ(r.out, "out" + Separator + "Bench_Port3.s2p\nout" + Separator + "Bench_Port1.s2p\n");
    const std::vector<double> frequencies = {1e5, 1e6, 7e6, 2.5e9};
    for (int port : {3, 1}) {
        const std::string text = ReadBytes(out_ / ("Bench_Port" + std::to_string(port) + ".s2p"));
        EXPECT_EQ(text, Expected(port, frequencies, text)) << port;
    }
    EXPECT_EQ(OutputFiles().size(), 2u);
}

TEST_F(S2pCommand, SinglePointIntoTheCurrentDirectoryReplacingOldFiles) {
    // The command runs inside out_ here and looks up the model there. The text is the same as in
    // root_, which Expected reads.
    WriteBytes(root_ / "out" / "model.ini", ModelText);
    WriteBytes(out_ / "Bench_Port4.s2p", "old text\r\n");
    // Without --out-dir the file goes to the current directory and is printed as a bare name. With
    // a single point START is the frequency, so the 6 GHz STOP does not appear in the file.
    const Result r = Run({"model.ini", "--sweep", "50M", "6G", "1", "--ports", "4"}, out_);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Bench_Port4.s2p\n");
    const std::string text = ReadBytes(out_ / "Bench_Port4.s2p");
    EXPECT_EQ(text, Expected(4, {50e6}, text));
}

TEST_F(S2pCommand, HelpPrintsTheUsage) {
    // The second list shows that --help is honoured even where --sweep is still waiting for its
    // three values.
    for (const auto& arguments : {std::vector<std::string>{"--help"}, {"model.ini", "--sweep", "--help"}}) {
        const Result r = Run(arguments);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("Usage: zemra-s2p MODEL (--sweep START STOP POINTS | --freqs FILE)", 0), 0u);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(S2pCommand, BadInputWritesNothing) {
    WriteBytes(root_ / "bad.txt", "1e6\n2 GHz\n");
    WriteBytes(root_ / "blank.txt", "\r\n \n");
    // A file where a case expects a folder, for --out-dir.
    WriteBytes(root_ / "plain", "");
    WriteBytes(root_ / "outside.ini", "[Zemra]\r\nNamePrefix=../Bench_\r\n");
    fs::create_directory(root_ / "folder.ini");
    // The length is given because a string made from the literal alone would end at the embedded
    // zero.
    WriteBytes(root_ / "zero.ini", std::string("[Zemra]\r\nNamePrefix=A\0B_\r\n", 27));
    WriteBytes(root_ / "control.ini", "[Zemra]\r\nNamePrefix=a\x1b[2J\r\n");
    WriteBytes(root_ / "big.ini", ModelText);
    fs::resize_file(root_ / "big.ini", 2'000'000'000); // sparse: refused before a byte is read
    WriteBytes(root_ / "big.txt", "1e6\n");
    // One MiB above the limit for frequency files. The small text before it would be accepted by
    // itself.
    fs::resize_file(root_ / "big.txt", 17 * 1024 * 1024);
    WriteBytes(root_ / "down.txt", "1k\n2M\n1M\n");
    // 1k and 1000 are the same frequency in two spellings, so the order is judged by value and not
    // by text.
    WriteBytes(root_ / "same.txt", "1k\n1000\n");
    WriteBytes(root_ / "three.txt", "1k\n2k\n3k\n");
    WriteBytes(root_ / "zero.txt", "0\n1k\n");
    // It has a line that looks like a model key, so the file is told apart by its missing section
    // and not by its keys.
    WriteBytes(root_ / "README.md", "# Notes\r\nL0=5\r\n");
    // Keys count ports from 0, so Circuit1 belongs to port 2, as the message says.
    WriteBytes(root_ / "circuit.ini", "[Zemra]\r\nNamePrefix=Bench_\r\nCircuit1=99\r\n");
    const std::string old = "old text\r\n";
    // An old result stands in the folder during each case, so a refusal that came after the first
    // write would show as changed content.
    WriteBytes(out_ / "Bench_Port1.s2p", old);
    const std::string dir = out_.string();
    struct Case {
        std::vector<std::string> arguments;
        // A part of the message, looked up anywhere in standard error.
        std::string message;
    };
    // Several cases sit right at a limit: 100004 points against 100003, and --max-points 10000001
    // against 10000000. 1e400 is too large for a double and is refused as text, while 1.7e308
    // still fits and is refused at the third point of the sweep.
    std::vector<Case> cases = {
        {{}, "no MODEL file given"},
        {{"model.ini"}, "give the frequencies with --sweep or --freqs"},
        {{"model.ini", "--bogus", "--out-dir", dir}, "unknown option \"--bogus\""},
        {{"model.ini", "other.ini", "--sweep", "1", "2", "3"}, "unexpected argument \"other.ini\""},
        {{"model.ini", "--sweep", "1G", "2G"}, "--sweep needs START STOP POINTS"},
        {{"model.ini", "--sweep", "1X", "2G", "3", "--out-dir", dir},
         "--sweep START is not a frequency: \"1X\""},
        {{"model.ini", "--sweep", "-1", "2G", "3", "--out-dir", dir}, "--sweep START is not a frequency"},
        {{"model.ini", "--sweep", "inf", "2G", "3", "--out-dir", dir}, "--sweep START is not a frequency"},
        {{"model.ini", "--sweep", "0x10", "2G", "3", "--out-dir", dir}, "--sweep START is not a frequency"},
        {{"model.ini", "--sweep", "1G", "1e400", "3", "--out-dir", dir}, "--sweep STOP is not a frequency"},
        {{"model.ini", "--sweep", "1G", "", "3", "--out-dir", dir}, "--sweep STOP is not a frequency"},
        {{"model.ini", "--sweep", "2G", "1G", "3", "--out-dir", dir}, "--sweep START is above STOP"},
        {{"model.ini", "--sweep", "1G", "2G", "0", "--out-dir", dir}, "--sweep POINTS is not a whole number"},
        {{"model.ini", "--sweep", "1G", "2G", "2.5", "--out-dir", dir},
         "--sweep POINTS is not a whole number"},
        {{"model.ini", "--sweep", "1G", "2G", "3", "--freqs", "bad.txt"}, "give either --sweep or --freqs"},
        {{"model.ini", "--sweep", "1", "2", "3", "--sweep", "1", "2", "3"}, "--sweep is given twice"},
        {{"model.ini", "--sweep", "1", "2", "3", "--ports", "1,5", "--out-dir", dir},
         "\"5\" is not a port number"},
        {{"model.ini", "--sweep", "1", "2", "3", "--ports", "0", "--out-dir", dir},
         "\"0\" is not a port number"},
        {{"model.ini", "--sweep", "1", "2", "3", "--ports", "1,,2", "--out-dir", dir},
         "\"\" is not a port number"},
        {{"model.ini", "--sweep", "1", "2", "3", "--ports", "2,1,2", "--out-dir", dir},
         "port 2 is given twice"},
        {{"missing.ini", "--sweep", "1", "2", "3", "--out-dir", dir},
         "the model file \"." + Separator + "missing.ini\" does not exist"},
        {{"folder", "--sweep", "1", "2", "3", "--out-dir", dir},
         "the model file \"." + Separator + "folder.ini\" is not a regular file"},
        {{"outside.ini", "--sweep", "1", "2", "3", "--out-dir", dir}, "NamePrefix \"../Bench_\" is refused"},
        {{"zero.ini", "--sweep", "1", "2", "3", "--out-dir", dir}, "NamePrefix \"A\\x00B_\" is refused"},
        {{"control.ini", "--sweep", "1", "2", "3", "--out-dir", dir}, "NamePrefix \"a\\x1b[2J\" is refused"},
        {{"model.ini", "--sweep", "1", "2", "3", "--out-dir", "out\nx"},
         "output directory \"out\\nx\" is refused: it must not contain a control character"},
        {{"big.ini", "--sweep", "1", "2", "3", "--out-dir", dir}, "larger than the limit of 1 MiB"},
        {{"model.ini", "--freqs", "big.txt", "--out-dir", dir}, "larger than the limit of 16 MiB"},
        {{"model.ini", "--sweep", "1", "1.7e308", "3", "--out-dir", dir},
         "frequency 3 is not a finite number"},
        // 0 Hz is no frequency, as for zemra-match.
        {{"model.ini", "--sweep", "0", "1G", "3", "--out-dir", dir},
         "--sweep START is not a frequency: \"0\""},
        {{"model.ini", "--sweep", "-0k", "1G", "3", "--out-dir", dir}, "--sweep START is not a frequency"},
        {{"model.ini", "--freqs", "zero.txt", "--out-dir", dir},
         "\"zero.txt\" line 1: not a frequency: \"0\""},
        {{"model.ini", "--sweep", "1G", "1G", "2", "--out-dir", dir},
         "frequency 2 is not above the one before it"},
        {{"model.ini", "--sweep", "1", "2", "100004", "--out-dir", dir},
         "POINTS is 100004, more than the limit of 100003 (--max-points raises it)"},
        {{"model.ini", "--sweep", "1", "2", "3", "--max-points", "2", "--out-dir", dir},
         "more than the limit of 2"},
        {{"README.md", "--sweep", "1", "2", "3", "--out-dir", dir},
         "README.md\" has no [Zemra] section: it is not a settings or model file"},
        {{"circuit.ini", "--sweep", "1", "2", "3", "--out-dir", dir},
         "port 2: the circuit code 99 is not one of 0-8"},
        {{"model.ini", "--sweep", "1", "1e19", "2", "--out-dir", dir},
         "port 1: frequency 2 (1e+19 Hz) is outside -1e+18..1e+18 Hz"},
        {{"model.ini", "--sweep", "1", "2", "3", "--max-points", "0"}, "--max-points is not a whole number"},
        {{"model.ini", "--sweep", "1", "2", "3", "--max-points", "10000001"},
         "--max-points is above 10000000"},
        {{"model.ini", "--freqs", "down.txt", "--out-dir", dir},
         "line 3: \"1M\" is not above the frequency before it"},
        {{"model.ini", "--freqs", "same.txt", "--out-dir", dir}, "line 2: \"1000\" is not above"},
        {{"model.ini", "--freqs", "three.txt", "--max-points", "2", "--out-dir", dir},
         "holds more than the limit of 2 frequencies"},
        {{"model.ini", "--freqs", "none.txt", "--out-dir", dir},
         "cannot read the frequency file \"none.txt\": No such file or directory"},
        {{"model.ini", "--freqs", "bad.txt", "--out-dir", dir},
         "\"bad.txt\" line 2: not a frequency: \"2 GHz\""},
        {{"model.ini", "--freqs", "blank.txt", "--out-dir", dir}, "\"blank.txt\" holds no frequency"},
        {{"model.ini", "--sweep", "1", "2", "3", "--out-dir", "nowhere"},
         "output directory \"nowhere\" does not"},
        {{"model.ini", "--sweep", "1", "2", "3", "--out-dir", "plain"},
         "output directory \"plain\" is not a directory"},
        {{"model.ini", "--sweep", "1", "2", "99999999999999999999999", "--out-dir", dir},
         "--sweep POINTS is not a whole number"},
    };
#ifndef _WIN32
    // A FIFO, and a name longer than the system takes: the system's own reason is given.
    ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0600), 0);
    // 5000 characters exceed the usual limits for a file name and for a whole path on POSIX
    // systems.
    const std::string tooLong(5000, 'x');
    // The wording of a system error differs between platforms, so it is taken from the same system
    // instead of being written out.
    const std::string nameTooLong = std::generic_category().message(ENAMETOOLONG);
    // A plain open of a FIFO for reading waits until a writer comes, so a command that did this
    // would hang instead of reporting.
    cases.push_back({{"model.ini", "--freqs", "fifo", "--out-dir", dir}, "\"fifo\": not a regular file"});
    cases.push_back({{"model.ini", "--freqs", tooLong, "--out-dir", dir}, nameTooLong});
    cases.push_back({{tooLong, "--sweep", "1", "2", "3", "--out-dir", dir}, nameTooLong});
    cases.push_back({{"model.ini", "--sweep", "1", "2", "3", "--out-dir", tooLong}, nameTooLong});
#endif
    for (const auto& c : cases) {
        const Result r = Run(c.arguments);
        std::string what;
        for (const std::string& a : c.arguments)
            what += a + " ";
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err.rfind("zemra-s2p: ", 0), 0u) << what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << what << ": " << r.err;
        // Exactly one line per refusal. The case with a line break in the folder name would give
        // two if the name were printed unescaped.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
        // Compares the whole folder: the old file is unchanged, and neither a result nor a hidden
        // file has been added.
        EXPECT_EQ(OutputFiles(), (std::map<std::string, std::string>{{"Bench_Port1.s2p", old}})) << what;
    }
}

// With --lenient, a value that cannot be used is named with the default put in its place; nothing
// non-finite is ever written.
TEST_F(S2pCommand, WarnsOfEachValueNotTakenAndWritesOnlyFiniteNumbers) {
    // A suffix, a value out of range, a NaN, a trailing comment and a circuit code that is no
    // number. The expected warnings do not follow the order of the lines: R0 stands after C0 and
    // G0 here but is reported before them.
    WriteBytes(root_ / "odd.ini", "[Zemra]\r\nNamePrefix=Bench_\r\nL0=4.7n\r\nC0=1e299\r\nG0=NaN\r\n"
                                  "R0=50 ; note\r\nCircuit1=x\r\n");
    const Result r = Run({"odd.ini", "--sweep", "1M", "3G", "3", "--out-dir", out_.string(), "--lenient"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "zemra-s2p: warning: L0=4.7n cannot be read as a number; the default 1e-09 is used\n"
                     "zemra-s2p: warning: R0=50 ; note cannot be read as a number; the default 50 is used\n"
                     "zemra-s2p: warning: C0=1e299 is outside -1000..1000 F; the default 1e-12 is used\n"
                     "zemra-s2p: warning: G0=NaN cannot be read as a number; the default 0.02 is used\n"
                     "zemra-s2p: warning: Circuit1=x is not a whole number; the default 0 is used\n");
    for (const auto& [name, text] : OutputFiles()) {
        EXPECT_EQ(text.find("NAN"), std::string::npos) << name;
        EXPECT_EQ(text.find("INF"), std::string::npos) << name;
    }
    // The two default ports are written in spite of the warnings.
    EXPECT_EQ(OutputFiles().size(), 2u);
}

// Without --lenient a value that cannot be used refuses the file: the circuit in it is not the one
// that would reach the analyzer. One line per key, with its text quoted and escaped, and no file is
// touched. A code that names nothing is stored as read and only named.
TEST_F(S2pCommand, RefusesAModelWithValuesThatCannotBeUsedOneLinePerKey) {
    const std::string old = "old text\r\n";
    WriteBytes(out_ / "Bench_Port1.s2p", old);
    // Errors are spread over all four ports and the [ZemraParts] section, although the run writes
    // ports 1 and 2 by default. L2 and R3 belong to ports 3 and 4 and still refuse the file, so
    // the check covers the model and not just the ports asked for.
    WriteBytes(root_ / "odd.ini",
               "[Zemra]\r\nNamePrefix=Bench_\r\nC0=1e299\r\nG11=1e308\r\nL1=NaN\r\nL2=4.7n\r\n"
               "R3=50 ; note\r\nL0=4\x1b[2J\r\nAction0=7\r\n[ZemraParts]\r\nQC0=-25\r\nQFreqC0=1e9\r\n"
               "QLawC0=1\r\nQL11=30\r\nQFreqL11=0\r\nQLawL11=1\r\n");
    const Result refused = Run({"odd.ini", "--sweep", "1M", "3G", "3", "--out-dir", out_.string()});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    const std::string file = "zemra-s2p: the model file \"." + Separator + "odd.ini\": ";
    // The lines are compared in the command's order, which goes by kind of value and not by place
    // in the file. Action0=7 is absent, as a code like that does not refuse a model, and QFreqC0
    // and QLawC0 are not named along with the bad QC0.
    EXPECT_EQ(refused.err, file + "L0=\"4\\x1b[2J\" cannot be read as a number\n" + file +
                               "C0=\"1e299\" is outside -1000..1000 F\n" + file +
                               "L1=\"NaN\" cannot be read as a number\n" + file +
                               "G11=\"1e308\" is outside -1e+06..1e+06 S\n" + file +
                               "L2=\"4.7n\" cannot be read as a number\n" + file +
                               "R3=\"50 ; note\" cannot be read as a number\n" + file +
                               "QC0=\"-25\" is not a Q above 0\n" + file +
                               "QFreqL11=\"0\" is not a frequency above 0\n");
    EXPECT_EQ(OutputFiles(), (std::map<std::string, std::string>{{"Bench_Port1.s2p", old}}));

    WriteBytes(root_ / "codes.ini",
               "[Zemra]\r\nNamePrefix=Bench_\r\ncbPort=99\r\nAction0=7\r\nSmooth1=9\r\n");
    // No --lenient here: these three codes bring warnings, and the run still succeeds and writes
    // its files.
    const Result noted = Run({"codes.ini", "--sweep", "1M", "3G", "3", "--out-dir", out_.string()});
    EXPECT_EQ(noted.status, 0) << noted.err;
    EXPECT_EQ(noted.err, "zemra-s2p: warning: cbPort=99 is not a port index 0-3; the window selects port 1\n"
                         "zemra-s2p: warning: Action0=7 is not an action 0-2; it counts as None\n"
                         "zemra-s2p: warning: Smooth1=9 is not a value mode 0-3; it counts as Smooth\n");
    EXPECT_EQ(OutputFiles().size(), 2u);
}

TEST_F(S2pCommand, MaxPointsOnePointAndSync) {
    // The accepted side of limits that the bad-input test checks from the other side: exactly as
    // many points as --max-points allows, and START equal to STOP, which passes with one point but
    // not with two. The last list shows that --sync leaves the printed result as it is.
    for (const auto& arguments : {std::vector<std::string>{"--sweep", "1", "2", "3", "--max-points", "3"},
                                  {"--sweep", "1G", "1G", "1"},
                                  {"--sweep", "1G", "2G", "2", "--sync"}}) {
        std::vector<std::string> all = {"model.ini", "--ports", "1", "--out-dir", "out"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const Result r = Run(all);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "out" + Separator + "Bench_Port1.s2p\n");
    }
}

TEST_F(S2pCommand, WriteFailureGivesTheSystemsReason) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a file size limit to make a full disk, which Windows lacks";
#else
    // Twenty points take far more than 100 bytes, so the write fails partway through the file. The
    // limit holds until this object goes out of scope, and so covers the run below.
    testing::FileSizeLimit diskFull(100); // inherited by the command
    const Result r = Run({"model.ini", "--sweep", "1M", "2M", "20", "--out-dir", "out"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write \"out/Bench_Port1.s2p\": cannot write file (" +
                         std::generic_category().message(EFBIG) + ")"),
              std::string::npos)
        << r.err;
    // The listing includes hidden names, so this also shows that the partly written temporary file
    // was removed.
    EXPECT_TRUE(OutputFiles().empty());
#endif
}

TEST_F(S2pCommand, TargetThatIsADirectoryStopsTheRunBeforeTheFirstFile) {
    // The obstacle is at port 2, the second of the default ports. Port 1 could have been written,
    // so its absence below shows that the targets are checked before the first file is put in
    // place.
    fs::create_directory(out_ / "Bench_Port2.s2p");
    const Result r = Run({"model.ini", "--sweep", "1M", "2M", "2", "--out-dir", out_.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("it is a directory"), std::string::npos) << r.err;
    EXPECT_EQ(OutputFiles(), (std::map<std::string, std::string>{{"Bench_Port2.s2p", "<dir>"}}));
}

// The ports are written side by side but put in place in order: a port that cannot be written stops
// the run there, and the later ports' files stay as they were.
TEST_F(S2pCommand, FailedPortKeepsTheLaterPortsFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a FIFO, which Windows lacks";
#else
    // Unlike a directory, a FIFO gets past the check made before the first file, so the failure
    // comes when port 2 is put in place, after port 1 is already there.
    ASSERT_EQ(mkfifo((out_ / "Bench_Port2.s2p").c_str(), 0600), 0);
    WriteBytes(out_ / "Bench_Port3.s2p", "old");
    const Result r =
        Run({"model.ini", "--sweep", "1M", "2G", "5000", "--ports", "1,2,3", "--out-dir", "out"});
    EXPECT_EQ(r.status, 2);
    // A path is printed once its file is in place, so standard output lists what the failed run
    // did write.
    EXPECT_EQ(r.out, "out/Bench_Port1.s2p\n");
    EXPECT_NE(
        r.err.find("cannot write \"out/Bench_Port2.s2p\": cannot replace file (not a regular file) (the "
                   "files printed above were written)"),
        std::string::npos)
        << r.err;
    const std::map<std::string, std::string> files = OutputFiles();
    // Port 1, the FIFO and the old port 3 file: nothing hidden is left of the ports that were
    // prepared but not put in place.
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(files.at("Bench_Port3.s2p"), "old");
    EXPECT_EQ(files.at("Bench_Port1.s2p").rfind("! Date: ", 0), 0u);
#endif
}

// An interrupt in the middle of a large file takes its hidden temporary file along.
TEST_F(S2pCommand, TerminatedRunLeavesNoTemporaryFile) {
#ifdef _WIN32
    GTEST_SKIP() << "needs POSIX signals";
#else
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        // Made before the fork, so that the child has the string ready when it calls execl.
        const std::string outDir = out_.string();
        const pid_t child = fork();
        if (child == 0) {
            // Keeps the printed paths out of the test's own output. Standard error stays open, so
            // a message from the command can be seen.
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            // 100003 points is the most the command takes without --max-points, and with four
            // ports this gives the longest run and the widest time in which to interrupt it.
            execl(ZEMRA_S2P, ZEMRA_S2P, (root_ / "model.ini").c_str(), "--sweep", "1M", "3G", "100003",
                  "--ports", "1,2,3,4", "--out-dir", outDir.c_str(), static_cast<char*>(nullptr));
            // Reached when execl fails. _exit ends the child at once, without flushing the buffers
            // copied from the parent or going on with the remaining tests.
            _exit(127);
        }
        ASSERT_GT(child, 0);
        auto temporaryFiles = [&] {
            int count = 0;
            for (const auto& entry : fs::directory_iterator(out_))
                count += entry.path().filename().string().rfind(".~", 0) == 0 ? 1 : 0;
            return count;
        };
        // Wait for the first temporary file, then interrupt while it is written.
        int status = 0;
        // Polls without a pause, to catch the first file early. waitpid with WNOHANG returns 0
        // while the child runs, so the loop also ends if the child exits before a temporary file
        // is seen.
        while (temporaryFiles() == 0 && waitpid(child, &status, WNOHANG) == 0)
            ;
        kill(child, signalNumber);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The run has to end by the signal itself. Cleaning up and then exiting with an ordinary
        // status would fail here, because a calling shell could not tell that the run was
        // interrupted.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the interrupt; status " << status;
        EXPECT_EQ(WTERMSIG(status), signalNumber);
        EXPECT_EQ(temporaryFiles(), 0);
    }
#endif
}

// Two runs with one prefix into one folder would leave a mix of both sets: the second one waits
// briefly, then says who writes them and leaves the files as they were.
TEST_F(S2pCommand, SecondRunOnTheSameSetSaysWhoHoldsIt) {
    const std::string old = "old text\r\n";
    WriteBytes(out_ / "Bench_Port1.s2p", old);
    // Takes the lock in the test's own process and holds it to the end of the test, so it is in
    // force for the whole run below. "the test" is the name that the refused run has to repeat.
    // The wait is zero because nothing else uses this new folder.
    const PrefixLock holder(out_, "Bench_", "the test", std::chrono::milliseconds(0));
    ASSERT_TRUE(holder.Held());
    const Result r = Run({"model.ini", "--sweep", "1M", "3G", "3", "--out-dir", out_.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The process number follows in the message and differs each time, so the comparison ends
    // before it.
    EXPECT_TRUE(r.err.starts_with("zemra-s2p: cannot write the files \"Bench_Port*.s2p\": another run writes "
                                  "these files: the test, process "))
        << r.err;
    EXPECT_EQ(ReadBytes(out_ / "Bench_Port1.s2p"), old);
}

// kill -9 leaves the hidden files of the moment behind (temporary files, kept old files, the lock);
// the next normal run into the folder removes them all. The kill points are random, the seed printed.
TEST_F(S2pCommand, KilledRunsLeaveNoHiddenFileAfterTheNextRun) {
#ifdef _WIN32
    GTEST_SKIP() << "needs POSIX signals";
#else
    const std::string outDir = out_.string();
    // Starts a run and returns its process id without waiting. The caller has to collect the child
    // with waitpid.
    const auto run = [&] {
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            // Standard error is dropped here as well, so the final run is judged by its exit
            // status alone.
            dup2(null, 2);
            execl(ZEMRA_S2P, ZEMRA_S2P, (root_ / "model.ini").c_str(), "--sweep", "1M", "3G", "20000", "--ports",
                  "1,2,3,4", "--out-dir", outDir.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return child;
    };
    const auto hiddenFiles = [&] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(out_))
            count += entry.path().filename().string().rfind(".~", 0) == 0 ? 1 : 0;
        return count;
    };
    const unsigned seed = std::random_device{}();
    // The trace is added to each failure message in this test, so that the same sequence of delays
    // can be drawn again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    int killedWithLitter = 0;
    constexpr int Kills = 12;
    for (int k = 0; k < Kills; ++k) {
        const pid_t child = run();
        ASSERT_GT(child, 0);
        // Somewhere within a run, which takes some tens of milliseconds here.
        ::usleep(std::uniform_int_distribution<unsigned>(0, 60'000)(random));
        kill(child, SIGKILL);
        int status = 0;
        // The child must be gone before the hidden files are counted, or it could still create or
        // remove some.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Reported in the message below but not checked, since a kill may fall at a moment when no
        // hidden file exists.
        killedWithLitter += hiddenFiles() > 0 ? 1 : 0;
    }
    const pid_t child = run();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Success also shows that a lock left by a killed run does not keep the next one out.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(hiddenFiles(), 0) << Kills << " kills, " << killedWithLitter << " of them left hidden files";
    // The four results and nothing else, as the listing includes hidden names.
    EXPECT_EQ(OutputFiles().size(), 4u);
#endif
}

} // namespace
} // namespace zemra
