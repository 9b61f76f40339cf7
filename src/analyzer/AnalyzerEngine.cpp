/*
 * Drives the network analyzer through its loaded driver library: connecting, applying port models
 * and measuring port reflections. RequestApply goes through the debouncer to ApplyModels, which
 * reads the channel's frequencies, puts a Touchstone file in place for each applied port and sends
 * that port's attribute writes. MeasurePort reads the same frequencies and then a trace, by a
 * driver entry point or by direct instrument commands. Both need a session from ConnectAnalyzer,
 * which in turn needs a loaded library. The steps share session_, frequencyList_ and lastMessage_,
 * the last holding the text for the outcome.
 */
#include "analyzer/AnalyzerEngine.h"

#include "fileio/FileNames.h"
#include "fileio/PrefixLock.h"
#include "model/ElementScales.h"
#include "model/ValueRanges.h"
#include "touchstone/PartFiles.h"
#include "touchstone/Touchstone.h"
#include "touchstone/TouchstoneBatch.h"

#include <algorithm>
#include <limits>
#include <new>
#include <span>

namespace zemra {
namespace {

// What RunPortSequence sends for a table row: Off and On become a boolean attribute write, NoFile
// an empty string and PortFile the name of the port's file. A row must pair a boolean attribute
// with the first two and a string attribute with the others.
enum class WriteValue { Off, On, NoFile, PortFile };

struct PortWrite {
    ViAttr Attribute;
    WriteValue Value;
};

// The rows are sent from first to last. The opposite direction's file is switched off and its name
// cleared first, and the new file is named before its state is switched on, so the state never
// goes on with the previous name.
constexpr PortWrite EmbedWrites[] = {
    {AttrDeembedFileState, WriteValue::Off},   {AttrDeembedFileName, WriteValue::NoFile},
    {AttrEmbedFileName, WriteValue::PortFile}, {AttrEmbedFileState, WriteValue::On},
    {AttrEmbedState, WriteValue::On},          {AttrFixtureSimulatorState, WriteValue::On},
};
constexpr PortWrite DeembedWrites[] = {
    {AttrEmbedFileState, WriteValue::Off},       {AttrEmbedFileName, WriteValue::NoFile},
    {AttrDeembedFileName, WriteValue::PortFile}, {AttrDeembedFileState, WriteValue::On},
    {AttrDeembedState, WriteValue::On},          {AttrFixtureSimulatorState, WriteValue::On},
};
// Only the files of both directions are switched off and cleared; the embed, de-embed and fixture
// simulator states stay as they are.
constexpr PortWrite NoneWrites[] = {
    {AttrEmbedFileState, WriteValue::Off},
    {AttrEmbedFileName, WriteValue::NoFile},
    {AttrDeembedFileState, WriteValue::Off},
    {AttrDeembedFileName, WriteValue::NoFile},
};

std::span<const PortWrite> WritesOf(ModelAction action) {
    switch (action) {
    case ModelAction::Embed:
        return EmbedWrites;
    case ModelAction::Deembed:
        return DeembedWrites;
    case ModelAction::None:
        break;
    }
    return NoneWrites;
}

const std::string ConnectCaption = "Connect";
const std::string DisconnectCaption = "Disconnect";

// TwoPort gives {1, 2}; Unconfigured gives an empty list, on which RunApply does nothing.
std::vector<int> EditionPorts(AnalyzerEdition edition) {
    std::vector<int> ports;
    for (int k = 1; k <= AppliedPortCount(edition); ++k) {
        ports.push_back(k);
    }
    return ports;
}

} // namespace

std::string AnalyzerEngineSource::DateText() const {
    return CurrentDateText();
}

const PortPartsTable& AnalyzerEngineSource::PortParts() const {
    // Returned by reference, so the empty table has to outlive the call; sources that do not
    // override this share it.
    static const PortPartsTable none{};
    return none;
}

// The debouncer's callback holds this, so the engine must stay at one address while a deferred
// apply can still fire.
AnalyzerEngine::AnalyzerEngine(AnalyzerEdition edition, AnalyzerEngineSource& source,
                               AnalyzerEngineView& view, std::unique_ptr<ApplyClock> clock,
                               std::unique_ptr<DeferralTimer> timer)
    : edition_(edition), source_(source), view_(view),
      debounce_(DefaultApplyInterval, std::move(clock), std::move(timer), [this] { RunApply(); }),
      appliedPorts_(EditionPorts(edition)) {}

AnalyzerEngine::~AnalyzerEngine() {
    UnloadDriverLibrary();
}

bool AnalyzerEngine::LoadDriverLibrary(const std::string& programDirectory) {
    return LoadDriverLibrary(
        DriverCandidates(CurrentDriverPlatform(), programDirectory, SystemIviRootLookup()));
}

bool AnalyzerEngine::LoadDriverLibrary(const std::vector<std::string>& candidates) {
    // Once a library is held the candidates are ignored, and the call only tells whether it is
    // loaded. Trying others takes an UnloadDriverLibrary first.
    if (library_.IsHeld()) {
        return library_.Loaded();
    }
    if (!library_.Load(candidates)) {
        view_.ShowStatus(DriverLoadFailureText(CurrentDriverPlatform(), library_.Tried()));
        return false;
    }
    if (library_.IsStandIn()) {
        view_.ShowStatus(StandInDriverNotice(library_.Tried().back().File));
    }
    return true;
}

void AnalyzerEngine::UnloadDriverLibrary() {
    // A session handle means nothing without its driver.
    if (session_ != 0 && library_.Loaded()) {
        Api().close(session_);
    }
    session_ = 0;
    // Comes after the close above, which still calls into the library.
    library_.Unload();
}

void AnalyzerEngine::btConnectClick() {
    if (session_ != 0) {
        DisconnectAnalyzer();
    } else {
        ConnectAnalyzer();
    }
}

void AnalyzerEngine::ConnectAnalyzer() {
    if (!library_.Loaded()) {
        return;
    }
    ViStatus status = VI_SUCCESS;
    if (session_ == 0) {
        optionString_ = source_.OptionText();
        visaResource_ = source_.ResourceText();
        // The driver takes a writable character pointer, so it gets a copy and visaResource_ keeps
        // the text as the source gave it.
        std::string resource = visaResource_;
        status = Api().InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, optionString_.c_str(), &session_);
        // Positive statuses are warnings. They count as a successful connect, and the text shown
        // is then the one for VI_SUCCESS.
        if (status > VI_SUCCESS) {
            status = VI_SUCCESS;
        }
    }
    // Fetched before a failed session is closed below, because DriverMessage passes session_ to
    // the driver.
    lastMessage_ = DriverMessage(status);
    if (status == VI_SUCCESS) {
        // The channel's frequencies are known from the connect on. A list that cannot be read now
        // keeps the previous one, as a failed Apply does; the next Apply reads it again and its
        // status tells why it fails.
        const std::string connected = lastMessage_;
        ChannelRead channel;
        ReadChannelFrequencies(channel);
        // A failed frequency read puts its own text in lastMessage_; the status line is to show
        // the connect's.
        lastMessage_ = connected;
        view_.ShowConnection(LampColor::Lime, DisconnectCaption);
    }
    view_.ShowStatus(StatusPrefix + lastMessage_);
    if (status != VI_SUCCESS) {
        view_.ShowConnection(LampColor::Red, ConnectCaption);
        // A driver may hand out a session along with an error status, so that one is closed too
        // before the handle is dropped.
        if (session_ != 0) {
            Api().close(session_);
        }
        session_ = 0;
    }
}

void AnalyzerEngine::DisconnectAnalyzer() {
    if (!library_.Loaded()) {
        return;
    }
    if (session_ != 0) {
        Api().close(session_);
        session_ = 0;
    }
    view_.ShowConnection(LampColor::Red, ConnectCaption);
}

void AnalyzerEngine::RequestApply() {
    debounce_.Request();
}

void AnalyzerEngine::UpdateTimerTimer() {
    debounce_.TimerFired();
}

void AnalyzerEngine::RunApply() {
    // An edition without ports ends here, before any busy cursor or status text.
    if (!appliedPorts_.empty()) {
        ApplyModels();
    }
}

void AnalyzerEngine::ApplyModels() {
    // Without a session lastApplyResult_ and the status line keep what the previous apply left.
    if (session_ == 0) {
        return;
    }
    view_.ShowBusyCursor(true);
    lastApplyResult_ = ApplyToAnalyzer();
    view_.ShowStatus(StatusPrefix + lastMessage_);
    view_.ShowBusyCursor(false);
}

// The parts are joined as they are: "fixtures/" and "A_" with port 2 give "fixtures/A_Port2.s2p".
// No separator is added, so the path has to bring its own.
std::string PortFileNameOf(const std::string& fixturePath, const std::string& namePrefix, int portNumber) {
    return fixturePath + namePrefix + "Port" + std::to_string(portNumber) + ".s2p";
}

std::string AnalyzerEngine::PortFileName(int portNumber) const {
    return PortFileNameOf(source_.FixturePath(), source_.NamePrefix(), portNumber);
}

// Reads the active channel's frequency list into frequencyList_ and says which channel it is. On a
// failure returns its outcome, with the driver's or this program's text in lastMessage_.
std::optional<ApplyResult> AnalyzerEngine::ReadChannelFrequencies(ChannelRead& read) {
    const auto driverOutcome = [this](ViStatus status, const char* call) {
        lastMessage_ = DriverMessage(status);
        failedCall_ = call;
        return status < 0 ? ApplyResult::DriverFailure : ApplyResult::Success;
    };
    const DriverApi& api = Api();
    ViInt32 channel = 0;
    ViStatus status = api.GetAttributeViInt32(session_, "", AttrActiveChannel, &channel);
    if (status < 0) {
        return driverOutcome(status, "VexoNA_GetAttributeViInt32");
    }
    // Channel 2 becomes "Channel2"; callers append the port to address one of its ports, as in
    // "Channel2:Port1".
    const std::string channelCapability = "Channel" + std::to_string(channel);
    read.Channel = channel;
    read.Capability = channelCapability;
    ViInt32 points = 0;
    status = api.GetAttributeViInt32(session_, channelCapability.c_str(), AttrChannelPoints, &points);
    if (status < 0) {
        return driverOutcome(status, "VexoNA_GetAttributeViInt32");
    }
    // Twice the point count in 64 bits: a faulty count must neither overflow nor crash the program.
    const std::int64_t capacity = points > 0 ? 2 * static_cast<std::int64_t>(points) : 0;
    std::unique_ptr<double[]> buffer;
    // 201 points ask for 402 values. 1,500,000,000 points would ask for 3,000,000,000, above the
    // largest ViInt32 of 2,147,483,647, so the buffer stays null and the read fails below. Zero
    // points still give a non-null, empty buffer and go on.
    if (capacity <= std::numeric_limits<ViInt32>::max()) {
        buffer.reset(new (std::nothrow) double[static_cast<std::size_t>(capacity)]);
    }
    if (!buffer) {
        lastMessage_ = "Can not allocate the frequency buffer (" + std::to_string(points) + " points)";
        return ApplyResult::ProgramFailure;
    }
    ViInt32 count = 0;
    status = api.ChannelFrequencyData(session_, channelCapability.c_str(), static_cast<ViInt32>(capacity),
                                      buffer.get(), &count);
    if (status < 0) {
        return driverOutcome(status, "VexoNA_ChannelFrequencyData");
    }
    read.Points = points;
    // The raw count is kept for ReadPortTrace, which compares it with Points; the clamp below
    // would hide a mismatch.
    read.ReportedCount = count;
    // Keeps the copy within the buffer: with a capacity of 402, a reported 500 becomes 402 and a
    // negative count becomes 0.
    count = std::clamp(count, ViInt32{0}, static_cast<ViInt32>(capacity));
    // Reached only after every driver call succeeded, so a failed read leaves the earlier list
    // whole.
    frequencyList_.assign(buffer.get(), buffer.get() + count);
    return std::nullopt;
}

// Leaves the driver's text for the final status in lastMessage_, or this program's own text for a
// failure that lies outside the driver.
ApplyResult AnalyzerEngine::ApplyToAnalyzer() {
    const auto driverOutcome = [this](ViStatus status) {
        lastMessage_ = DriverMessage(status);
        return status < 0 ? ApplyResult::DriverFailure : ApplyResult::Success;
    };
    ChannelRead channel;
    if (const std::optional<ApplyResult> failed = ReadChannelFrequencies(channel)) {
        return *failed;
    }
    const std::string& channelCapability = channel.Capability;
    // A file without data lines would replace a good one before the analyzer refuses it.
    if (frequencyList_.empty()) {
        lastMessage_ = "The channel reports no frequency points; no file was written";
        return ApplyResult::ProgramFailure;
    }

    // The files are written side by side on other threads; each is put in place, and its port set,
    // here and in port order, so a port the driver refuses leaves the later ports' files as they were.
    struct AppliedPort {
        int number;
        std::int32_t action;
    };
    // Both lists grow together in the loop below: entry i of each belongs to the same port, which
    // the placing loop relies on. Skipped port numbers enter neither.
    std::vector<AppliedPort> applied;
    std::vector<PortFileJob> jobs;
    const PortModelTable& models = source_.PortModels();
    for (const int portNumber : appliedPorts_) {
        if (portNumber < 1 || portNumber > PortCount) {
            continue;
        }
        // Port numbers start at 1, while the model table, the parts table and writtenCircuits_ are
        // indexed from 0.
        const PortModel model = models.Port(portNumber - 1);
        applied.push_back({portNumber, model.Action});
        std::shared_ptr<const ElementModels> elements;
        // Resolving the elements can throw. The apply then ends with the port's file name in the
        // message, before any file has been written.
        try {
            elements = ResolvePortElements(source_.PortParts()[static_cast<std::size_t>(portNumber - 1)], model);
        } catch (const std::exception& e) {
            lastMessage_ = "Can not write the Touchstone file (" + PortFileName(portNumber) + "): " + e.what();
            return ApplyResult::ProgramFailure;
        }
        jobs.push_back({PortFileName(portNumber), model.Circuit, EffectiveValues(model), std::move(elements)});
    }
    // Every port is checked before the first file is touched: none is written with numbers that are
    // not finite, and a refused port does not leave the ports before it applied.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (const std::string problem = PortFileProblem(jobs[i], frequencyList_); !problem.empty()) {
            lastMessage_ = "Can not write the Touchstone file (" + jobs[i].FileName + "): " + problem;
            return ApplyResult::ProgramFailure;
        }
    }
    // Another run writing the same set into the folder would leave a mix of both runs' files.
    const PrefixLock lock(PathFromNative(source_.FixturePath()), source_.NamePrefix(), source_.ProgramName(),
                          PrefixLockWait);
    if (!lock.Reason().empty()) {
        lastMessage_ = "Can not write the Touchstone files: " + lock.Reason();
        return ApplyResult::ProgramFailure;
    }
    // Not flushed to the disk: the analyzer reads each file at once and every apply writes it anew
    // from the settings, so a power cut loses nothing; waiting for the disk would slow a large apply
    // by more than half.
    TouchstoneBatch files(jobs, frequencyList_, source_.DateText(), BatchThreadCount(jobs.size()),
                          Durability::Cached);
    // One port is finished before the next begins. If the driver refuses port 2 of 4, ports 1 and
    // 2 have their new files, port 1 is set, and the files of 3 and 4 are not put in place.
    for (std::size_t i = 0; i < applied.size(); ++i) {
        const auto [portNumber, action] = applied[i];
        const PortFileJob& job = jobs[i];
        const std::string& fileName = job.FileName;
        std::string reason;
        if (!files.PutInPlace(i, reason)) {
            lastMessage_ = "Can not write the Touchstone file (" + fileName + "): " + reason;
            return ApplyResult::ProgramFailure;
        }
        // Recorded as soon as the file is in place and before the driver is asked, so
        // PortSParametersOf describes the written file even when the analyzer refuses it.
        writtenCircuits_[portNumber - 1] = WrittenCircuit{job.Topology, job.Values, job.Elements};
        view_.ShowFileWritten(fileName);
        const ViStatus status =
            RunPortSequence(action, channelCapability + ":Port" + std::to_string(portNumber), fileName);
        if (status < 0) {
            return driverOutcome(status);
        }
    }
    return driverOutcome(VI_SUCCESS);
}

// Takes an index from 0, not a port number; at() throws std::out_of_range beyond the table. A port
// with no written file yields a default PortSParameters, the others are computed at the
// frequencies of the latest successful read.
PortSParameters AnalyzerEngine::PortSParametersOf(int port) const {
    PortSParameters s;
    if (const auto& circuit = writtenCircuits_.at(port))
        ComputePortSParameters(circuit->topology, circuit->values, circuit->elements.get(), frequencyList_, s);
    return s;
}

// Sends the action's rows in order and stops at the first negative status. Rows already sent are
// not undone, so a failure can leave the port partly switched; a warning does not stop the
// sequence.
ViStatus AnalyzerEngine::RunPortSequence(std::int32_t action, const std::string& portCapability,
                                         const std::string& fileName) {
    const DriverApi& api = Api();
    for (const PortWrite& write : WritesOf(ActionOf(action))) {
        ViStatus status = VI_SUCCESS;
        switch (write.Value) {
        case WriteValue::Off:
        case WriteValue::On:
            status = api.SetAttributeViBoolean(session_, portCapability.c_str(), write.Attribute,
                                               write.Value == WriteValue::On ? VI_TRUE : VI_FALSE);
            break;
        case WriteValue::NoFile:
        case WriteValue::PortFile:
            status = api.SetAttributeViString(session_, portCapability.c_str(), write.Attribute,
                                              write.Value == WriteValue::PortFile ? fileName.c_str() : "");
            break;
        }
        if (status < 0) {
            return status;
        }
    }
    return VI_SUCCESS;
}

MeasurementOutcome AnalyzerEngine::MeasurePort(int portNumber, bool afterFixture) {
    MeasurementOutcome outcome;
    outcome.Port = portNumber;
    outcome.AfterFixture = afterFixture;
    // ReadChannelFrequencies sets this in an apply or a connect as well, so an older call's name
    // must not reach this outcome.
    failedCall_.clear();
    outcome.Result = ReadPortTrace(portNumber, afterFixture);
    outcome.Message = lastMessage_;
    // The trace is attached on success only, as trace_ may still hold an earlier measurement after
    // a failure.
    if (outcome.Result == MeasureResult::Success) {
        outcome.Trace = trace_;
    } else if (outcome.Result == MeasureResult::DriverFailure) {
        outcome.FailedCall = failedCall_;
    }
    view_.ShowMeasurement(outcome);
    return outcome;
}

// Leaves the trace in trace_ and the driver's or this program's text in lastMessage_.
MeasureResult AnalyzerEngine::ReadPortTrace(int portNumber, bool afterFixture) {
    const auto refuse = [this](std::string text) {
        lastMessage_ = std::move(text);
        return MeasureResult::ProgramFailure;
    };
    if (session_ == 0) {
        return refuse("No analyzer is connected");
    }
    if (portNumber < 1 || portNumber > PortCount) {
        return refuse("There is no port " + std::to_string(portNumber) + " to measure: ports are 1 to " +
                      std::to_string(PortCount));
    }
    // The way to read and its commands are settled before the first driver call, so a missing
    // entry point or a faulty command is refused without touching the instrument.
    const TraceReadPath path = TraceRead();
    if (path == TraceReadPath::None) {
        return refuse(NoTraceReadText());
    }
    TraceCommandSet commands;
    if (path == TraceReadPath::DirectIo) {
        commands = source_.TraceCommands();
        if (std::string problem = TraceCommandProblem(commands); !problem.empty()) {
            return refuse("Can not measure: " + problem);
        }
    }
    ChannelRead channel;
    // The two result types differ, so the outcome is translated; the text and failedCall_ are
    // already in place.
    if (const std::optional<ApplyResult> failed = ReadChannelFrequencies(channel)) {
        return *failed == ApplyResult::DriverFailure ? MeasureResult::DriverFailure
                                                     : MeasureResult::ProgramFailure;
    }
    const std::string portCapability = channel.Capability + ":Port" + std::to_string(portNumber);
    if (channel.Points <= 0) {
        return refuse("Can not measure " + portCapability + ": the channel reports no frequency points");
    }
    // Trace values and frequencies are paired by position, so 201 points with 200 frequencies are
    // refused rather than shifted or cut.
    if (channel.ReportedCount != channel.Points) {
        return refuse("Can not measure " + portCapability + ": the channel reports " +
                      std::to_string(channel.Points) + " points but " +
                      std::to_string(channel.ReportedCount) + " frequencies");
    }
    const auto points = static_cast<std::size_t>(channel.Points);
    try {
        // The buffers are members and are reused by later measurements; resizing them also
        // guarantees room for the point count passed to the driver.
        traceReal_.resize(points);
        traceImaginary_.resize(points);
    } catch (const std::bad_alloc&) {
        return refuse("Can not allocate the trace buffer (" + std::to_string(points) + " points)");
    }
    if (path == TraceReadPath::EntryPoint) {
        ViInt32 count = 0;
        const ViStatus status =
            Api().PortReflectionData(session_, portCapability.c_str(), afterFixture ? VI_TRUE : VI_FALSE,
                                     channel.Points, traceReal_.data(), traceImaginary_.data(), &count);
        if (status < 0) {
            lastMessage_ = DriverMessage(status);
            failedCall_ = PortReflectionDataName;
            return MeasureResult::DriverFailure;
        }
        // A short or long count is refused even though the status was good: the rest of the buffer
        // could still hold values from an earlier trace.
        if (count != channel.Points) {
            return refuse("Can not measure " + portCapability + ": " +
                          TraceCountProblem(static_cast<std::size_t>(std::max(count, ViInt32{0})), points));
        }
    } else if (const MeasureResult result =
                   ReadTraceThroughDirectIo(commands, channel, portNumber, afterFixture, points);
               result != MeasureResult::Success) {
        return result;
    }
    // Checked before trace_ is replaced, so a trace with a value that is not finite leaves the
    // last good one there.
    if (std::string problem =
            NonFiniteTraceProblem(frequencyList_, traceReal_.data(), traceImaginary_.data());
        !problem.empty()) {
        return refuse("Can not measure " + portCapability + ": " + problem);
    }
    // A new trace each time: the window's thread may still hold the last one.
    trace_ = std::make_shared<PortTrace>();
    trace_->Channel = channel.Channel;
    trace_->Port = portNumber;
    trace_->AfterFixture = afterFixture;
    trace_->Frequencies = frequencyList_;
    trace_->Reflection.resize(points);
    for (std::size_t k = 0; k < points; ++k) {
        trace_->Reflection[k] = {traceReal_[k], traceImaginary_[k]};
    }
    lastMessage_ = DriverMessage(VI_SUCCESS);
    return MeasureResult::Success;
}

// Sends the select and query commands, reads the reply into traceReply_ and parses it into
// traceReal_ and traceImaginary_. The caller must already have sized both to points and checked
// the commands.
MeasureResult AnalyzerEngine::ReadTraceThroughDirectIo(const TraceCommandSet& commands,
                                                       const ChannelRead& channel, int portNumber,
                                                       bool afterFixture, std::size_t points) {
    const DriverApi& api = Api();
    const std::string& stage = afterFixture ? commands.After : commands.Before;
    // The query goes last, so that the reply read below answers it. An empty pattern is skipped,
    // which makes the select step optional.
    for (const std::string* pattern : {&commands.Select, &commands.Query}) {
        if (pattern->empty()) {
            continue;
        }
        const std::string command = TraceCommandText(*pattern, channel.Channel, portNumber, stage);
        if (const ViStatus status = api.WriteInstrData(session_, command.c_str()); status < 0) {
            lastMessage_ = DriverMessage(status);
            failedCall_ = "VexoNA_WriteInstrData";
            return MeasureResult::DriverFailure;
        }
    }
    // Dereferenced without a test: it relies on ReadPortTrace having passed the commands through
    // TraceCommandProblem.
    const TraceReplyFormat format = *TraceReplyFormatOf(commands.Format);
    std::string problem;
    // The reply's size limit follows from the format and the point count. A driver error comes
    // back as the status, while a fault in the reply itself arrives in problem and becomes a
    // ProgramFailure.
    const ViStatus status =
        ReadTraceReply(api, session_, format, LargestTraceReply(format, points), traceReply_, problem);
    if (status < 0) {
        lastMessage_ = DriverMessage(status);
        failedCall_ = "VexoNA_ReadInstrData";
        return MeasureResult::DriverFailure;
    }
    if (problem.empty()) {
        problem = ParseTraceReply(format, traceReply_, points, traceReal_.data(), traceImaginary_.data());
    }
    if (!problem.empty()) {
        lastMessage_ =
            "Can not measure " + channel.Capability + ":Port" + std::to_string(portNumber) + ": " + problem;
        return MeasureResult::ProgramFailure;
    }
    return MeasureResult::Success;
}

// Needs a loaded library, as the text comes from the driver. The zeroed buffer reads as empty if
// the driver writes nothing, and the last character is set to zero so that a text filling the
// buffer still ends.
std::string AnalyzerEngine::DriverMessage(ViStatus status) const {
    ViChar message[VEXONA_ERROR_MESSAGE_SIZE] = {};
    Api().error_message(session_, status, message);
    message[VEXONA_ERROR_MESSAGE_SIZE - 1] = '\0';
    return message;
}

} // namespace zemra
