// Reading a trace through direct I/O: the command set's checks, the placeholders, the reply's read
// and its two formats, and the refusal of values that are not finite.
#include "analyzer/TraceRead.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace zemra {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// An IEEE 488.2 block of little-endian doubles, its length as given or as the values take.
std::string Block(const std::vector<double>& values, long long length = -1) {
    // A negative length, the default, means the count of bytes really built. A length given by the
    // caller goes into the header untouched, so a test can make the header lie: Block(Four, 40)
    // announces 40 bytes and carries 32.
    std::string bytes;
    for (const double v : values) {
        // Shifting the bit pattern puts the lowest byte first whatever the byte order of the
        // machine that runs the test.
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i)
            bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    const std::string digits = std::to_string(length < 0 ? static_cast<long long>(bytes.size()) : length);
    // The digit after # counts the digits of the length. Four doubles take 32 bytes, so the header
    // is "#232": two digits, then 32. The indefinite-length case below relies on those four
    // characters when it cuts them off with substr(4).
    return "#" + std::to_string(digits.size()) + digits + bytes;
}

// One reply and what parsing it must give. A case that expects a problem leaves values out, since
// the test compares numbers only when problem is empty.
struct ReplyCase {
    const char* name;
    TraceReplyFormat format;
    std::string reply;
    std::string problem;             // empty: read
    std::vector<double> values = {}; // real, imaginary by turns, when read
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name in
// place of the raw bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class TraceReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// Two points are asked for: room for exactly two, and a guard value after each array.
TEST_P(TraceReplyTest, ReadsExactlyTheChannelsPointsOrSaysWhyNot) {
    const ReplyCase& c = GetParam();
    // The filler -7 appears in no case, so a write past the second element would show in the
    // guard.
    double real[3] = {-7, -7, -7};
    double imaginary[3] = {-7, -7, -7};
    // The problem text is the parser's result, and an empty text means that both arrays were
    // filled. For a refused reply the first two elements are left unchecked, so the test promises
    // nothing about them.
    EXPECT_EQ(ParseTraceReply(c.format, c.reply, 2, real, imaginary), c.problem);
    EXPECT_EQ(real[2], -7);
    EXPECT_EQ(imaginary[2], -7);
    if (c.problem.empty()) {
        // This assertion has to stop the test, because the loop below indexes values up to 3.
        ASSERT_EQ(c.values.size(), 4u);
        // Bit for bit, so that a NaN is found where it was sent.
        for (int k = 0; k < 2; ++k) {
            // Values alternate, so point k has its real part at 2k and its imaginary part at 2k +
            // 1; point 1 takes elements 2 and 3. An ordinary comparison would fail for NaN, which
            // equals nothing, itself included.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(real[k]), std::bit_cast<std::uint64_t>(c.values[2 * k]))
                << k;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(imaginary[k]),
                      std::bit_cast<std::uint64_t>(c.values[2 * k + 1]))
                << k;
        }
    }
}

using F = TraceReplyFormat;
// Two points, (0.5, -0.25) and (0.001, 2), which is the number of points the test asks for. As a
// block they take 32 bytes.
const std::vector<double> Four = {0.5, -0.25, 1e-3, 2};

// The numbers in the messages follow from the replies. "0,5;1" splits at its comma into "0" and
// "5;1", so value 2 is the bad one. "#23x" promises two length digits and delivers "3x"; "#93"
// promises nine and holds one. Three doubles are 24 bytes, one and a half pairs of 16. NaN and
// infinity parse without a problem here, because refusing them is the job of
// NonFiniteTraceProblem. The lambda makes each case's name part of its test's name, so names must
// be unique and hold letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(
    TraceRead, TraceReplyTest,
    ::testing::Values(
        ReplyCase{"Ascii", F::Ascii, "0.5,-0.25,1e-3,+2E+0\n", "", Four},
        ReplyCase{"AsciiWithBlanksAndCrLf", F::Ascii, " 0.5 , -0.25 ,\t1.000e-3, 2\r\n", "", Four},
        ReplyCase{"AsciiNotANumberIsReadForTheCheck", F::Ascii, "nan,0,1,inf", "", {NaN, 0, 1, Inf}},
        ReplyCase{"AsciiOddCount", F::Ascii, "0.5,-0.25,1e-3\n",
                  "the reply holds 3 values, which are no whole real/imaginary pairs"},
        ReplyCase{"AsciiTooFew", F::Ascii, "0.5,-0.25\n",
                  "the trace holds 1 point where the channel has 2 points"},
        ReplyCase{"AsciiTooMany", F::Ascii, "1,2,3,4,5,6\n",
                  "the trace holds 3 points where the channel has 2 points"},
        ReplyCase{"AsciiEmpty", F::Ascii, "\n", "the trace holds 0 points where the channel has 2 points"},
        ReplyCase{"AsciiEmptyValue", F::Ascii, "0.5,,1,2", "value 2 of the reply is empty"},
        ReplyCase{"AsciiTrailingComma", F::Ascii, "0.5,-0.25,1,2,\n", "value 5 of the reply is empty"},
        ReplyCase{"AsciiOtherSeparator", F::Ascii, "0.5;-0.25;1;2",
                  "value 1 of the reply is not a number: \"0.5;-0.25;1;2\""},
        ReplyCase{"AsciiDecimalComma", F::Ascii, "0,5;1\n", "value 2 of the reply is not a number: \"5;1\""},
        ReplyCase{"AsciiControlCharactersEscaped", F::Ascii, "1,2\x1b[2J,3,4",
                  "value 2 of the reply is not a number: \"2\\x1b[2J\""},
        ReplyCase{"Block", F::Block, Block(Four), "", Four},
        ReplyCase{"BlockWithNewline", F::Block, Block(Four) + "\n", "", Four},
        ReplyCase{"BlockWithCrLf", F::Block, Block(Four) + "\r\n", "", Four},
        ReplyCase{"BlockRunsOn", F::Block, Block(Four) + "\nx",
                  "the reply runs on for 2 bytes past its block"},
        ReplyCase{
            "BlockIndefiniteLength", F::Block, "#0" + Block(Four).substr(4) + "\n",
            "the reply is an indefinite-length block (#0), which is not read: only a definite length is"},
        ReplyCase{"NoBlock", F::Block, "0.5,-0.25,1e-3,2\n",
                  "the reply is not an IEEE 488.2 block: it does not start with #"},
        ReplyCase{"BlockWithoutDigitCount", F::Block, "#x32",
                  "the reply is not an IEEE 488.2 block: # is not followed by the digit count of its length"},
        ReplyCase{"BlockLengthNotANumber", F::Block, "#23x" + std::string(32, '\0'),
                  "the block's length \"3x\" is not a number"},
        ReplyCase{"BlockHeaderCutShort", F::Block, "#93", "the block's header is cut short"},
        ReplyCase{"BlockCutShort", F::Block, Block(Four, 40),
                  "the block is cut short: 32 of its 40 bytes arrived"},
        ReplyCase{"BlockLongerThanItsReply", F::Block, Block(Four, 999999999),
                  "the block is cut short: 32 of its 999999999 bytes arrived"},
        ReplyCase{"BlockOfNoWholePairs", F::Block, Block({1, 2, 3}),
                  "the block holds 24 bytes, which are no whole real/imaginary pairs of 8-byte numbers"},
        ReplyCase{"BlockTooFew", F::Block, Block({1, 2}),
                  "the trace holds 1 point where the channel has 2 points"}),
    [](const auto& info) { return std::string(info.param.name); });

// Points are counted from one in the message, so index 1 is point 2 and its frequency is f[1]. The
// NaN at index 2 goes unmentioned because the earlier point wins. Both parts of the point are
// printed, although only the imaginary one is infinite.
TEST(TraceRead, RefusesTheFirstValueThatIsNotFinite) {
    const std::vector<double> f = {1e9, 2e9, 3e9};
    const double real[] = {0.1, 0.2, NaN};
    const double imaginary[] = {0, -Inf, 0};
    EXPECT_EQ(NonFiniteTraceProblem(f, real, imaginary),
              "the trace holds a value that is not finite at point 2 (2e+09 Hz): 0.2, -inf");
    const double finite[] = {0, 0, 0};
    EXPECT_EQ(NonFiniteTraceProblem(f, finite, finite), "");
}

TEST(TraceRead, CommandSetNamesTheKeysToSet) {
    // The %s is a marker for the helper below, which cuts it out by its two characters and puts
    // the key names there; no printf function sees this text.
    const std::string setThem = "the driver has no VexoNA_PortReflectionData; to read the trace through its "
                                "direct-I/O pair, set %s in the [TraceCommands] section of the settings file";
    const auto missing = [&](const std::string& keys) {
        return setThem.substr(0, setThem.find("%s")) + keys + setThem.substr(setThem.find("%s") + 2);
    };
    // The initializers fill Select, Query, Format, Before and After in that order. An empty Select
    // is never reported as missing, and the last case passes without one because its Query holds
    // {stage}. Before and After are asked for once Select or Query holds {stage}: the empty set is
    // told of Query and Format alone, while the second case is told of Format, Before and After.
    // The last case also shows that the format's letter case does not matter.
    const struct {
        TraceCommandSet commands;
        std::string problem;
    } cases[] = {
        {{}, missing("Query, Format (ascii or block)")},
        {{"", "DATA? {stage}", "", "", ""}, missing("Format (ascii or block), Before, After")},
        {{"SEL {stage}", "DATA?", "ascii", "RAW", ""}, missing("After")},
        {{"SEL {stage}", "DATA?", "csv", "RAW", "FIXT"},
         "[TraceCommands] Format=csv is neither ascii nor block"},
        {{"SEL {chan},{stage}", "DATA?", "ascii", "R", "F"},
         "[TraceCommands] Select holds {chan}, which is none of {channel}, {port} and {stage}"},
        {{"SEL {stage}", "DATA? {", "ascii", "R", "F"},
         "[TraceCommands] Query holds {, which is none of {channel}, {port} and {stage}"},
        {{"SEL {port}", "DATA?", "ascii", "R", "F"},
         "neither [TraceCommands] Select nor Query holds {stage}: the trace before the fixture and the one "
         "after it would be read alike"},
        {{"", "DATA? {channel},{port},{stage}", "BLOCK", "R", "F"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TraceCommandProblem(c.commands), c.problem)
            << c.commands.Select << " / " << c.commands.Query;
}

TEST(TraceRead, PlaceholdersAreReplacedOnceAndNothingElse) {
    // {port} occurs twice and becomes 3 both times, while the lone brace at the end, which opens
    // no placeholder, stays as it is.
    EXPECT_EQ(TraceCommandText("TRAC:SEL {channel},{port},{stage};X{port}{", 12, 3, "FIXT"),
              "TRAC:SEL 12,3,FIXT;X3{");
    // What a placeholder becomes is not read again.
    EXPECT_EQ(TraceCommandText("S {stage}", 1, 2, "{port}"), "S {port}");
    // Letter case is ignored, but the whole word must match: "blocks" gives no format, not Block.
    EXPECT_EQ(TraceReplyFormatOf("ASCII"), TraceReplyFormat::Ascii);
    EXPECT_EQ(TraceReplyFormatOf("Block"), TraceReplyFormat::Block);
    EXPECT_EQ(TraceReplyFormatOf("blocks"), std::nullopt);
}

// A driver whose reply is one message: a read after its end finds nothing and times out, as a real
// instrument's does.
struct FakeInstrument {
    // The driver's table takes a plain function pointer, so the fake has no object to keep state
    // in and uses statics. They outlast a test, so each use must set reply, at and extra anew.
    static inline std::string reply;
    static inline std::size_t at = 0;
    static inline std::vector<ViInt32> asked;
    static inline ViInt32 extra = 0; // bytes the driver claims beyond those it copies

    static ViStatus _VI_FUNC Read(ViSession, ViInt32 count, ViChar* buffer, ViInt32* read) {
        // The request is noted before the end of the reply is checked, so a read that times out
        // counts too.
        asked.push_back(count);
        *read = 0;
        if (at >= reply.size())
            return VEXONA_ERROR_TMO;
        // Never more than count bytes are copied, whatever extra makes the fake claim afterwards.
        const std::size_t n = std::min(reply.size() - at, static_cast<std::size_t>(count));
        std::memcpy(buffer, reply.data() + at, n);
        at += n;
        *read = static_cast<ViInt32>(n) + extra;
        // The status tells the caller whether the message goes on: VEXONA_SUCCESS_MAX_CNT while
        // bytes remain, VI_SUCCESS with the last one.
        return at < reply.size() ? VEXONA_SUCCESS_MAX_CNT : VI_SUCCESS;
    }
};

TEST(TraceRead, ReadsTheReplyToItsEndAndNoFurther) {
    DriverApi api;
    api.ReadInstrData = &FakeInstrument::Read;
    constexpr std::size_t MiB = std::size_t{1} << 20;
    // A block whose header and bytes fill the first read exactly, one a byte longer, and one whose
    // bytes and newline end a read exactly; an ASCII reply longer than one read.
    const std::string exactBlock = "#7" + std::to_string(MiB - 9) + std::string(MiB - 9, 'b');
    // The header is nine bytes, "#7" and seven digits, so MiB - 9 data bytes make a reply of
    // exactly 1 MiB, and MiB - 8 make it one byte longer.
    const std::string longerBlock = "#7" + std::to_string(MiB - 8) + std::string(MiB - 8, 'b');
    // The field reads is the exact number of driver calls expected. An ASCII reply of MiB + 6
    // bytes takes two, and one of exactly 1 MiB takes one, since its last byte arrives with
    // VI_SUCCESS. One call more would find the fake at its end and time out. The field largest is
    // the limit handed to ReadTraceReply, and the two cases that exceed it must be refused after a
    // single read.
    const struct {
        const char* name;
        TraceReplyFormat format;
        std::string reply;
        std::size_t largest;
        std::string problem;
        std::size_t reads;
    } cases[] = {
        {"short ASCII", F::Ascii, "1,2\n", 100, "", 1},
        {"ASCII over reads", F::Ascii, std::string(MiB + 5, '1') + "\n", 3 * MiB, "", 2},
        {"ASCII at a read's end", F::Ascii, std::string(MiB - 1, '1') + "\n", 3 * MiB, "", 1},
        {"block", F::Block, Block(Four) + "\n", 100, "", 2},
        {"block with CR LF", F::Block, Block(Four) + "\r\n", 100, "", 3},
        {"block without newline", F::Block, Block(Four), 100, "", 2},
        {"block filling a read", F::Block, exactBlock, 3 * MiB, "", 2},
        {"block one byte over a read", F::Block, longerBlock + "\n", 3 * MiB, "", 2},
        {"block and newline filling a read", F::Block,
         "#7" + std::to_string(MiB - 10) + std::string(MiB - 10, 'b') + "\n", 3 * MiB, "", 2},
        {"ASCII past its limit", F::Ascii, std::string(200, '1') + "\n", 100,
         "the reply is longer than the 100 bytes that the channel's points can take", 1},
        {"block past its limit", F::Block, Block(Four) + "\n", 20,
         "the reply is longer than the 20 bytes that the channel's points can take", 1},
    };
    for (const auto& c : cases) {
        // All four statics are set again, or a case would start at the offset and with the counts
        // that the one before it left.
        FakeInstrument::reply = c.reply;
        FakeInstrument::at = 0;
        FakeInstrument::asked.clear();
        FakeInstrument::extra = 0;
        std::string reply;
        std::string problem;
        // A reply over its limit still returns VI_SUCCESS: the return value carries the driver's
        // status, and what is wrong with the reply goes into problem.
        EXPECT_EQ(ReadTraceReply(api, 1, c.format, c.largest, reply, problem), VI_SUCCESS) << c.name;
        EXPECT_EQ(problem, c.problem) << c.name;
        if (c.problem.empty()) {
            // The reply is handed on whole, its line ending included; ParseTraceReply is what
            // accepts or refuses the ending.
            EXPECT_EQ(reply, c.reply) << c.name;
        }
        EXPECT_EQ(FakeInstrument::asked.size(), c.reads) << c.name;
    }

    // A driver that claims more bytes than it was asked for is not believed.
    FakeInstrument::reply = "1,2\n";
    FakeInstrument::at = 0;
    // The fake copies 4 bytes and claims 4 + 2097152 = 2097156. The 101 in the message is the
    // limit of 100 and one byte more, which is enough to tell that a reply is too long.
    FakeInstrument::extra = 1 << 21;
    std::string reply, problem;
    EXPECT_EQ(ReadTraceReply(api, 1, F::Ascii, 100, reply, problem), VI_SUCCESS);
    EXPECT_EQ(problem, "the driver reports 2097156 bytes read where at most 101 were asked for");
    FakeInstrument::extra = 0;

    // A driver's failure is its own.
    FakeInstrument::reply.clear();
    // With the reply empty, the first read times out, and that status must come back unchanged.
    EXPECT_EQ(ReadTraceReply(api, 1, F::Ascii, 100, reply, problem), VEXONA_ERROR_TMO);
}

} // namespace
} // namespace zemra
