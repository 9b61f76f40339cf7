#pragma once

#include "OptionString.h"
#include "VexoNASim.h"
#include "touchstone/TouchstoneReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zemra::sim {

// The simulated analyzer behind the driver's entry points: its sessions, their attributes, the DUT
// on each port and the fixture networks loaded for it, the call log (the most recent MaxLogEntries
// calls) and the last error of each session (with its elaboration) for error_message. Entry points
// may be called from any thread; one lock guards everything.
class Simulator {
public:
    static Simulator& Instance();

    ViStatus Close(ViSession vi);
    ViStatus InitWithOptions(ViConstString resource, ViBoolean idQuery, ViBoolean reset,
                             ViConstString options, ViSession* vi);
    ViStatus ErrorMessage(ViSession vi, ViStatus code, ViChar* message);
    ViStatus SetInt32(ViSession vi, ViConstString repCap, ViAttr id, ViInt32 value);
    ViStatus SetReal64(ViSession vi, ViConstString repCap, ViAttr id, ViReal64 value);
    ViStatus SetString(ViSession vi, ViConstString repCap, ViAttr id, ViConstString value);
    ViStatus SetBoolean(ViSession vi, ViConstString repCap, ViAttr id, ViBoolean value);
    ViStatus GetInt32(ViSession vi, ViConstString repCap, ViAttr id, ViInt32* value);
    ViStatus GetReal64(ViSession vi, ViConstString repCap, ViAttr id, ViReal64* value);
    ViStatus GetString(ViSession vi, ViConstString repCap, ViAttr id, ViInt32 bufferSize, ViChar* value);
    ViStatus GetBoolean(ViSession vi, ViConstString repCap, ViAttr id, ViBoolean* value);
    ViStatus FrequencyData(ViSession vi, ViConstString channelName, ViInt32 bufferSize, ViReal64* data,
                           ViInt32* actualCount);
    ViStatus PortReflectionData(ViSession vi, ViConstString portName, ViBoolean afterFixture,
                                ViInt32 bufferSize, ViReal64* real, ViReal64* imaginary,
                                ViInt32* actualCount);
    ViStatus WriteInstrData(ViSession vi, ViConstString command);
    ViStatus ReadInstrData(ViSession vi, ViInt32 byteCount, ViChar* buffer, ViInt32* bytesRead);

    ViInt32 GetLog(ViInt32 bufferSize, ViChar* buffer);
    ViStatus GetPortState(ViSession vi, ViConstString portName, VexoNASim_PortState* state);
    void SetFixtureFileCheck(bool enabled);
    void Reset();

    enum class AttrType { Int32, Real64, String, Boolean };

    // The call log keeps this many of the most recent calls, so a long session cannot exhaust memory.
    static constexpr std::size_t MaxLogEntries = 10000;

private:
    struct PortState {
        ViBoolean FixtureSimulator = VI_FALSE;
        ViBoolean Embed = VI_FALSE;
        ViBoolean EmbedFile = VI_FALSE;
        ViBoolean Deembed = VI_FALSE;
        ViBoolean DeembedFile = VI_FALSE;
        std::string EmbedFileName;
        std::string DeembedFileName;
        // The networks of the files loaded when a file state was set to 1; none while the
        // fixture-file check is off.
        std::shared_ptr<const PortSParameters> EmbedNetwork;
        std::shared_ptr<const PortSParameters> DeembedNetwork;
    };
    // The trace the direct-I/O commands select, and the reply of the last query not yet read.
    struct DirectIo {
        bool Block = false;
        int Channel = 0; // 0: none selected
        int Port = 0;
        bool AfterFixture = false;
        std::string Reply;
        std::size_t ReplyRead = 0;
    };
    struct Session {
        AnalyzerSetup Setup;
        ViInt32 ActiveChannel = 1;
        std::vector<double> Sweep;
        std::map<std::pair<int, int>, PortState> Ports;
        std::array<std::shared_ptr<const DutData>, MaxPorts> Duts;
        // Noise with a fixed seed: every session measures the same noise in the same order.
        std::mt19937_64 Noise{NoiseSeed};
        DirectIo Io;
        // A trace measured for direct I/O, kept so that a repeated query allocates nothing.
        std::vector<double> Real;
        std::vector<double> Imaginary;
    };
    struct ErrorRecord {
        ViStatus Status = VI_SUCCESS;
        std::string Detail;
    };
    // A checked attribute access: the session, for channel and port attributes the numbers, and
    // the status a successful access returns (an injected warning or VI_SUCCESS).
    struct Target {
        Session* Owner = nullptr;
        int Channel = 0;
        int Port = 0;
        ViStatus Outcome = VI_SUCCESS;
    };

    static constexpr std::uint64_t NoiseSeed = 20240611;

    void Record(std::string call);
    // Measures the first `count` points of a port's trace into `real` and `imaginary`; returns the
    // status of a successful measurement (an injected warning or VI_SUCCESS) or the failure.
    ViStatus Measure(ViSession vi, Session& session, int channel, int port, bool afterFixture,
                     std::size_t count, double* real, double* imaginary);
    ViStatus RunCommand(ViSession vi, Session& session, std::string_view command, ViStatus& outcome);
    ViStatus Fail(ViSession vi, ViStatus status, std::string detail);
    ViStatus Access(ViSession vi, ViConstString repCap, ViAttr id, AttrType type, bool write, Target& target);
    ViStatus SetFileState(ViSession vi, const Target& target, ViAttr id, ViBoolean value, PortState& port);

    std::mutex mutex_;
    std::map<ViSession, Session> sessions_;
    std::map<ViSession, ErrorRecord> lastErrors_;
    std::deque<std::string> log_;
    ViSession nextSession_ = 1;
    bool fixtureFileCheck_ = true;
};

} // namespace zemra::sim
