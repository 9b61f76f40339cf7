// The command line as every tool reads it, with an option of three values, one of one value, a flag
// and the positional argument.

#include "cli/ToolArguments.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace zemra {
namespace {

namespace fs = std::filesystem;

// The optionals keep "not given" apart from "given as an empty text": --out-dir "" must yield an
// empty string, not nullopt.
struct Read {
    std::string Problem;
    std::optional<fs::path> Model;
    std::optional<std::vector<std::string>> Sweep;
    std::optional<std::string> Directory;
    bool Sync = false;
};

// The targets are registered first and filled by Parse, so they must still exist when it runs. An
// empty Problem means that the line was accepted.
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
        std::optional<fs::path> Model;
        std::optional<Values> Sweep;
        std::optional<std::string> Directory;
        bool Sync;
    };
    // An option takes its fixed number of following arguments without looking at them. In the
    // first case --sweep takes -1, --out-dir and x, so only the second --out-dir is an option, and
    // it takes -d. In the second case --sweep is the directory's value, which leaves Sweep unset.
    // A lone "-" is a positional argument, and "--out-dir=x" gives the value in the same argument.
    const std::vector<Case> cases = {
        {{"m", "--sweep", "-1", "--out-dir", "x", "--out-dir", "-d"},
         "m",
         Values{"-1", "--out-dir", "x"},
         "-d",
         false},
        {{"--out-dir", "--sweep", "m", "--sync"}, "m", std::nullopt, "--sweep", true},
        {{"--sweep", "1", "2", "3", "--out-dir", ""}, std::nullopt, Values{"1", "2", "3"}, "", false},
        {{"-", "--out-dir=x"}, "-", std::nullopt, "x", false},
        {{"/data/m.ini", "--out-dir", "/out", "--sweep", "/1", "/2", "/3"},
         "/data/m.ini",
         Values{"/1", "/2", "/3"},
         "/out",
         false},
        {{"[a,b]", "--out-dir", "{}", "--sweep", "[1,2]", "{}", "a,b"},
         "[a,b]",
         Values{"[1,2]", "{}", "a,b"},
         "{}",
         false},
        {{}, std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        // Names the failing case by its arguments, which the comparisons below don't print.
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
    // A repeat is noticed before the values are counted: the second --out-dir with nothing after
    // it is "given twice", not short of a DIR. Outside an option's values, a leading dash followed
    // by more text makes an option, so -5 is unknown here although -1 is a fine sweep value. A
    // flag takes no "=" value, and "--" does not end the options. A line break in an argument is
    // shown escaped, which keeps the message on one line.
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
        std::vector<fs::path> Duts;
        std::string Problem;
    };
    // Repeated values stay in the order given, duplicates included. After a problem the list is
    // expected empty even though "a" came first and was complete: values reach their targets only
    // when the whole line is accepted. Another option's being repeated, as in the last case,
    // leaves the list empty as well.
    const std::vector<Case> cases = {
        {{"--dut", "a", "--out-dir", "x", "--dut", "-b", "--dut", "a"}, {"a", "-b", "a"}, ""},
        {{"--out-dir", "x"}, {}, ""},
        {{"--dut", "a", "--dut"}, {}, "--dut needs a FILE"},
        {{"--dut", "a", "--out-dir", "x", "--out-dir", "y"}, {}, "--out-dir is given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Arguments));
        // Fresh targets for each case, so that values from an earlier line can't be mistaken for
        // this one's.
        std::vector<fs::path> duts;
        std::optional<std::string> directory;
        ToolArguments line;
        line.Repeated("--dut", "a FILE", duts);
        line.Option("--out-dir", "a DIR", directory);
        EXPECT_EQ(line.Parse(c.Arguments), c.Problem);
        EXPECT_EQ(duts, c.Duts);
    }
}

// The arguments come as UTF-8 (from the wide command line on Windows): a file name keeps every
// character, whatever the code page holds, while a text value must fit the code page.
TEST(ToolArguments, AFileNameKeepsWhatTheCodePageCannotHold) {
    // The literal is split before "d" because a hex escape takes every hex digit that follows:
    // "\xB3d" would be read as one escape too large for a char.
    const std::string lodz = "\xC5\x81\xC3\xB3"
                             "d\xC5\xBA.ini"; // "Łódź.ini"
    const Read read = ReadLine({lodz, "--out-dir", "x"});
    EXPECT_EQ(read.Problem, "");
    // Ends the test here if no model was read, since the lines below dereference it.
    ASSERT_TRUE(read.Model);
    EXPECT_EQ(*read.Model, fs::path(u8"\u0141\u00F3d\u017A.ini"));
#ifdef _WIN32
    // On Windows a path holds wide characters, so this compares the stored name itself, with no
    // conversion in between.
    EXPECT_EQ(read.Model->native(), L"\u0141\u00F3d\u017A.ini");
    // No ANSI code page holds both Ł and Cyrillic.
    const std::string problem = ReadLine({"m", "--out-dir", "\xC5\x81\xD0\x96"}).Problem;
    // A find at position 0 tests the start only, because the code page number that follows depends
    // on the system.
    EXPECT_EQ(problem.rfind("--out-dir has characters that code page ", 0), 0U) << problem;
#endif
}

} // namespace
} // namespace zemra
