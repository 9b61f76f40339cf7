#pragma once

#include "analyzer/DriverLibrary.h"
#include "model/SParameters.h"
#include "settings/TraceCommands.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zemra {

// A port's reflection as the analyzer measured it in the channel's last sweep.
struct PortTrace {
    int Channel = 0;
    int Port = 0;
    bool AfterFixture = false;
    // The channel's frequencies in hertz, in its order; Reflection[k] (linear, 50 ohm) belongs to
    // Frequencies[k].
    std::vector<double> Frequencies;
    std::vector<TComplex> Reflection;
};

enum class MeasureResult { Success, DriverFailure, ProgramFailure };

// How a measurement ended: the driver's text (also on success), or this program's own for a failure
// that lies outside the driver, and on success the trace.
struct MeasurementOutcome {
    MeasureResult Result = MeasureResult::ProgramFailure;
    std::string Message;
    std::shared_ptr<const PortTrace> Trace;
    // What was asked: the port number and the stage, also when no trace came.
    int Port = 0;
    bool AfterFixture = false;
    // The driver's entry point that failed, for a DriverFailure ("VexoNA_PortReflectionData");
    // empty otherwise.
    std::string FailedCall;
};

// "before the fixture" or "after the fixture".
std::string StageText(bool afterFixture);

// The comment lines of a file of a measured trace: what was measured, where, at which stage and
// when; the resource with its control characters escaped.
std::vector<std::string> MeasurementComments(const std::string& resource, const PortTrace& trace,
                                             const std::string& date);

// The reply formats of a trace query through direct I/O: comma-separated real/imaginary pairs in
// ASCII, or an IEEE 488.2 definite-length block (#<n><length><bytes>) of little-endian doubles, real
// and imaginary part by turns. Either may end in a newline.
enum class TraceReplyFormat { Ascii, Block };
// "ascii" or "block", in any case.
std::optional<TraceReplyFormat> TraceReplyFormatOf(std::string_view text);

// Why the command set cannot read a trace, naming the keys of the [TraceCommands] section to set or
// mend; empty when it can. Query and Format are needed; {stage} must appear in Select or Query, and
// then Before and After say what it becomes; a placeholder other than {channel}, {port} and {stage}
// is refused.
std::string TraceCommandProblem(const TraceCommandSet& commands);

// A command with {channel} and {port} replaced by the numbers in decimal and {stage} by `stage`;
// nothing else of it changes.
std::string TraceCommandText(std::string_view pattern, int channel, int port, std::string_view stage);

// The most bytes a reply of `points` points may take in a format: more is refused unread.
std::size_t LargestTraceReply(TraceReplyFormat format, std::size_t points);

// Reads the reply of a trace query through the driver's ReadInstrData until the reply ends: a read
// that copies fewer bytes than asked, a newline that ends an ASCII reply, or a block and its newline.
// A block's header is read first; later reads ask for what it leaves plus one byte for the newline,
// so that no read waits for bytes that do not come. Returns the driver's failure, or VI_SUCCESS with
// `problem` set when the driver misbehaves or the reply grows past `largest` bytes.
ViStatus ReadTraceReply(const DriverApi& api, ViSession session, TraceReplyFormat format, std::size_t largest,
                        std::string& reply, std::string& problem);

// Parses a reply of exactly `points` points into real[0, points) and imaginary[0, points); a reply
// with another count, a field that is not a number, or a block whose header, length or end is not as
// the format has it is refused, and nothing is read past the reply. Numbers are read locale-free.
// Returns why the reply is refused, or an empty text.
std::string ParseTraceReply(TraceReplyFormat format, std::string_view reply, std::size_t points, double* real,
                            double* imaginary);

// The text that a trace of `count` points was returned where the channel has `points`.
std::string TraceCountProblem(std::size_t count, std::size_t points);

// Why a trace cannot be used: the first point whose real or imaginary part is not finite, named with
// its frequency. Empty when every value is finite.
std::string NonFiniteTraceProblem(const std::vector<double>& frequencies, const double* real,
                                  const double* imaginary);

} // namespace zemra
