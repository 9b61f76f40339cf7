/*
 * Answers the driver calls of a network analyzer from memory. InitWithOptions builds a session
 * from the option text; attribute calls pass through Access, which finds the session and checks
 * the attribute, and then read or change the state of a channel's port. Trace reads, whether by
 * PortReflectionData or by commands sent through WriteInstrData and fetched by ReadInstrData, meet
 * in Measure, which combines DUT, noise and fixture networks. Errors go through Fail, which keeps
 * the detail that ErrorMessage later adds. The public calls take mutex_ first, and helpers such as
 * Access, Fail, Measure and RunCommand run with it held and take no lock themselves.
 */
#include "Simulator.h"

#include "FixtureFile.h"
#include "fileio/FileNames.h"
#include "model/Rf.h"
#include "text/Numbers.h"
#include "text/Strings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <optional>

namespace zemra::sim {
namespace {

using AttrType = Simulator::AttrType;

// The form of repeated capability that an attribute needs or a name has: no text, Channel<n>, or
// Channel<n>:Port<k>. Access demands that the two agree.
enum class Scope { Instrument, Channel, Port };

// One row of the table that Access checks a call against before any state is touched.
struct AttributeInfo {
    ViAttr Id;
    AttrType Type;
    Scope Kind;
    bool Writable;
};

// The accessors pick a field by id and let a final branch take what is left, so a new row also
// needs its own branch there; without one, a new Boolean would change Deembed in SetBoolean. No
// row is Real64.
constexpr AttributeInfo Attributes[] = {
    {VEXONA_ATTR_CHANNEL_POINTS, AttrType::Int32, Scope::Channel, false},
    {VEXONA_ATTR_ACTIVE_CHANNEL, AttrType::Int32, Scope::Instrument, true},
    {VEXONA_ATTR_FIXTURE_SIMULATOR_STATE, AttrType::Boolean, Scope::Port, true},
    {VEXONA_ATTR_DEEMBED_STATE, AttrType::Boolean, Scope::Port, true},
    {VEXONA_ATTR_DEEMBED_FILE_STATE, AttrType::Boolean, Scope::Port, true},
    {VEXONA_ATTR_DEEMBED_FILE_NAME, AttrType::String, Scope::Port, true},
    {VEXONA_ATTR_EMBED_STATE, AttrType::Boolean, Scope::Port, true},
    {VEXONA_ATTR_EMBED_FILE_STATE, AttrType::Boolean, Scope::Port, true},
    {VEXONA_ATTR_EMBED_FILE_NAME, AttrType::String, Scope::Port, true},
};

// The result points into the constant table, so it stays valid; an unknown id gives null.
const AttributeInfo* FindAttribute(ViAttr id) {
    const auto found = std::find_if(std::begin(Attributes), std::end(Attributes),
                                    [id](const AttributeInfo& a) { return a.Id == id; });
    return found == std::end(Attributes) ? nullptr : found;
}

struct MessageEntry {
    ViStatus Status;
    const char* Text;
};

// Texts without their final full stop: an elaboration follows after ": ".
constexpr MessageEntry Messages[] = {
    {VI_SUCCESS, "Success"},
    {VEXONA_ERROR_INVALID_ATTRIBUTE, "Attribute ID not recognized"},
    {VEXONA_ERROR_ATTR_NOT_WRITABLE, "The attribute is read-only"},
    {VEXONA_ERROR_INVALID_VALUE, "Invalid value for parameter or attribute"},
    {VEXONA_ERROR_TYPES_DO_NOT_MATCH, "The attribute has another data type"},
    {VEXONA_ERROR_UNKNOWN_CHANNEL_NAME, "Unknown channel or repeated capability name"},
    {VEXONA_ERROR_CHANNEL_NAME_REQUIRED, "A channel or repeated capability name is required"},
    {VEXONA_ERROR_MISSING_OPTION_NAME, "The option string lacks an option name"},
    {VEXONA_ERROR_MISSING_OPTION_VALUE, "The option string lacks an option value"},
    {VEXONA_ERROR_BAD_OPTION_NAME, "The option string holds an unknown option name"},
    {VEXONA_ERROR_BAD_OPTION_VALUE, "The option string holds an invalid option value"},
    {VEXONA_ERROR_INVALID_SESSION_HANDLE, "The session handle is not valid"},
    {VEXONA_ERROR_RSRC_NFOUND, "The resource was not found"},
    {VEXONA_WARN_UNKNOWN_STATUS, "Warning: the status code is not known"},
    {VEXONA_SUCCESS_MAX_CNT, "The read filled its buffer; more of the reply follows"},
    {VEXONA_ERROR_TMO, "Timeout expired before the operation completed"},
    {VEXONA_ERROR_FIXTURE_FILE, "The fixture file cannot be used"},
    {VEXONA_ERROR_SIMULATED_FAULT, "Simulated fault"},
    {VEXONA_ERROR_DUT_FILE, "The DUT file cannot be used"},
    {VEXONA_ERROR_UNKNOWN_COMMAND, "The instrument does not understand the command"},
};

// Having no entry is not an error here: ErrorMessage turns nullopt into a text with the bare
// number and a warning status.
std::optional<std::string> BaseMessage(ViStatus status) {
    for (const MessageEntry& entry : Messages) {
        if (entry.Status == status) {
            return std::string(entry.Text);
        }
    }
    return std::nullopt;
}

// "Channel<n>" or "Channel<n>:Port<k>", numbers in decimal without leading zeros.
struct Capability {
    // Channel and Port stay 0 where the name does not give them, so Kind tells which of them may
    // be used.
    Scope Kind = Scope::Instrument;
    int Channel = 0;
    int Port = 0;
};

// The test of the first character refuses "0", "+1" and "01". Each number thus has a single
// spelling, which lets fault capabilities be compared as plain text. The limit max is included.
std::optional<int> PositiveNumber(std::string_view text, int max) {
    if (text.empty() || text.front() < '1' || text.front() > '9') {
        return std::nullopt;
    }
    const auto n = ParseInteger<int>(text);
    return n && *n <= max ? n : std::nullopt;
}

// Names are case-sensitive, unlike option names. "Channel2:Port1" loses "Channel", gives channel 2
// from the text before the colon, and then port 1 from what follows ":Port". An empty text is
// valid and means the whole instrument, so callers that need a channel must check Kind.
std::optional<Capability> ParseCapability(std::string_view text, int ports) {
    if (text.empty()) {
        return Capability{};
    }
    constexpr std::string_view channelWord = "Channel";
    constexpr std::string_view portWord = ":Port";
    if (!text.starts_with(channelWord)) {
        return std::nullopt;
    }
    text.remove_prefix(channelWord.size());
    const auto colon = text.find(':');
    // Without a colon, find gives npos and substr takes the whole remainder.
    const auto channel = PositiveNumber(text.substr(0, colon), ChannelCount);
    if (!channel) {
        return std::nullopt;
    }
    if (colon == std::string_view::npos) {
        return Capability{Scope::Channel, *channel, 0};
    }
    text.remove_prefix(colon);
    if (!text.starts_with(portWord)) {
        return std::nullopt;
    }
    const auto port = PositiveNumber(text.substr(portWord.size()), ports);
    if (!port) {
        return std::nullopt;
    }
    return Capability{Scope::Port, *channel, *port};
}

// An unset variable and an empty one both give an empty text.
std::string Environment(const char* name) {
#ifdef _MSC_VER // getenv is deprecated there
    char* value = nullptr;
    std::size_t size = 0;
    // _dupenv_s also reports success for a variable that is not set, and then leaves value null,
    // so both results are tested.
    if (_dupenv_s(&value, &size, name) != 0 || value == nullptr) {
        return {};
    }
    std::string text(value);
    // The buffer from _dupenv_s belongs to the caller and is freed once its text has been copied.
    std::free(value);
    return text;
#else
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
#endif
}

// One resource is always present; more can be listed, separated by commas, in the environment
// variable. It is read anew on each call, so a change counts from the next session open that needs
// it.
bool ResourcePresent(std::string_view resource) {
    if (EqualsNoCase(resource, "PXI1Slot3")) {
        return true;
    }
    // The text needs a name of its own: the entries of Split are views into it and must not
    // outlive it.
    const std::string listed = Environment("VEXONA_SIM_RESOURCES");
    for (std::string_view entry : Split(listed, ',')) {
        if (!Trim(entry).empty() && EqualsNoCase(Trim(entry), resource)) {
            return true;
        }
    }
    return false;
}

// A null pointer is logged without quotation marks, so it can be told from an empty text, which is
// logged as "".
std::string Quote(ViConstString text) {
    return text == nullptr ? std::string("NULL") : "\"" + std::string(text) + "\"";
}

// The parenthesis is left open so that the caller can add its arguments and close it: for
// "Channel1" and id 7 the text ends in ("Channel1", 7.
std::string Call(std::string_view name, ViConstString repCap, ViAttr id) {
    return std::string(name) + "(" + Quote(repCap) + ", " + std::to_string(id);
}

// Fixed notation can need 309 digits before the decimal point for the largest double, hence the
// long buffer. to_chars writes no NUL, so result.ptr marks the end. 6e9 becomes "6000000000 Hz".
std::string HertzText(double value) {
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, result.ptr) + " Hz";
}

// This must stay the spelling that ParseCapability accepts, because Measure compares it with the
// capability of the injected faults.
std::string PortName(int channel, int port) {
    return "Channel" + std::to_string(channel) + ":Port" + std::to_string(port);
}

// Two independent standard normal numbers (Box-Muller) from the generator, whose output the standard
// fixes, so that a seed gives the same noise on every platform.
TComplex NormalPair(std::mt19937_64& generator) {
    // The shift by 11 leaves 53 random bits, which a double holds exactly; multiplying by 2^-53
    // brings them into [0, 1).
    constexpr double unit = 0x1p-53;
    // Subtracting from 1 moves the possible zero to the other end, so the logarithm below never
    // gets 0. The two draws are separate statements because their order must be fixed for the
    // sequence to repeat.
    const double u1 = 1.0 - static_cast<double>(generator() >> 11) * unit; // (0, 1]
    const double u2 = static_cast<double>(generator() >> 11) * unit;
    const double radius = std::sqrt(-2.0 * std::log(u1));
    const double angle = 2.0 * std::numbers::pi * u2;
    return {radius * std::cos(angle), radius * std::sin(angle)};
}

// The reply of a trace query: comma-separated real/imaginary pairs, or an IEEE 488.2 definite-length
// block of little-endian doubles; either ends in a newline.
void FormatReply(bool block, std::size_t count, const double* real, const double* imaginary,
                 std::string& out) {
    // Clearing first drops the previous reply, so the text never mixes two queries.
    out.clear();
    if (!block) {
        // The 48 bytes per pair are only a reservation; the string still grows if the numbers need
        // more.
        out.reserve(count * 48 + 1);
        for (std::size_t k = 0; k < count; ++k) {
            if (k > 0) {
                out += ',';
            }
            out += NumberText(real[k]);
            out += ',';
            out += NumberText(imaginary[k]);
        }
        out += '\n';
        return;
    }
    // Each pair takes two doubles of 8 bytes. For 201 points the length is "3216", the header
    // "#43216", and the whole reply 2 + 4 + 3216 + 1 = 3223 bytes.
    const std::string length = std::to_string(count * 16);
    out.reserve(2 + length.size() + count * 16 + 1);
    out += '#';
    // The header has one character for the number of length digits, so it must not exceed 9. The
    // largest sweep, 100003 points, gives 1600048 bytes and thus 7.
    out += static_cast<char>('0' + length.size());
    out += length;
    const auto appendDouble = [&out](double value) {
        // Shifting the bits out from the lowest byte up gives little-endian output whatever the
        // byte order of the host.
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (int byte = 0; byte < 8; ++byte) {
            out += static_cast<char>((bits >> (8 * byte)) & 0xFF);
        }
    };
    for (std::size_t k = 0; k < count; ++k) {
        appendDouble(real[k]);
        appendDouble(imaginary[k]);
    }
    out += '\n';
}

// Copies text into an IVI string buffer: at most `size` bytes, NUL included.
void CopyText(const std::string& text, ViChar* buffer, std::size_t size) {
    // size must be at least 1, or size - 1 would wrap round; callers with a variable size test it
    // first. "abcdef" into 4 bytes becomes "abc" and the NUL.
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

} // namespace

// The oldest entry makes room for the new one, so the log cannot grow without limit. Driver calls
// record themselves before they check their arguments, so refused calls appear as well.
void Simulator::Record(std::string call) {
    if (log_.size() == MaxLogEntries) {
        log_.pop_front();
    }
    log_.push_back(std::move(call));
}

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive at once.
Simulator& Simulator::Instance() {
    static Simulator simulator;
    return simulator;
}

// Keeps only the latest error of each session. Errors without an open session share entry 0, which
// InitWithOptions never gives out as a handle. Returning the status lets callers record and leave
// in one statement.
ViStatus Simulator::Fail(ViSession vi, ViStatus status, std::string detail) {
    lastErrors_[sessions_.count(vi) != 0 ? vi : 0] = {status, std::move(detail)};
    return status;
}

// The common gate of the attribute calls. The order of its checks decides which error a call with
// several mistakes gets. target is filled only on success, and an injected warning travels in
// target.Outcome instead of the return value, so the caller can still do its work and then return
// that.
ViStatus Simulator::Access(ViSession vi, ViConstString repCap, ViAttr id, AttrType type, bool write,
                           Target& target) {
    const auto session = sessions_.find(vi);
    if (session == sessions_.end()) {
        return Fail(vi, VEXONA_ERROR_INVALID_SESSION_HANDLE, std::to_string(vi));
    }
    const AttributeInfo* info = FindAttribute(id);
    if (info == nullptr) {
        return Fail(vi, VEXONA_ERROR_INVALID_ATTRIBUTE, std::to_string(id));
    }
    if (info->Type != type) {
        return Fail(vi, VEXONA_ERROR_TYPES_DO_NOT_MATCH, std::to_string(id));
    }
    const std::string capability = repCap == nullptr ? std::string() : std::string(repCap);
    // This comes before parsing because an empty name parses well as the instrument scope and
    // would otherwise be reported as unknown, not as missing.
    if (capability.empty() && info->Kind != Scope::Instrument) {
        return Fail(vi, VEXONA_ERROR_CHANNEL_NAME_REQUIRED, std::to_string(id));
    }
    const auto parsed = ParseCapability(capability, session->second.Setup.Ports);
    // A valid name of the wrong scope is refused too, such as "Channel1" for a port attribute.
    if (!parsed || parsed->Kind != info->Kind) {
        return Fail(vi, VEXONA_ERROR_UNKNOWN_CHANNEL_NAME, capability);
    }
    if (write && !info->Writable) {
        return Fail(vi, VEXONA_ERROR_ATTR_NOT_WRITABLE, std::to_string(id));
    }
    // Faults are looked at last, so they hit only accesses that would otherwise pass. The first
    // matching negative status ends the call; among other matches the last one wins, so 3 followed
    // by 5 gives 5.
    ViStatus outcome = VI_SUCCESS;
    for (const InjectedFault& fault : session->second.Setup.Faults) {
        if (fault.Target == FaultTarget::Attribute && fault.Attribute == id &&
            fault.Capability == capability) {
            if (fault.Status < 0) {
                return Fail(vi, fault.Status, std::to_string(id) + "@" + capability);
            }
            outcome = fault.Status;
        }
    }
    // Owner points into sessions_, so it may be used only while the caller still holds the lock.
    target = {&session->second, parsed->Channel, parsed->Port, outcome};
    return VI_SUCCESS;
}

ViStatus Simulator::Close(ViSession vi) {
    std::lock_guard lock(mutex_);
    Record("close()");
    // The session is erased before anything else, so closing a handle twice fails the second time
    // and that error lands in entry 0.
    if (sessions_.erase(vi) == 0) {
        return Fail(vi, VEXONA_ERROR_INVALID_SESSION_HANDLE, std::to_string(vi));
    }
    // Without this, a later session given the same number would start with the old session's
    // error.
    lastErrors_.erase(vi);
    return VI_SUCCESS;
}

// Everything that can be refused comes before the entry in sessions_ is made, so a failed open
// leaves no session behind, and a handle of 0 if there is a place for one. Its errors are kept in
// entry 0, where ErrorMessage finds them for that handle.
ViStatus Simulator::InitWithOptions(ViConstString resource, ViBoolean idQuery, ViBoolean reset,
                                    ViConstString options, ViSession* vi) {
    std::lock_guard lock(mutex_);
    Record("InitWithOptions(" + Quote(resource) + ", " + std::to_string(idQuery) + ", " +
           std::to_string(reset) + ", " + Quote(options) + ")");
    if (vi == nullptr) {
        return Fail(0, VEXONA_ERROR_INVALID_VALUE, "no place for the session handle");
    }
    *vi = 0;
    // Parsing goes into a local object, so the settings of a text that fails halfway are dropped
    // with it.
    SessionOptions parsed;
    if (const ParseResult result = ParseOptionString(options == nullptr ? "" : options, parsed);
        result.Status != VI_SUCCESS) {
        return Fail(0, result.Status, result.Detail);
    }
    const std::string_view name = Trim(resource == nullptr ? "" : resource);
    if (name.empty()) {
        return Fail(0, VEXONA_ERROR_RSRC_NFOUND, "");
    }
    // Simulate waives the search for the resource, but the name must still not be empty.
    if (!parsed.Simulate && !ResourcePresent(name)) {
        return Fail(0, VEXONA_ERROR_RSRC_NFOUND, std::string(name));
    }
    // The DUTs are read when the session opens, with the program's own reader.
    std::array<std::shared_ptr<const DutData>, MaxPorts> duts;
    // Going through all MaxPorts entries is harmless on a smaller analyzer: ParseDriverSetup has
    // refused files for ports it does not have.
    for (std::size_t port = 0; port < duts.size(); ++port) {
        const std::string& file = parsed.Setup.DutFiles[port];
        if (file.empty()) {
            continue;
        }
        try {
            // The reader reports trouble by exception. It is caught here and becomes a status,
            // with the port counted from 1 as in the option text.
            duts[port] = std::make_shared<const DutData>(ReadTouchstoneFile(PathFromNative(file)));
        } catch (const std::exception& e) {
            return Fail(0, VEXONA_ERROR_DUT_FILE, "Dut" + std::to_string(port + 1) + ": " + e.what());
        }
    }
    // Zero stands for no session and must not be given out. Handles still in use are passed over,
    // which matters once the counter has wrapped round.
    while (nextSession_ == 0 || sessions_.count(nextSession_) != 0) {
        ++nextSession_;
    }
    Session& session = sessions_[nextSession_];
    session.Duts = std::move(duts);
    session.Setup = std::move(parsed.Setup);
    // The active channel is copied because SetInt32 changes the session's value, while Setup keeps
    // what was configured.
    session.ActiveChannel = session.Setup.ActiveChannel;
    // The frequencies are computed once, from the settings just moved in. FrequencyData, the
    // fixture check and Measure all index this one list.
    session.Sweep = LinearSweep(session.Setup.Start, session.Setup.Stop, session.Setup.Points);
    *vi = nextSession_++;
    return VI_SUCCESS;
}

// The call takes no buffer size, so message must have room for VEXONA_ERROR_MESSAGE_SIZE bytes.
ViStatus Simulator::ErrorMessage(ViSession vi, ViStatus code, ViChar* message) {
    std::lock_guard lock(mutex_);
    Record("error_message(" + std::to_string(code) + ")");
    if (message == nullptr) {
        // The status is returned without Fail, so asking for a message does not replace the error
        // being asked about.
        return VEXONA_ERROR_INVALID_VALUE;
    }
    const std::optional<std::string> base = BaseMessage(code);
    if (!base) {
        CopyText("Unknown status code " + std::to_string(code) + ".", message, VEXONA_ERROR_MESSAGE_SIZE);
        return VEXONA_WARN_UNKNOWN_STATUS;
    }
    // The stored detail is added only if the code asked for is the last one recorded for this
    // session. A missing resource "PXI1Slot9" gives "The resource was not found: PXI1Slot9"; any
    // other time the same code gives "The resource was not found."
    const auto record = lastErrors_.find(sessions_.count(vi) != 0 ? vi : 0);
    const bool elaborate = record != lastErrors_.end() && record->second.Status == code &&
                           code != VI_SUCCESS && !record->second.Detail.empty();
    CopyText(elaborate ? *base + ": " + record->second.Detail : *base + ".", message,
             VEXONA_ERROR_MESSAGE_SIZE);
    return VI_SUCCESS;
}

// The value is checked after Access, so a wrong attribute or an injected error is reported before
// a bad value.
ViStatus Simulator::SetInt32(ViSession vi, ViConstString repCap, ViAttr id, ViInt32 value) {
    std::lock_guard lock(mutex_);
    Record(Call("SetAttributeViInt32", repCap, id) + ", " + std::to_string(value) + ")");
    Target target;
    if (const ViStatus status = Access(vi, repCap, id, AttrType::Int32, true, target); status != VI_SUCCESS) {
        return status;
    }
    // The active channel is the only writable integer.
    if (value < 1 || value > ChannelCount) {
        return Fail(vi, VEXONA_ERROR_INVALID_VALUE,
                    std::to_string(value) + " for attribute " + std::to_string(id));
    }
    target.Owner->ActiveChannel = value;
    // Outcome may be an injected warning; the new value has been stored all the same.
    return target.Outcome;
}

// With no Real64 attribute in the table, Access ends in an error for every id. The call still
// gives the right one: bad session, unknown id or wrong type.
ViStatus Simulator::SetReal64(ViSession vi, ViConstString repCap, ViAttr id, ViReal64 value) {
    std::lock_guard lock(mutex_);
    Record(Call("SetAttributeViReal64", repCap, id) + ", " + NumberText(value) + ")");
    Target target;
    return Access(vi, repCap, id, AttrType::Real64, true, target);
}

// Stores the name only. The file is read when its file state is switched on, so a new name does
// not touch a network already loaded.
ViStatus Simulator::SetString(ViSession vi, ViConstString repCap, ViAttr id, ViConstString value) {
    std::lock_guard lock(mutex_);
    Record(Call("SetAttributeViString", repCap, id) + ", " + Quote(value) + ")");
    Target target;
    if (const ViStatus status = Access(vi, repCap, id, AttrType::String, true, target);
        status != VI_SUCCESS) {
        return status;
    }
    if (value == nullptr) {
        return Fail(vi, VEXONA_ERROR_INVALID_VALUE, "no text for attribute " + std::to_string(id));
    }
    // The first access to a port creates its state with default values. The key holds the channel
    // too, so the same port has separate settings in each channel.
    PortState& port = target.Owner->Ports[{target.Channel, target.Port}];
    (id == VEXONA_ATTR_EMBED_FILE_NAME ? port.EmbedFileName : port.DeembedFileName) = value;
    return target.Outcome;
}

// Both the state and the network are assigned after the checks, so a refused file leaves the
// earlier ones in force. Switching off stores a null network and so lets go of the old one. With
// the file check disabled, the state can be on without a network.
ViStatus Simulator::SetFileState(ViSession vi, const Target& target, ViAttr id, ViBoolean value,
                                 PortState& port) {
    const bool embed = id == VEXONA_ATTR_EMBED_FILE_STATE;
    std::shared_ptr<const PortSParameters> network;
    if (value == VI_TRUE && fixtureFileCheck_) {
        const std::string& fileName = embed ? port.EmbedFileName : port.DeembedFileName;
        if (fileName.empty()) {
            return Fail(vi, VEXONA_ERROR_FIXTURE_FILE,
                        "no file name is set for " + PortName(target.Channel, target.Port));
        }
        // The file is checked against this session's sweep, which is why Measure may use entry k
        // of the network for sweep point k.
        if (const std::string reason = LoadFixtureFile(fileName, target.Owner->Sweep, network);
            !reason.empty()) {
            return Fail(vi, VEXONA_ERROR_FIXTURE_FILE, fileName + " (" + reason + ")");
        }
    }
    (embed ? port.EmbedFile : port.DeembedFile) = value;
    (embed ? port.EmbedNetwork : port.DeembedNetwork) = std::move(network);
    return target.Outcome;
}

ViStatus Simulator::SetBoolean(ViSession vi, ViConstString repCap, ViAttr id, ViBoolean value) {
    std::lock_guard lock(mutex_);
    Record(Call("SetAttributeViBoolean", repCap, id) + ", " + std::to_string(value) + ")");
    Target target;
    if (const ViStatus status = Access(vi, repCap, id, AttrType::Boolean, true, target);
        status != VI_SUCCESS) {
        return status;
    }
    // Only the two defined values pass; other nonzero numbers are refused rather than taken as
    // true.
    if (value != VI_TRUE && value != VI_FALSE) {
        return Fail(vi, VEXONA_ERROR_INVALID_VALUE,
                    std::to_string(value) + " for attribute " + std::to_string(id));
    }
    PortState& port = target.Owner->Ports[{target.Channel, target.Port}];
    switch (id) {
    case VEXONA_ATTR_EMBED_FILE_STATE:
    case VEXONA_ATTR_DEEMBED_FILE_STATE:
        return SetFileState(vi, target, id, value, port);
    case VEXONA_ATTR_FIXTURE_SIMULATOR_STATE:
        port.FixtureSimulator = value;
        break;
    case VEXONA_ATTR_EMBED_STATE:
        port.Embed = value;
        break;
    // Access has let only Boolean attributes through, so the one left for this branch is
    // VEXONA_ATTR_DEEMBED_STATE.
    default:
        port.Deembed = value;
        break;
    }
    return target.Outcome;
}

// The point count can be made to disagree with the sweep. With "Points:201;ReportedPoints:101"
// this call gives 101, while FrequencyData still has 201 values.
ViStatus Simulator::GetInt32(ViSession vi, ViConstString repCap, ViAttr id, ViInt32* value) {
    std::lock_guard lock(mutex_);
    Record(Call("GetAttributeViInt32", repCap, id) + ")");
    Target target;
    if (const ViStatus status = Access(vi, repCap, id, AttrType::Int32, false, target);
        status != VI_SUCCESS) {
        return status;
    }
    if (value == nullptr) {
        return Fail(vi, VEXONA_ERROR_INVALID_VALUE, "no place for attribute " + std::to_string(id));
    }
    const AnalyzerSetup& setup = target.Owner->Setup;
    *value = id == VEXONA_ATTR_ACTIVE_CHANNEL ? target.Owner->ActiveChannel
                                              : setup.ReportedPoints.value_or(setup.Points);
    return target.Outcome;
}

// Like SetReal64, this always ends in an error from Access, so the output pointer is never written
// and has no name.
ViStatus Simulator::GetReal64(ViSession vi, ViConstString repCap, ViAttr id, ViReal64*) {
    std::lock_guard lock(mutex_);
    Record(Call("GetAttributeViReal64", repCap, id) + ")");
    Target target;
    return Access(vi, repCap, id, AttrType::Real64, false, target);
}

// Returns the size needed, NUL included, whenever the buffer is too small, so a caller can ask
// with size 0 and call again. For "a.s2p", size 0 gives 6, size 4 copies "a.s" and gives 6, and
// size 6 copies it whole and gives the outcome.
ViStatus Simulator::GetString(ViSession vi, ViConstString repCap, ViAttr id, ViInt32 bufferSize,
                              ViChar* value) {
    std::lock_guard lock(mutex_);
    Record(Call("GetAttributeViString", repCap, id) + ", " + std::to_string(bufferSize) + ")");
    Target target;
    if (const ViStatus status = Access(vi, repCap, id, AttrType::String, false, target);
        status != VI_SUCCESS) {
        return status;
    }
    // A negative size must stop here, since the cast to an unsigned type below would make it huge.
    if (bufferSize < 0 || (bufferSize > 0 && value == nullptr)) {
        return Fail(vi, VEXONA_ERROR_INVALID_VALUE, "buffer of " + std::to_string(bufferSize) + " bytes");
    }
    const PortState& port = target.Owner->Ports[{target.Channel, target.Port}];
    const std::string& text = id == VEXONA_ATTR_EMBED_FILE_NAME ? port.EmbedFileName : port.DeembedFileName;
    const auto needed = static_cast<ViInt32>(text.size() + 1);
    if (bufferSize > 0) {
        CopyText(text, value, static_cast<std::size_t>(bufferSize));
    }
    return bufferSize >= needed ? target.Outcome : needed;
}

ViStatus Simulator::GetBoolean(ViSession vi, ViConstString repCap, ViAttr id, ViBoolean* value) {
    std::lock_guard lock(mutex_);
    Record(Call("GetAttributeViBoolean", repCap, id) + ")");
    Target target;
    if (const ViStatus status = Access(vi, repCap, id, AttrType::Boolean, false, target);
        status != VI_SUCCESS) {
        return status;
    }
    if (value == nullptr) {
        return Fail(vi, VEXONA_ERROR_INVALID_VALUE, "no place for attribute " + std::to_string(id));
    }
    const PortState& port = target.Owner->Ports[{target.Channel, target.Port}];
    switch (id) {
    case VEXONA_ATTR_FIXTURE_SIMULATOR_STATE:
        *value = port.FixtureSimulator;
        break;
    case VEXONA_ATTR_EMBED_STATE:
        *value = port.Embed;
        break;
    case VEXONA_ATTR_EMBED_FILE_STATE:
        *value = port.EmbedFile;
        break;
    case VEXONA_ATTR_DEEMBED_STATE:
        *value = port.Deembed;
        break;
    // The Boolean left over here is VEXONA_ATTR_DEEMBED_FILE_STATE, not the one that SetBoolean
    // leaves to its default.
    default:
        *value = port.DeembedFile;
        break;
    }
    return target.Outcome;
}

// There is no attribute id to look up, so the checks of Access are repeated here in the same order
// for a channel name.
ViStatus Simulator::FrequencyData(ViSession vi, ViConstString channelName, ViInt32 bufferSize, ViReal64* data,
                                  ViInt32* actualCount) {
    std::lock_guard lock(mutex_);
    Record("ChannelFrequencyData(" + Quote(channelName) + ", " + std::to_string(bufferSize) + ")");
    const auto session = sessions_.find(vi);
    if (session == sessions_.end()) {
        return Fail(vi, VEXONA_ERROR_INVALID_SESSION_HANDLE, std::to_string(vi));
    }
    const std::string channel = channelName == nullptr ? std::string() : std::string(channelName);
    if (channel.empty()) {
        return Fail(vi, VEXONA_ERROR_CHANNEL_NAME_REQUIRED, "ChannelFrequencyData");
    }
    const auto parsed = ParseCapability(channel, session->second.Setup.Ports);
    if (!parsed || parsed->Kind != Scope::Channel) {
        return Fail(vi, VEXONA_ERROR_UNKNOWN_CHANNEL_NAME, channel);
    }
    if (bufferSize < 0 || (bufferSize > 0 && data == nullptr) || actualCount == nullptr) {
        return Fail(vi, VEXONA_ERROR_INVALID_VALUE, "buffer of " + std::to_string(bufferSize) + " values");
    }
    ViStatus outcome = VI_SUCCESS;
    // The same rule as in Access: an error ends the call, a warning is returned along with the
    // data.
    for (const InjectedFault& fault : session->second.Setup.Faults) {
        if (fault.Target == FaultTarget::Frequencies && fault.Capability == channel) {
            if (fault.Status < 0) {
                return Fail(vi, fault.Status, "ChannelFrequencyData@" + channel);
            }
            outcome = fault.Status;
        }
    }
    const std::vector<double>& sweep = session->second.Sweep;
    // Copies what fits but reports the full count. With 201 points and room for 50, the caller
    // gets 50 values and the count 201; with size 0 nothing is copied and data may be null.
    const std::size_t n = std::min(sweep.size(), static_cast<std::size_t>(bufferSize));
    std::copy_n(sweep.begin(), n, data);
    *actualCount = static_cast<ViInt32>(sweep.size());
    return outcome;
}

// Fills real and imaginary with up to count points. The caller has already checked channel and
// port, and both buffers must have room for count values. A negative result has been recorded by
// Fail; a positive one is an injected warning and the data is valid.
ViStatus Simulator::Measure(ViSession vi, Session& session, int channel, int port, bool afterFixture,
                            std::size_t count, double* real, double* imaginary) {
    const std::string capability = PortName(channel, port);
    ViStatus outcome = VI_SUCCESS;
    for (const InjectedFault& fault : session.Setup.Faults) {
        if (fault.Target == FaultTarget::Measurement && fault.Capability == capability) {
            if (fault.Status < 0) {
                return Fail(vi, fault.Status, "Measurement@" + capability);
            }
            outcome = fault.Status;
        }
    }
    const std::vector<double>& sweep = session.Sweep;
    // The loop below indexes the sweep, so count must never pass its end.
    count = std::min(count, sweep.size());
    const auto slot = static_cast<std::size_t>(port - 1);
    const DutData* dut = session.Duts[slot].get();
    // The sweep rises, so its first and last measured points are enough to compare. Only the
    // points asked for count: a short read can pass where the full sweep would leave the DUT's
    // range.
    if (dut != nullptr && count > 0 &&
        (sweep.front() < dut->Frequencies.front() || sweep[count - 1] > dut->Frequencies.back())) {
        return Fail(vi, VEXONA_ERROR_DUT_FILE,
                    session.Setup.DutFiles[slot] + " covers " + HertzText(dut->Frequencies.front()) + " to " +
                        HertzText(dut->Frequencies.back()) + ", Channel" + std::to_string(channel) +
                        " sweeps " + HertzText(sweep.front()) + " to " + HertzText(sweep[count - 1]));
    }
    // After the fixture simulator: the loaded de-embed network removed, then the embed network added.
    const PortState& state = session.Ports[{channel, port}];
    // A pointer left null means that its step is skipped, so a raw trace leaves both null.
    const PortSParameters* deembed = nullptr;
    const PortSParameters* embed = nullptr;
    if (afterFixture && state.FixtureSimulator == VI_TRUE) {
        // True means that the step is ready or switched off. False comes only after Fail has
        // recorded the reason, so the caller below returns the bare status. A step takes part only
        // if its own state and its file state are both on.
        const auto loaded = [&](ViBoolean on, ViBoolean fileOn,
                                const std::shared_ptr<const PortSParameters>& network, const char* what,
                                const PortSParameters*& s) {
            if (on != VI_TRUE || fileOn != VI_TRUE) {
                return true;
            }
            // The network can be absent if the state was switched on while the file check was
            // disabled. Its length is tested because the loop reads entries up to count - 1.
            if (!network || network->S11.size() < count) {
                Fail(vi, VEXONA_ERROR_FIXTURE_FILE,
                     std::string("no ") + what + " network is loaded for " + capability);
                return false;
            }
            s = network.get();
            return true;
        };
        if (!loaded(state.Deembed, state.DeembedFile, state.DeembedNetwork, "de-embed", deembed) ||
            !loaded(state.Embed, state.EmbedFile, state.EmbedNetwork, "embed", embed)) {
            return VEXONA_ERROR_FIXTURE_FILE;
        }
    }
    const double sigma = session.Setup.NoiseSigma;
    for (std::size_t k = 0; k < count; ++k) {
        // Zero reflection is the matched load of a port without a DUT file.
        TComplex g = 0.0;
        if (dut != nullptr) {
            // The result is dereferenced without a test, relying on the range check above.
            g = *DutLoadAt(*dut, sweep[k]);
        }
        // Noise is added before the fixture steps, so the networks act on it as on the signal. The
        // generator belongs to the session and moves on with every point, so repeated reads
        // differ. At zero sigma it is not advanced.
        if (sigma > 0) {
            g += sigma * NormalPair(session.Noise);
        }
        if (deembed != nullptr) {
            g = DeembeddedReflection(deembed->S11[k], deembed->S21[k], deembed->S12[k], deembed->S22[k], g);
        }
        if (embed != nullptr) {
            g = EmbeddedReflection(embed->S11[k], embed->S21[k], embed->S12[k], embed->S22[k], g);
        }
        real[k] = g.real();
        imaginary[k] = g.imag();
    }
    return outcome;
}

// The direct way to a trace: values go straight into the caller's arrays, without the selection or
// reply that the command interface keeps.
ViStatus Simulator::PortReflectionData(ViSession vi, ViConstString portName, ViBoolean afterFixture,
                                       ViInt32 bufferSize, ViReal64* real, ViReal64* imaginary,
                                       ViInt32* actualCount) {
    std::lock_guard lock(mutex_);
    Record("PortReflectionData(" + Quote(portName) + ", " + std::to_string(afterFixture) + ", " +
           std::to_string(bufferSize) + ")");
    const auto session = sessions_.find(vi);
    if (session == sessions_.end()) {
        return Fail(vi, VEXONA_ERROR_INVALID_SESSION_HANDLE, std::to_string(vi));
    }
    const std::string name = portName == nullptr ? std::string() : std::string(portName);
    if (name.empty()) {
        return Fail(vi, VEXONA_ERROR_CHANNEL_NAME_REQUIRED, "PortReflectionData");
    }
    const auto parsed = ParseCapability(name, session->second.Setup.Ports);
    if (!parsed || parsed->Kind != Scope::Port) {
        return Fail(vi, VEXONA_ERROR_UNKNOWN_CHANNEL_NAME, name);
    }
    if (bufferSize < 0 || (bufferSize > 0 && (real == nullptr || imaginary == nullptr)) ||
        actualCount == nullptr || (afterFixture != VI_TRUE && afterFixture != VI_FALSE)) {
        return Fail(vi, VEXONA_ERROR_INVALID_VALUE, "buffer of " + std::to_string(bufferSize) + " values");
    }
    Session& owner = session->second;
    // TracePoints, if set, shortens the trace while the sweep keeps its length; ParseDriverSetup
    // has limited it to 0 up to Points.
    const std::size_t points =
        owner.Setup.TracePoints ? static_cast<std::size_t>(*owner.Setup.TracePoints) : owner.Sweep.size();
    const ViStatus status = Measure(vi, owner, parsed->Channel, parsed->Port, afterFixture == VI_TRUE,
                                    std::min(points, static_cast<std::size_t>(bufferSize)), real, imaginary);
    // On an error actualCount is not written. A warning passes on and comes back with the data.
    if (status < 0) {
        return status;
    }
    *actualCount = static_cast<ViInt32>(points);
    return status;
}

// One command of the stand-in's direct-I/O subset; `outcome` takes a measurement's warning.
ViStatus Simulator::RunCommand(ViSession vi, Session& session, std::string_view command, ViStatus& outcome) {
    // A leading colon is optional, so ":TRAC:DATA?" and "TRAC:DATA?" are the same command.
    if (command.starts_with(':')) {
        command.remove_prefix(1);
    }
    // "TRAC:SEL 1,2,FIXT" splits into the head "TRAC:SEL" and the argument "1,2,FIXT". Without a
    // blank the whole command is the head.
    const std::size_t space = command.find_first_of(" \t");
    const std::string_view head = command.substr(0, space);
    const std::string_view argument =
        space == std::string_view::npos ? std::string_view() : Trim(command.substr(space));
    DirectIo& io = session.Io;
    // Any other argument falls through to the unknown-command error at the end, and the format
    // stays as it was.
    if (EqualsNoCase(head, "TRAC:FORM") &&
        (EqualsNoCase(argument, "ASC") || EqualsNoCase(argument, "REAL64"))) {
        io.Block = EqualsNoCase(argument, "REAL64");
        return VI_SUCCESS;
    }
    if (EqualsNoCase(head, "TRAC:SEL")) {
        const std::vector<std::string_view> fields = Split(argument, ',');
        // The size is tested first, since fields[2] exists only with three fields.
        const bool stage = fields.size() == 3 &&
                           (EqualsNoCase(Trim(fields[2]), "RAW") || EqualsNoCase(Trim(fields[2]), "FIXT"));
        if (!stage) {
            return Fail(vi, VEXONA_ERROR_UNKNOWN_COMMAND, std::string(command));
        }
        const auto channel = PositiveNumber(Trim(fields[0]), ChannelCount);
        const auto port = PositiveNumber(Trim(fields[1]), session.Setup.Ports);
        if (!channel || !port) {
            return Fail(vi, VEXONA_ERROR_UNKNOWN_CHANNEL_NAME, std::string(command));
        }
        // The selection changes only after all three fields have passed, so a refused command
        // keeps the previous one.
        io.Channel = *channel;
        io.Port = *port;
        io.AfterFixture = EqualsNoCase(Trim(fields[2]), "FIXT");
        return VI_SUCCESS;
    }
    if (EqualsNoCase(head, "TRAC:DATA?") && argument.empty()) {
        // Channel numbers start at 1, so 0 means that no trace has been selected yet.
        if (io.Channel == 0) {
            return Fail(vi, VEXONA_ERROR_UNKNOWN_COMMAND, "TRAC:DATA? before TRAC:SEL");
        }
        const std::size_t points = session.Setup.TracePoints
                                       ? static_cast<std::size_t>(*session.Setup.TracePoints)
                                       : session.Sweep.size();
        // The arrays live in the session, so their memory is reused by the next query.
        session.Real.resize(points);
        session.Imaginary.resize(points);
        const ViStatus status = Measure(vi, session, io.Channel, io.Port, io.AfterFixture, points,
                                        session.Real.data(), session.Imaginary.data());
        if (status < 0) {
            return status;
        }
        // The warning leaves through outcome because the return value only reports whether the
        // command worked; later commands in the same text then cannot hide it.
        if (status > 0) {
            outcome = status;
        }
        // The reply is replaced, not extended: after two queries in one text, only the second can
        // be read.
        FormatReply(io.Block, points, session.Real.data(), session.Imaginary.data(), io.Reply);
        io.ReplyRead = 0;
        return VI_SUCCESS;
    }
    return Fail(vi, VEXONA_ERROR_UNKNOWN_COMMAND, std::string(command));
}

// Runs the commands of one text in order on the session's shared state, so "TRAC:FORM ASC;TRAC:SEL
// 1,1,RAW;TRAC:DATA?" sets the format, picks the trace and prepares the reply for ReadInstrData.
ViStatus Simulator::WriteInstrData(ViSession vi, ViConstString command) {
    std::lock_guard lock(mutex_);
    Record("WriteInstrData(" + Quote(command) + ")");
    const auto session = sessions_.find(vi);
    if (session == sessions_.end()) {
        return Fail(vi, VEXONA_ERROR_INVALID_SESSION_HANDLE, std::to_string(vi));
    }
    // A null command is refused before the waiting reply is dropped, so that reply can still be
    // read.
    if (command == nullptr) {
        return Fail(vi, VEXONA_ERROR_INVALID_VALUE, "no command");
    }
    // A new command ends the reply that was not read, as an instrument's input buffer does.
    session->second.Io.Reply.clear();
    session->second.Io.ReplyRead = 0;
    ViStatus outcome = VI_SUCCESS;
    for (std::string_view part : Split(command, ';')) {
        part = Trim(part);
        if (part.empty()) {
            continue;
        }
        // The first error ends the text. Commands before it have taken effect and are not undone.
        if (const ViStatus status = RunCommand(vi, session->second, part, outcome); status < 0) {
            return status;
        }
    }
    return outcome;
}

// Hands out the reply in pieces. Reading 3223 bytes 1000 at a time takes four calls: three return
// VEXONA_SUCCESS_MAX_CNT and the last gives 223 bytes and VI_SUCCESS.
ViStatus Simulator::ReadInstrData(ViSession vi, ViInt32 byteCount, ViChar* buffer, ViInt32* bytesRead) {
    std::lock_guard lock(mutex_);
    Record("ReadInstrData(" + std::to_string(byteCount) + ")");
    const auto session = sessions_.find(vi);
    if (session == sessions_.end()) {
        return Fail(vi, VEXONA_ERROR_INVALID_SESSION_HANDLE, std::to_string(vi));
    }
    if (byteCount < 0 || (byteCount > 0 && buffer == nullptr) || bytesRead == nullptr) {
        return Fail(vi, VEXONA_ERROR_INVALID_VALUE, "buffer of " + std::to_string(byteCount) + " bytes");
    }
    DirectIo& io = session->second.Io;
    *bytesRead = 0;
    // With nothing to read the timeout is reported at once, without waiting.
    if (io.ReplyRead >= io.Reply.size()) {
        return Fail(vi, VEXONA_ERROR_TMO, "no reply is waiting to be read");
    }
    const std::size_t n = std::min(io.Reply.size() - io.ReplyRead, static_cast<std::size_t>(byteCount));
    // No NUL is added, and a binary block may contain zero bytes, so the caller must go by
    // bytesRead.
    std::memcpy(buffer, io.Reply.data() + io.ReplyRead, n);
    io.ReplyRead += n;
    *bytesRead = static_cast<ViInt32>(n);
    if (io.ReplyRead < io.Reply.size()) {
        return VEXONA_SUCCESS_MAX_CNT;
    }
    // The finished reply is dropped, so another read without a new query gets the timeout.
    io.Reply.clear();
    io.ReplyRead = 0;
    return VI_SUCCESS;
}

// Returns the size of the whole log with its NUL, whatever fits in the buffer, so size 0 serves as
// a query. The call does not record itself and so leaves the log unchanged.
ViInt32 Simulator::GetLog(ViInt32 bufferSize, ViChar* buffer) {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const std::string& line : log_) {
        text += line;
        text += '\n';
    }
    if (bufferSize > 0 && buffer != nullptr) {
        CopyText(text, buffer, static_cast<std::size_t>(bufferSize));
    }
    return static_cast<ViInt32>(text.size() + 1);
}

// Shows a port's settings without a log entry and without Fail, so looking does not disturb the
// log or the last error. A null state gets the same error as a bad port name.
ViStatus Simulator::GetPortState(ViSession vi, ViConstString portName, VexoNASim_PortState* state) {
    std::lock_guard lock(mutex_);
    const auto session = sessions_.find(vi);
    if (session == sessions_.end()) {
        return VEXONA_ERROR_INVALID_SESSION_HANDLE;
    }
    const auto parsed = ParseCapability(portName == nullptr ? "" : portName, session->second.Setup.Ports);
    if (!parsed || parsed->Kind != Scope::Port || state == nullptr) {
        return VEXONA_ERROR_UNKNOWN_CHANNEL_NAME;
    }
    const PortState& port = session->second.Ports[{parsed->Channel, parsed->Port}];
    state->FixtureSimulatorState = port.FixtureSimulator;
    state->EmbedState = port.Embed;
    state->EmbedFileState = port.EmbedFile;
    state->DeembedState = port.Deembed;
    state->DeembedFileState = port.DeembedFile;
    // Names longer than the fixed field are cut to fit with their NUL.
    CopyText(port.EmbedFileName, state->EmbedFileName, VEXONASIM_FILE_NAME_SIZE);
    CopyText(port.DeembedFileName, state->DeembedFileName, VEXONASIM_FILE_NAME_SIZE);
    return VI_SUCCESS;
}

// Holds for all sessions, but only from the next time a file state is switched on; networks
// already loaded stay.
void Simulator::SetFixtureFileCheck(bool enabled) {
    std::lock_guard lock(mutex_);
    fixtureFileCheck_ = enabled;
}

// Ends all sessions and restores the starting values. Numbering begins at 1 again, so a handle
// kept from before may come to mean a new session.
void Simulator::Reset() {
    std::lock_guard lock(mutex_);
    sessions_.clear();
    lastErrors_.clear();
    log_.clear();
    nextSession_ = 1;
    fixtureFileCheck_ = true;
}

} // namespace zemra::sim
