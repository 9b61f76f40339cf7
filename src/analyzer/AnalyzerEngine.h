#pragma once

#include "analyzer/AnalyzerEdition.h"
#include "analyzer/ApplyTiming.h"
#include "analyzer/DriverLibrary.h"
#include "analyzer/TraceRead.h"
#include "model/ElementModels.h"
#include "model/PortModel.h"
#include "model/SParameters.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zemra {

// The connection lamp's colours, as 0xRRGGBB.
enum class LampColor : std::uint32_t { Red = 0xFF0000, Lime = 0x00FF00 };

// What the engine reads of its user, at the moment it needs it. Texts are 8-bit in the system
// code page, as the driver takes them.
class AnalyzerEngineSource {
public:
    virtual const PortModelTable& PortModels() const = 0;
    // The ports' losses from Q and part files; none unless given.
    virtual const PortPartsTable& PortParts() const;
    virtual std::string NamePrefix() const = 0;
    // The output directory with its trailing separator.
    virtual std::string FixturePath() const = 0;
    // The analyzer's resource name and the driver's option string.
    virtual std::string ResourceText() const = 0;
    virtual std::string OptionText() const = 0;
    // The date comment of the Touchstone files written now.
    virtual std::string DateText() const;
    // The program's name, for another run that finds the port files taken by this one.
    virtual std::string ProgramName() const { return "Zemra PXI"; }
    // The commands that read a trace through the driver's direct-I/O pair; none unless given.
    virtual TraceCommandSet TraceCommands() const { return {}; }

protected:
    ~AnalyzerEngineSource() = default;
};

// What the engine reports of its outcomes. Texts are 8-bit in the system code page.
class AnalyzerEngineView {
public:
    // The status text.
    virtual void ShowStatus(const std::string& text) = 0;
    // The connection lamp and the Connect button's caption.
    virtual void ShowConnection(LampColor lamp, const std::string& caption) = 0;
    // true: an apply starts; false: it has ended.
    virtual void ShowBusyCursor(bool busy) = 0;
    // A Touchstone file of an apply is complete, before the analyzer is told its name.
    virtual void ShowFileWritten(const std::string&) {}
    // A measurement has ended.
    virtual void ShowMeasurement(const MeasurementOutcome&) {}

protected:
    ~AnalyzerEngineView() = default;
};

// The Touchstone file of port number k: the output directory (with its trailing separator), the
// file-name prefix, "Port", k and ".s2p".
std::string PortFileNameOf(const std::string& fixturePath, const std::string& namePrefix, int portNumber);

// How the last apply ended.
enum class ApplyResult { None, Success, DriverFailure, ProgramFailure };

// The analyzer link without a user interface: the driver library, the session, Apply and its
// debounce. Everything runs on one thread; the timer's handler must run on it too. A program with a
// window keeps the engine on a thread of its own and debounces on the window's thread instead.
class AnalyzerEngine {
public:
    static constexpr std::int32_t DefaultApplyInterval = 200;
    // What the resource and option-string boxes show when the window opens.
    static constexpr const char* DefaultVisaResource = "PXI1Slot3";
    static constexpr const char* DefaultOptionString = "Simulate=false, Visible=true";
    static constexpr const char* StatusPrefix = "Status: ";

    AnalyzerEngine(AnalyzerEdition edition, AnalyzerEngineSource& source, AnalyzerEngineView& view,
                   std::unique_ptr<ApplyClock> clock = std::make_unique<SteadyApplyClock>(),
                   std::unique_ptr<DeferralTimer> timer = std::make_unique<NoDeferralTimer>());
    // Closes a session that is still open and unloads the driver, telling the view nothing.
    ~AnalyzerEngine();
    AnalyzerEngine(const AnalyzerEngine&) = delete;
    AnalyzerEngine& operator=(const AnalyzerEngine&) = delete;

    // Loads the driver from the program's directory or the places the platform keeps drivers in; on
    // failure the status names what was tried, and when the stand-in driver is loaded it says so.
    // Returns whether the driver is loaded.
    bool LoadDriverLibrary(const std::string& programDirectory);
    // The same with the files to try given.
    bool LoadDriverLibrary(const std::vector<std::string>& candidates);
    // Unloads the driver, closing a session that is still open without telling the view.
    void UnloadDriverLibrary();

    // The Connect button: disconnects when a session is open, else connects.
    void btConnectClick();
    void ConnectAnalyzer();
    void DisconnectAnalyzer();

    // The one entry for apply requests: applies at once when the last apply ended more than
    // ApplyInterval ago, else once when the deferral timer fires.
    void RequestApply();
    // The deferral timer's handler.
    void UpdateTimerTimer();
    // The edition's apply.
    void RunApply();
    // Sends the models of the applied ports to the analyzer; the outcome is the status text.
    void ApplyModels();

    // Reads the reflection of port number k (1-4) of the active channel, before or after the fixture
    // simulator, at the channel's frequencies: through the driver's trace entry point, or else through
    // its direct-I/O pair with the source's command set. A trace whose count differs from the
    // channel's point count, or that holds a value that is not finite, is refused. Reads the channel's
    // frequency list anew. The outcome goes to the view too.
    MeasurementOutcome MeasurePort(int portNumber, bool afterFixture);
    // How the loaded driver reads traces: TraceReadPath::None before a driver is loaded too.
    TraceReadPath TraceRead() const { return TraceReadPathOf(Api()); }

    // The ports Apply sends, numbered from 1; the edition's ports unless set.
    const std::vector<int>& AppliedPorts() const { return appliedPorts_; }
    void SetAppliedPorts(std::vector<int> ports) { appliedPorts_ = std::move(ports); }

    bool DriverLoaded() const { return library_.Loaded(); }
    const DriverApi& Api() const { return library_.Api(); }
    const std::vector<DriverAttempt>& DriverFilesTried() const { return library_.Tried(); }
    bool DriverIsStandIn() const { return library_.IsStandIn(); }
    ViSession DriverSession() const { return session_; }
    const std::string& VisaResource() const { return visaResource_; }
    const std::string& OptionString() const { return optionString_; }
    const std::vector<double>& FrequencyList() const { return frequencyList_; }
    // The S-parameters of the circuit whose file the port last got, at the frequency list; empty
    // before one was written. Computed on each call: the file path keeps no whole-sweep arrays.
    PortSParameters PortSParametersOf(int port) const;
    std::uint32_t LastApplyTime() const { return debounce_.LastApplyTime(); }
    std::int32_t ApplyInterval() const { return debounce_.Interval(); }
    ApplyResult LastApplyResult() const { return lastApplyResult_; }
    // The driver's or the program's text of the last apply, connect or measurement, without the status
    // prefix.
    const std::string& LastMessage() const { return lastMessage_; }

    // The Touchstone file of port number k as written and as named to the analyzer.
    std::string PortFileName(int portNumber) const;

private:
    // The active channel as the last frequency read found it.
    struct ChannelRead {
        ViInt32 Channel = 0;
        std::string Capability;
        ViInt32 Points = 0;
        // The count ChannelFrequencyData reported, before it is held to the buffer.
        ViInt32 ReportedCount = 0;
    };

    ApplyResult ApplyToAnalyzer();
    std::optional<ApplyResult> ReadChannelFrequencies(ChannelRead& channel);
    MeasureResult ReadPortTrace(int portNumber, bool afterFixture);
    MeasureResult ReadTraceThroughDirectIo(const TraceCommandSet& commands, const ChannelRead& channel,
                                           int portNumber, bool afterFixture, std::size_t points);
    ViStatus RunPortSequence(std::int32_t action, const std::string& portCapability,
                             const std::string& fileName);
    std::string DriverMessage(ViStatus status) const;

    AnalyzerEdition edition_;
    AnalyzerEngineSource& source_;
    AnalyzerEngineView& view_;
    ApplyDebounce debounce_;
    DriverLibrary library_;
    ViSession session_ = 0;
    std::string visaResource_ = DefaultVisaResource;
    std::string optionString_ = DefaultOptionString;
    std::vector<int> appliedPorts_;
    std::vector<double> frequencyList_;
    struct WrittenCircuit {
        std::int32_t topology;
        std::array<double, SlotCount> values;
        std::shared_ptr<const ElementModels> elements;
    };
    std::array<std::optional<WrittenCircuit>, PortCount> writtenCircuits_;
    ApplyResult lastApplyResult_ = ApplyResult::None;
    std::string lastMessage_;
    // The driver's entry point whose failure lastMessage_ tells, for a measurement's outcome.
    std::string failedCall_;
    // The buffers the driver fills, kept so that the next measurement of the same size allocates
    // none; and the trace of the last measurement.
    std::vector<double> traceReal_;
    std::vector<double> traceImaginary_;
    std::string traceReply_;
    std::shared_ptr<PortTrace> trace_;
};

} // namespace zemra
