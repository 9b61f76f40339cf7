/*
 * Checks and fills in the command patterns that ask an instrument for a port's trace, collects the
 * reply from the driver and turns it into real and imaginary arrays. A command set is checked
 * first, then its placeholders are replaced. The reply is gathered into one string, at most one
 * byte past a limit derived from the point count, and that whole string is parsed. The reading
 * loop and the block parser share one header parser, so both agree on where a block starts and
 * ends. Parsers and checks report a refusal as a text for the user, an empty text meaning success;
 * only the driver's own failures travel as a status.
 */
#include "analyzer/TraceRead.h"

#include "text/Quoting.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace zemra {
namespace {

// The order matters: TraceCommandText pairs each entry with the value at the same index. Matching
// is case-sensitive, so "{Port}" is not a placeholder.
constexpr std::string_view Placeholders[] = {"{channel}", "{port}", "{stage}"};

std::string Key(std::string_view name) {
    return "[" + std::string(TraceCommandsSection) + "] " + std::string(name);
}

// Plain range comparison, independent of the locale and well defined for negative char values,
// which std::isdigit is not.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The first "{...}" of a command that is none of the placeholders, or an empty text.
std::string UnknownPlaceholder(std::string_view command) {
    // The search resumes one character after each known placeholder's brace, which is enough
    // because no placeholder contains a second one.
    for (std::size_t at = command.find('{'); at != std::string_view::npos; at = command.find('{', at + 1)) {
        const std::string_view rest = command.substr(at);
        // Taking the minimum before adding 1 keeps a missing "}" (npos) from wrapping to 0.
        // "{power}" has its "}" at 6, so 7 characters are returned; an unclosed brace yields at
        // most 21.
        if (std::none_of(std::begin(Placeholders), std::end(Placeholders),
                         [rest](std::string_view p) { return rest.starts_with(p); }))
            return std::string(rest.substr(0, std::min(rest.find('}'), std::size_t{20}) + 1));
    }
    return {};
}

// std::to_chars gives the shortest text that reads back as the same double, whatever the locale,
// and at most 24 characters of it, so 32 suffice. It writes no terminating NUL, hence the end
// pointer. Infinities and NaN come out as words.
std::string RealText(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Text of a reply as a message quotes it.
std::string Shown(std::string_view field) {
    return Quoted(field, 20);
}

// Only narrows the view, so the result points into the caller's text; a field of nothing but
// blanks becomes empty.
std::string_view TrimmedField(std::string_view field) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!field.empty() && blank(field.front()))
        field.remove_prefix(1);
    while (!field.empty() && blank(field.back()))
        field.remove_suffix(1);
    return field;
}

// Walks the reply comma by comma, even indexes going to `real` and odd ones to `imaginary`. A
// blank reply has no values and passes only when `points` is 0. When a later field is refused, the
// values before it have already been written to the arrays.
std::string ParseAscii(std::string_view reply, std::size_t points, double* real, double* imaginary) {
    reply = TrimmedField(reply);
    std::size_t values = 0;
    while (!reply.empty()) {
        const std::size_t comma = reply.find(',');
        // Without a comma the position is npos, and substr then takes all that remains.
        const std::string_view field = TrimmedField(reply.substr(0, comma));
        if (field.empty())
            return "value " + std::to_string(values + 1) + " of the reply is empty";
        // std::from_chars does not accept a leading plus sign, which instruments may send, so it
        // is dropped here.
        const std::string_view number = field.front() == '+' ? field.substr(1) : field;
        double value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // The end must be the field's end, or "1.5V" would pass as 1.5. A number too large for a
        // double is refused through `error`, while "inf" and "nan" do parse; NonFiniteTraceProblem
        // is the check for those.
        if (number.empty() || error != std::errc() || end != number.data() + number.size())
            return "value " + std::to_string(values + 1) + " of the reply is not a number: " + Shown(field);
        // Values beyond the arrays are still counted but not stored, so the message can give the
        // true count. Value index 5 lands in imaginary[2].
        if (values < 2 * points)
            (values % 2 == 0 ? real : imaginary)[values / 2] = value;
        ++values;
        if (comma == std::string_view::npos)
            break;
        reply.remove_prefix(comma + 1);
        // A comma at the end leaves an empty last value.
        if (TrimmedField(reply).empty())
            return "value " + std::to_string(values + 1) + " of the reply is empty";
    }
    // Must come before the pair count: 5 values divided by 2 give 2 and would pass for a channel
    // of 2 points.
    if (values % 2 != 0)
        return "the reply holds " + std::to_string(values) +
               " values, which are no whole real/imaginary pairs";
    if (values / 2 != points)
        return TraceCountProblem(values / 2, points);
    return {};
}

// The length of a block from its header "#<n><length>", and where its bytes start.
struct BlockHeader {
    // Offset from the start of the reply to the first data byte: for "#232" Start is 4 and Length
    // 32.
    std::size_t Start = 0;
    std::uint64_t Length = 0;
};

// "#", the digit count and at most nine digits of length. A reply of this many bytes has either a
// complete header or an invalid one.
constexpr std::size_t LongestBlockHeader = 2 + 9;

// The header of a block reply, nullopt while it is incomplete; `problem` says why it is not one.
std::optional<BlockHeader> ParseBlockHeader(std::string_view reply, std::string& problem) {
    // A null result with `problem` untouched means that more bytes are needed, so callers pass in
    // an empty `problem` and test it before the result.
    if (reply.empty())
        return std::nullopt;
    if (reply[0] != '#') {
        problem = "the reply is not an IEEE 488.2 block: it does not start with #";
        return std::nullopt;
    }
    if (reply.size() < 2)
        return std::nullopt;
    if (reply[1] == '0') {
        problem =
            "the reply is an indefinite-length block (#0), which is not read: only a definite length is";
        return std::nullopt;
    }
    if (!IsDigit(reply[1])) {
        problem = "the reply is not an IEEE 488.2 block: # is not followed by the digit count of its length";
        return std::nullopt;
    }
    // From 1 to 9, as 0 was turned away above; the length field is therefore not empty.
    const std::size_t digits = static_cast<std::size_t>(reply[1] - '0');
    if (reply.size() < 2 + digits)
        return std::nullopt;
    const std::string_view length = reply.substr(2, digits);
    if (!std::all_of(length.begin(), length.end(), IsDigit)) {
        problem = "the block's length " + Shown(length) + " is not a number";
        return std::nullopt;
    }
    BlockHeader header{2 + digits, 0};
    // The result needs no check: the field is all digits, and nine of them fit easily in 64 bits.
    std::from_chars(length.data(), length.data() + length.size(), header.Length);
    return header;
}

// All checks come before the first write, so a refused block leaves both arrays as they were. Two
// points need "#232", 32 bytes and at most a line end.
std::string ParseBlock(std::string_view reply, std::size_t points, double* real, double* imaginary) {
    std::string problem;
    const std::optional<BlockHeader> header = ParseBlockHeader(reply, problem);
    if (!problem.empty())
        return problem;
    if (!header)
        return "the block's header is cut short";
    // Cannot wrap, because a header is returned only when the reply holds all of it.
    const std::size_t available = reply.size() - header->Start;
    // Has to precede the substr below, which would throw for a start past the end of the reply.
    if (header->Length > available)
        return "the block is cut short: " + std::to_string(available) + " of its " +
               std::to_string(header->Length) + " bytes arrived";
    const std::string_view rest = reply.substr(header->Start + static_cast<std::size_t>(header->Length));
    if (!rest.empty() && rest != "\n" && rest != "\r\n")
        return "the reply runs on for " + std::to_string(rest.size()) + " bytes past its block";
    if (header->Length % 16 != 0)
        return "the block holds " + std::to_string(header->Length) +
               " bytes, which are no whole real/imaginary pairs of 8-byte numbers";
    const std::size_t count = static_cast<std::size_t>(header->Length / 16);
    if (count != points)
        return TraceCountProblem(count, points);
    // Unsigned bytes, since a negative char would be sign-extended and spoil the higher bits when
    // widened.
    const auto* bytes = reinterpret_cast<const unsigned char*>(reply.data() + header->Start);
    // Builds each number from its bytes, lowest first, so the result depends neither on the host's
    // byte order nor on the alignment of the data. Each call advances `bytes` by 8.
    const auto next = [&bytes] {
        std::uint64_t bits = 0;
        for (int byte = 0; byte < 8; ++byte)
            bits |= std::uint64_t{bytes[byte]} << (8 * byte);
        bytes += 8;
        return std::bit_cast<double>(bits);
    };
    // Stays within the block because its length was found to be exactly 16 * points. The two calls
    // are separate statements to fix their order, real part first.
    for (std::size_t k = 0; k < points; ++k) {
        real[k] = next();
        imaginary[k] = next();
    }
    return {};
}

} // namespace

std::string StageText(bool afterFixture) {
    return afterFixture ? "after the fixture" : "before the fixture";
}

std::vector<std::string> MeasurementComments(const std::string& resource, const PortTrace& trace,
                                             const std::string& date) {
    return {
        "Zemra PXI measurement",
        "Resource: " + EscapeControlCharacters(resource),
        "Port: Channel" + std::to_string(trace.Channel) + ":Port" + std::to_string(trace.Port),
        "Stage: " + StageText(trace.AfterFixture) +
            (trace.AfterFixture ? " (as the analyzer shows it)" : " (the bare DUT)"),
        "Date: " + date,
    };
}

std::optional<TraceReplyFormat> TraceReplyFormatOf(std::string_view text) {
    // Only `text` is lowered, so `word` must be given in lower case. The four-iterator std::equal
    // also compares lengths, and blanks are not trimmed: "asc" and " ascii" both fail.
    const auto equal = [text](std::string_view word) {
        return std::equal(text.begin(), text.end(), word.begin(), word.end(),
                          [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + ('a' - 'A') : a) == b; });
    };
    if (equal("ascii"))
        return TraceReplyFormat::Ascii;
    if (equal("block"))
        return TraceReplyFormat::Block;
    return std::nullopt;
}

// Missing keys are collected and reported together; the later checks stop at the first fault. An
// empty Select is accepted as long as Query holds {stage}.
std::string TraceCommandProblem(const TraceCommandSet& commands) {
    std::string missing;
    const auto need = [&missing](const std::string& value, std::string_view key) {
        if (value.empty())
            missing += (missing.empty() ? "" : ", ") + std::string(key);
    };
    need(commands.Query, "Query");
    need(commands.Format, "Format (ascii or block)");
    const bool staged = commands.Select.find("{stage}") != std::string::npos ||
                        commands.Query.find("{stage}") != std::string::npos;
    // Before and After are required only when a pattern would use them.
    if (staged) {
        need(commands.Before, "Before");
        need(commands.After, "After");
    }
    if (!missing.empty())
        return "the driver has no " + std::string(PortReflectionDataName) +
               "; to read the trace through its direct-I/O pair, set " + missing + " in the [" +
               std::string(TraceCommandsSection) + "] section of the settings file";
    if (!TraceReplyFormatOf(commands.Format))
        return Key("Format") + "=" + commands.Format + " is neither ascii nor block";
    // Runs before the {stage} check so that a misspelling such as "{Stage}" is named itself
    // instead of being reported as a missing {stage}.
    for (const auto& [command, name] :
         {std::pair{&commands.Select, "Select"}, std::pair{&commands.Query, "Query"}})
        if (const std::string unknown = UnknownPlaceholder(*command); !unknown.empty())
            return Key(name) + " holds " + unknown + ", which is none of {channel}, {port} and {stage}";
    if (!staged)
        return "neither " + Key("Select") +
               " nor Query holds {stage}: the trace before the fixture and the "
               "one after it would be read alike";
    return {};
}

// One pass from left to right: inserted values are not scanned again, so braces within `stage`
// stay as they are. Braces that start no placeholder are copied like other characters.
std::string TraceCommandText(std::string_view pattern, int channel, int port, std::string_view stage) {
    // Same order as Placeholders.
    const std::string values[] = {std::to_string(channel), std::to_string(port), std::string(stage)};
    std::string text;
    while (!pattern.empty()) {
        bool replaced = false;
        for (std::size_t i = 0; i < std::size(Placeholders); ++i) {
            if (pattern.starts_with(Placeholders[i])) {
                text += values[i];
                pattern.remove_prefix(Placeholders[i].size());
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            text += pattern.front();
            pattern.remove_prefix(1);
        }
    }
    return text;
}

// For 201 points a block may take 11 + 3216 + 2 = 3229 bytes, an ASCII reply 2 * 201 * 64 + 64 =
// 25792.
std::size_t LargestTraceReply(TraceReplyFormat format, std::size_t points) {
    // An ASCII number takes at most 24 characters in its shortest form; leading zeros or spaces of an
    // instrument's fixed width fit in the margin.
    return format == TraceReplyFormat::Block ? 2 + 9 + 16 * points + 2 : 2 * points * 64 + 64;
}

// VI_SUCCESS alone does not mean a usable reply: `problem` must be empty too, and the text may
// still be incomplete or malformed, which ParseTraceReply finds out.
ViStatus ReadTraceReply(const DriverApi& api, ViSession session, TraceReplyFormat format, std::size_t largest,
                        std::string& reply, std::string& problem) {
    // Large enough that a long reply takes a few reads, small enough not to matter for a short one.
    constexpr std::size_t Chunk = std::size_t{1} << 20;
    reply.clear();
    problem.clear();
    const auto tooLong = [&] {
        problem = "the reply is longer than the " + std::to_string(largest) +
                  " bytes that the channel's points can take";
        return VI_SUCCESS;
    };
    for (;;) {
        std::size_t want = Chunk;
        if (format == TraceReplyFormat::Block) {
            // The header first, "#" and at most nine digits of length, so that no later read can end
            // exactly where the block does and leave open whether its newline follows.
            want = LongestBlockHeader;
            std::string invalid;
            const std::optional<BlockHeader> header = ParseBlockHeader(reply, invalid);
            if (!invalid.empty())
                return VI_SUCCESS; // the parser names the fault
            if (header) {
                if (header->Length > largest)
                    return tooLong();
                // With "#232" the block ends at 36. After the first 11 bytes, 36 - 11 + 1 = 26 are
                // requested: 25 arriving is a short read and ends the reply, 26 ending in a
                // newline end it at the top of the next turn, and a "\r" there leads to one more
                // read of a single byte.
                const std::size_t end = header->Start + static_cast<std::size_t>(header->Length);
                // Past the block only its line end may follow; the parser refuses anything else.
                if (reply.size() > end && (reply.back() == '\n' || reply.size() > end + 1))
                    return VI_SUCCESS;
                // The block's rest and its newline; after the block, its line end byte by byte.
                want = reply.size() < end ? std::min(Chunk, end - reply.size() + 1) : 1;
            }
        } else if (!reply.empty() && reply.back() == '\n') {
            return VI_SUCCESS;
        }
        // Must precede the subtraction below, which would wrap around for a reply already past the
        // limit.
        if (reply.size() > largest)
            return tooLong();
        // One byte beyond the limit may be requested, so that a reply of exactly `largest` bytes
        // can be told from a longer one. The request is at least 1 here.
        want = std::min(want, largest + 1 - reply.size());
        const std::size_t before = reply.size();
        // The driver writes straight into the string's new tail, which each path below cuts back
        // to what really arrived.
        reply.resize(before + want);
        ViInt32 read = 0;
        const ViStatus status =
            api.ReadInstrData(session, static_cast<ViInt32>(want), reply.data() + before, &read);
        // Only negative codes are failures; a positive one, such as the warning that the buffer
        // was filled and more follows, goes on. Bytes of earlier reads stay in `reply`.
        if (status < 0) {
            reply.resize(before);
            return status;
        }
        // The sign is tested before the cast, which would turn a negative count into a huge one.
        if (read < 0 || static_cast<std::size_t>(read) > want) {
            reply.resize(before);
            problem = "the driver reports " + std::to_string(read) + " bytes read where at most " +
                      std::to_string(want) + " were asked for";
            return VI_SUCCESS;
        }
        reply.resize(before + static_cast<std::size_t>(read));
        // A read of 0 bytes also ends here, so each further turn has added at least one byte and
        // the loop is bounded by `largest`.
        if (static_cast<std::size_t>(read) < want)
            return reply.size() > largest ? tooLong() : VI_SUCCESS;
    }
}

// Both arrays must have room for `points` values. After a refusal their contents are not to be
// used, as an ASCII reply may have filled them in part.
std::string ParseTraceReply(TraceReplyFormat format, std::string_view reply, std::size_t points, double* real,
                            double* imaginary) {
    return format == TraceReplyFormat::Block ? ParseBlock(reply, points, real, imaginary)
                                             : ParseAscii(reply, points, real, imaginary);
}

std::string TraceCountProblem(std::size_t count, std::size_t points) {
    const auto pointsText = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " point" : " points"); };
    return "the trace holds " + pointsText(count) + " where the channel has " + pointsText(points);
}

// Both arrays must be at least as long as `frequencies`. The point number in the message counts
// from 1, so k = 0 is reported as point 1.
std::string NonFiniteTraceProblem(const std::vector<double>& frequencies, const double* real,
                                  const double* imaginary) {
    for (std::size_t k = 0; k < frequencies.size(); ++k)
        if (!std::isfinite(real[k]) || !std::isfinite(imaginary[k]))
            return "the trace holds a value that is not finite at point " + std::to_string(k + 1) + " (" +
                   RealText(frequencies[k]) + " Hz): " + RealText(real[k]) + ", " + RealText(imaginary[k]);
    return {};
}

} // namespace zemra
