#include "Simulator.h"

#include "FixtureFile.h"
#include "text/Numbers.h"
#include "text/Strings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace zemra::sim {
namespace {

using AttrType = Simulator::AttrType;

enum class Scope { Instrument, Channel, Port };

struct AttributeInfo {
    ViAttr Id;
    AttrType Type;
    Scope Kind;
    bool Writable;
};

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
    {VEXONA_ERROR_FIXTURE_FILE, "The fixture file cannot be used"},
    {VEXONA_ERROR_SIMULATED_FAULT, "Simulated fault"},
};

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
    Scope Kind = Scope::Instrument;
    int Channel = 0;
    int Port = 0;
};

std::optional<int> PositiveNumber(std::string_view text, int max) {
    if (text.empty() || text.front() < '1' || text.front() > '9') {
        return std::nullopt;
    }
    const auto n = ParseInteger<int>(text);
    return n && *n <= max ? n : std::nullopt;
}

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

std::string Environment(const char* name) {
#ifdef _MSC_VER // getenv is deprecated there
    char* value = nullptr;
    std::size_t size = 0;
    if (_dupenv_s(&value, &size, name) != 0 || value == nullptr) {
        return {};
    }
    std::string text(value);
    std::free(value);
    return text;
#else
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
#endif
}

bool ResourcePresent(std::string_view resource) {
    if (EqualsNoCase(resource, "PXI1Slot3")) {
        return true;
    }
    const std::string listed = Environment("VEXONA_SIM_RESOURCES");
    for (std::string_view entry : Split(listed, ',')) {
        if (!Trim(entry).empty() && EqualsNoCase(Trim(entry), resource)) {
            return true;
        }
    }
    return false;
}

std::string Quote(ViConstString text) {
    return text == nullptr ? std::string("NULL") : "\"" + std::string(text) + "\"";
}

std::string Call(std::string_view name, ViConstString repCap, ViAttr id) {
    return std::string(name) + "(" + Quote(repCap) + ", " + std::to_string(id);
}

// Copies text into an IVI string buffer: at most `size` bytes, NUL included.
void CopyText(const std::string& text, ViChar* buffer, std::size_t size) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

} // namespace

void Simulator::Record(std::string call) {
    if (log_.size() == MaxLogEntries) {
        log_.pop_front();
    }
    log_.push_back(std::move(call));
}

Simulator& Simulator::Instance() {
    static Simulator simulator;
    return simulator;
}

ViStatus Simulator::Fail(ViSession vi, ViStatus status, std::string detail) {
    lastErrors_[sessions_.count(vi) != 0 ? vi : 0] = {status, std::move(detail)};
    return status;
}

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
    if (capability.empty() && info->Kind != Scope::Instrument) {
        return Fail(vi, VEXONA_ERROR_CHANNEL_NAME_REQUIRED, std::to_string(id));
    }
    const auto parsed = ParseCapability(capability, session->second.Setup.Ports);
    if (!parsed || parsed->Kind != info->Kind) {
        return Fail(vi, VEXONA_ERROR_UNKNOWN_CHANNEL_NAME, capability);
    }
    if (write && !info->Writable) {
        return Fail(vi, VEXONA_ERROR_ATTR_NOT_WRITABLE, std::to_string(id));
    }
    ViStatus outcome = VI_SUCCESS;
    for (const InjectedFault& fault : session->second.Setup.Faults) {
        if (!fault.FrequencyData && fault.Attribute == id && fault.Capability == capability) {
            if (fault.Status < 0) {
                return Fail(vi, fault.Status, std::to_string(id) + "@" + capability);
            }
            outcome = fault.Status;
        }
    }
    target = {&session->second, parsed->Channel, parsed->Port, outcome};
    return VI_SUCCESS;
}

ViStatus Simulator::Close(ViSession vi) {
    std::lock_guard lock(mutex_);
    Record("close()");
    if (sessions_.erase(vi) == 0) {
        return Fail(vi, VEXONA_ERROR_INVALID_SESSION_HANDLE, std::to_string(vi));
    }
    lastErrors_.erase(vi);
    return VI_SUCCESS;
}

ViStatus Simulator::InitWithOptions(ViConstString resource, ViBoolean idQuery, ViBoolean reset,
                                    ViConstString options, ViSession* vi) {
    std::lock_guard lock(mutex_);
    Record("InitWithOptions(" + Quote(resource) + ", " + std::to_string(idQuery) + ", " +
           std::to_string(reset) + ", " + Quote(options) + ")");
    if (vi == nullptr) {
        return Fail(0, VEXONA_ERROR_INVALID_VALUE, "no place for the session handle");
    }
    *vi = 0;
    SessionOptions parsed;
    if (const ParseResult result = ParseOptionString(options == nullptr ? "" : options, parsed);
        result.Status != VI_SUCCESS) {
        return Fail(0, result.Status, result.Detail);
    }
    const std::string_view name = Trim(resource == nullptr ? "" : resource);
    if (name.empty()) {
        return Fail(0, VEXONA_ERROR_RSRC_NFOUND, "");
    }
    if (!parsed.Simulate && !ResourcePresent(name)) {
        return Fail(0, VEXONA_ERROR_RSRC_NFOUND, std::string(name));
    }
    while (nextSession_ == 0 || sessions_.count(nextSession_) != 0) {
        ++nextSession_;
    }
    Session& session = sessions_[nextSession_];
    session.Setup = std::move(parsed.Setup);
    session.ActiveChannel = session.Setup.ActiveChannel;
    session.Sweep = LinearSweep(session.Setup.Start, session.Setup.Stop, session.Setup.Points);
    *vi = nextSession_++;
    return VI_SUCCESS;
}

ViStatus Simulator::ErrorMessage(ViSession vi, ViStatus code, ViChar* message) {
    std::lock_guard lock(mutex_);
    Record("error_message(" + std::to_string(code) + ")");
    if (message == nullptr) {
        return VEXONA_ERROR_INVALID_VALUE;
    }
    const std::optional<std::string> base = BaseMessage(code);
    if (!base) {
        CopyText("Unknown status code " + std::to_string(code) + ".", message, VEXONA_ERROR_MESSAGE_SIZE);
        return VEXONA_WARN_UNKNOWN_STATUS;
    }
    const auto record = lastErrors_.find(sessions_.count(vi) != 0 ? vi : 0);
    const bool elaborate = record != lastErrors_.end() && record->second.Status == code &&
                           code != VI_SUCCESS && !record->second.Detail.empty();
    CopyText(elaborate ? *base + ": " + record->second.Detail : *base + ".", message,
             VEXONA_ERROR_MESSAGE_SIZE);
    return VI_SUCCESS;
}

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
    return target.Outcome;
}

ViStatus Simulator::SetReal64(ViSession vi, ViConstString repCap, ViAttr id, ViReal64 value) {
    std::lock_guard lock(mutex_);
    Record(Call("SetAttributeViReal64", repCap, id) + ", " + NumberText(value) + ")");
    Target target;
    return Access(vi, repCap, id, AttrType::Real64, true, target);
}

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
    PortState& port = target.Owner->Ports[{target.Channel, target.Port}];
    (id == VEXONA_ATTR_EMBED_FILE_NAME ? port.EmbedFileName : port.DeembedFileName) = value;
    return target.Outcome;
}

ViStatus Simulator::SetFileState(ViSession vi, const Target& target, ViAttr id, ViBoolean value,
                                 PortState& port) {
    const bool embed = id == VEXONA_ATTR_EMBED_FILE_STATE;
    if (value == VI_TRUE && fixtureFileCheck_) {
        const std::string& fileName = embed ? port.EmbedFileName : port.DeembedFileName;
        if (fileName.empty()) {
            return Fail(vi, VEXONA_ERROR_FIXTURE_FILE,
                        "no file name is set for Channel" + std::to_string(target.Channel) + ":Port" +
                            std::to_string(target.Port));
        }
        if (const std::string reason = CheckFixtureFile(fileName, target.Owner->Sweep); !reason.empty()) {
            return Fail(vi, VEXONA_ERROR_FIXTURE_FILE, fileName + " (" + reason + ")");
        }
    }
    (embed ? port.EmbedFile : port.DeembedFile) = value;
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
    default:
        port.Deembed = value;
        break;
    }
    return target.Outcome;
}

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

ViStatus Simulator::GetReal64(ViSession vi, ViConstString repCap, ViAttr id, ViReal64*) {
    std::lock_guard lock(mutex_);
    Record(Call("GetAttributeViReal64", repCap, id) + ")");
    Target target;
    return Access(vi, repCap, id, AttrType::Real64, false, target);
}

ViStatus Simulator::GetString(ViSession vi, ViConstString repCap, ViAttr id, ViInt32 bufferSize,
                              ViChar* value) {
    std::lock_guard lock(mutex_);
    Record(Call("GetAttributeViString", repCap, id) + ", " + std::to_string(bufferSize) + ")");
    Target target;
    if (const ViStatus status = Access(vi, repCap, id, AttrType::String, false, target);
        status != VI_SUCCESS) {
        return status;
    }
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
    default:
        *value = port.DeembedFile;
        break;
    }
    return target.Outcome;
}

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
    for (const InjectedFault& fault : session->second.Setup.Faults) {
        if (fault.FrequencyData && fault.Capability == channel) {
            if (fault.Status < 0) {
                return Fail(vi, fault.Status, "ChannelFrequencyData@" + channel);
            }
            outcome = fault.Status;
        }
    }
    const std::vector<double>& sweep = session->second.Sweep;
    const std::size_t n = std::min(sweep.size(), static_cast<std::size_t>(bufferSize));
    std::copy_n(sweep.begin(), n, data);
    *actualCount = static_cast<ViInt32>(sweep.size());
    return outcome;
}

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
    CopyText(port.EmbedFileName, state->EmbedFileName, VEXONASIM_FILE_NAME_SIZE);
    CopyText(port.DeembedFileName, state->DeembedFileName, VEXONASIM_FILE_NAME_SIZE);
    return VI_SUCCESS;
}

void Simulator::SetFixtureFileCheck(bool enabled) {
    std::lock_guard lock(mutex_);
    fixtureFileCheck_ = enabled;
}

void Simulator::Reset() {
    std::lock_guard lock(mutex_);
    sessions_.clear();
    lastErrors_.clear();
    log_.clear();
    nextSession_ = 1;
    fixtureFileCheck_ = true;
}

} // namespace zemra::sim
