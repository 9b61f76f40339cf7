// The command line as every tool reads it, with an option of three values, one of one value, a flag
// and the positional argument.

#include "cli/ToolArguments.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace zemra {
namespace {

struct Read {
    std::string Problem;
    std::optional<std::string> Model;
    std::optional<std::vector<std::string>> Sweep;
    std::optional<std::string> Directory;
    bool Sync = false;
};

Read ReadLine(const std::vector<std::string>& arguments) {
    Read read;
    ToolArguments line;
    line.Positional("MODEL", read.Model);
    line.Option("--sweep", 3, "START STOP POINTS", read.Sweep);
    line.Option("--out-dir", "a DIR", read.Directory);
    line.Flag("--sync", read.Sync);
    read.Problem = line.Parse(arguments);
    return read;
}

TEST(ToolArguments, ValuesAreTakenAsTheyAre) {
    using Values = std::vector<std::string>;
    struct Case {
        Values Arguments;
        std::optional<std::string> Model;
        std::optional<Values> Sweep;
        std::optional<std::string> Directory;
        bool Sync;
    };
    const std::vector<Case> cases = {
        {{"m", "--sweep", "-1", "--out-dir", "x", "--out-dir", "-d"}, "m", Values{"-1", "--out-dir", "x"}, "-d", false},
        {{"--out-dir", "--sweep", "m", "--sync"}, "m", std::nullopt, "--sweep", true},
        {{"--sweep", "1", "2", "3", "--out-dir", ""}, std::nullopt, Values{"1", "2", "3"}, "", false},
        {{"-", "--out-dir=x"}, "-", std::nullopt, "x", false},
        {{"[a,b]", "--out-dir", "{}", "--sweep", "[1,2]", "{}", "a,b"}, "[a,b]", Values{"[1,2]", "{}", "a,b"}, "{}", false},
        {{}, std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Arguments));
        const Read read = ReadLine(c.Arguments);
        EXPECT_EQ(read.Problem, "");
        EXPECT_EQ(read.Model, c.Model);
        EXPECT_EQ(read.Sweep, c.Sweep);
        EXPECT_EQ(read.Directory, c.Directory);
        EXPECT_EQ(read.Sync, c.Sync);
    }
}

TEST(ToolArguments, EachProblemIsNamed) {
    struct Case {
        std::vector<std::string> Arguments;
        std::string Problem;
    };
    const std::vector<Case> cases = {
        {{"m", "--sweep", "1", "2"}, "--sweep needs START STOP POINTS"},
        {{"m", "--out-dir"}, "--out-dir needs a DIR"},
        {{"--sweep"}, "--sweep needs START STOP POINTS"},
        {{"m", "--out-dir", "a", "--out-dir"}, "--out-dir is given twice"},
        {{"m", "--sweep", "1", "2", "3", "--sweep", "1", "2", "3"}, "--sweep is given twice"},
        {{"m", "--sync", "--sync"}, "--sync is given twice"},
        {{"m", "--sync=0"}, "unknown option \"--sync=0\" (--help shows the usage)"},
        {{"m", "-h"}, "unknown option \"-h\" (--help shows the usage)"},
        {{"m", "--", "n"}, "unknown option \"--\" (--help shows the usage)"},
        {{"-5", "m"}, "unknown option \"-5\" (--help shows the usage)"},
        {{"m", "--bogus=1"}, "unknown option \"--bogus=1\" (--help shows the usage)"},
        {{"m", "n"}, "unexpected argument \"n\" (--help shows the usage)"},
        {{"m", "a\nb"}, "unexpected argument \"a\\nb\" (--help shows the usage)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Arguments));
        EXPECT_EQ(ReadLine(c.Arguments).Problem, c.Problem);
    }
}

TEST(ToolArguments, ARepeatedOptionKeepsItsValuesInOrder) {
    struct Case {
        std::vector<std::string> Arguments;
        std::vector<std::string> Duts;
        std::string Problem;
    };
    const std::vector<Case> cases = {
        {{"--dut", "a", "--out-dir", "x", "--dut", "-b", "--dut", "a"}, {"a", "-b", "a"}, ""},
        {{"--out-dir", "x"}, {}, ""},
        {{"--dut", "a", "--dut"}, {}, "--dut needs a FILE"},
        {{"--dut", "a", "--out-dir", "x", "--out-dir", "y"}, {}, "--out-dir is given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Arguments));
        std::vector<std::string> duts;
        std::optional<std::string> directory;
        ToolArguments line;
        line.Repeated("--dut", "a FILE", duts);
        line.Option("--out-dir", "a DIR", directory);
        EXPECT_EQ(line.Parse(c.Arguments), c.Problem);
        EXPECT_EQ(duts, c.Duts);
    }
}

} // namespace
} // namespace zemra
