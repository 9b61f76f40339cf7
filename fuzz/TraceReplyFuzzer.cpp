// A trace reply from an instrument, read through the direct-I/O pair in pieces of any size and parsed
// in either format: nothing is read past the reply or written past the points, and a reply taken is
// one of exactly the points asked for.
#include "FuzzSupport.h"
#include "analyzer/TraceRead.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using zemra::fuzz::Check;

namespace {

// The reply, handed out in pieces whose sizes come from the input as well.
std::string_view reply;
std::string_view pieces;
std::size_t at = 0;

ViStatus _VI_FUNC Read(ViSession, ViInt32 count, ViChar* buffer, ViInt32* read) {
    *read = 0;
    if (at >= reply.size())
        return VEXONA_ERROR_TMO;
    std::size_t n = std::min(reply.size() - at, static_cast<std::size_t>(count));
    if (!pieces.empty()) {
        // A short read ends a reply: a piece shorter than asked for is the last one.
        const std::size_t piece = static_cast<unsigned char>(pieces.front()) + 1;
        pieces.remove_prefix(1);
        n = std::min(n, piece);
        if (n < static_cast<std::size_t>(count))
            reply = reply.substr(0, at + n);
    }
    std::memcpy(buffer, reply.data() + at, n);
    at += n;
    *read = static_cast<ViInt32>(n);
    return VI_SUCCESS;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t points = static_cast<unsigned char>(input[0]) % 8;
    const auto format = input[1] % 2 == 0 ? zemra::TraceReplyFormat::Ascii : zemra::TraceReplyFormat::Block;
    const std::string_view rest = input.substr(2);
    const std::size_t split = rest.find('\x7f');
    reply = rest.substr(0, split);
    pieces = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
    at = 0;

    zemra::DriverApi api;
    api.ReadInstrData = &Read;
    std::string read;
    std::string problem;
    const ViStatus status =
        zemra::ReadTraceReply(api, 1, format, zemra::LargestTraceReply(format, points), read, problem);
    if (status < 0)
        return 0;
    Check(read.size() <= zemra::LargestTraceReply(format, points) + 1, "a reply no longer than its limit");
    Check(std::string_view(read) == reply.substr(0, read.size()), "the reply as the instrument sent it");

    // The arrays exactly as long as the points, so that a write past them trips the sanitizer.
    std::vector<double> real(points), imaginary(points);
    if (problem.empty())
        problem = zemra::ParseTraceReply(format, read, points, real.data(), imaginary.data());
    if (problem.empty() && points > 0)
        zemra::NonFiniteTraceProblem(std::vector<double>(points, 1e9), real.data(), imaginary.data());
    return 0;
}
