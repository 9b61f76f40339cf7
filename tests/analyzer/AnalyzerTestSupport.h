#pragma once

#include "TestFiles.h"
#include "VexoNASim.h"
#include "analyzer/AnalyzerEngine.h"
#include "fileio/FileNames.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace zemra::test {

// A folder of the build as an absolute name in the system's form. A cross build names its folders
// as the build host sees them ("/work/build/bin"), which Windows completes with the current drive.
inline std::string BuildFolder(const char* folder) {
#ifdef _WIN32
    return NativeFromPath(std::filesystem::absolute(PathFromNative(folder)).make_preferred());
#else
    return folder;
#endif
}

// The build's directory of programs, where the stand-in driver lies beside them.
inline std::string DriverDirectory() {
    return BuildFolder(ZEMRA_DRIVER_DIR);
}

// A directory with a driver that lacks entry points, under the driver's own file name.
inline std::string IncompleteDriverDirectory() {
    return BuildFolder(ZEMRA_INCOMPLETE_DRIVER_DIR);
}

// A directory with a driver of the twelve entry points that cannot read a trace.
inline std::string NoTraceDriverDirectory() {
    return BuildFolder(ZEMRA_NO_TRACE_DRIVER_DIR);
}

// A directory with the stand-in built without its trace entry point: it reads traces only through
// its direct-I/O pair.
inline std::string DirectIoDriverDirectory() {
    return BuildFolder(ZEMRA_DIRECT_IO_DRIVER_DIR);
}

// The native separator that ends a directory name.
#ifdef _WIN32
inline constexpr char Separator = '\\';
#else
inline constexpr char Separator = '/';
#endif

// Sets (or with nullptr removes) a variable of the process's environment.
void SetEnvironment(const char* name, const char* value);

// `pattern` with each "%1" replaced by `value`.
std::string Substituted(std::string pattern, const std::string& value);

// Outcomes of the engine in the order they happened: "status:<text>", "connection:<rgb>:<caption>",
// "busy:on", "busy:off", and the timer's "timer:start <ms>" and "timer:stop".
using EventLog = std::vector<std::string>;

class ManualClock final : public ApplyClock {
public:
    explicit ManualClock(std::uint32_t& now) : now_(now) {}
    std::uint32_t TickCount() const override { return now_; }

private:
    std::uint32_t& now_;
};

class ManualTimer final : public DeferralTimer {
public:
    explicit ManualTimer(EventLog& events) : events_(events) {}
    void SetHandler(std::function<void()> handler) override { handler_ = std::move(handler); }
    void Start(std::int32_t intervalMs) override {
        running_ = true;
        due_ = false;
        events_.push_back("timer:start " + std::to_string(intervalMs));
    }
    void Stop() override {
        running_ = false;
        due_ = false;
        events_.push_back("timer:stop");
    }
    bool IsRunning() const override { return running_; }
    bool IsDue() const override { return due_; }

    // The interval has passed: the notification waits in the queue.
    void BecomeDue() { due_ = running_; }
    // The event loop delivers the notification.
    void Fire() {
        ASSERT_TRUE(running_);
        handler_();
    }

private:
    EventLog& events_;
    std::function<void()> handler_;
    bool running_ = false;
    bool due_ = false;
};

// The engine's user: its models and texts, and a record of what it was told.
class TestWindow final : public AnalyzerEngineSource, public AnalyzerEngineView {
public:
    TestWindow();

    const PortModelTable& PortModels() const override { return models; }
    const PortPartsTable& PortParts() const override { return parts; }
    std::string NamePrefix() const override { return namePrefix; }
    std::string FixturePath() const override { return fixturePath; }
    std::string ResourceText() const override { return resource; }
    std::string OptionText() const override { return options; }
    TraceCommandSet TraceCommands() const override { return traceCommands; }

    void ShowStatus(const std::string& text) override;
    void ShowConnection(LampColor lamp, const std::string& caption) override;
    void ShowBusyCursor(bool busy) override;
    void ShowMeasurement(const MeasurementOutcome& outcome) override { measurements.push_back(outcome); }

    testing::TempDir directory;
    PortModelTable models;
    PortPartsTable parts{};
    std::string namePrefix = "Prefix_";
    std::string fixturePath;
    std::string resource = AnalyzerEngine::DefaultVisaResource;
    std::string options = AnalyzerEngine::DefaultOptionString;
    TraceCommandSet traceCommands;
    EventLog events;
    std::vector<MeasurementOutcome> measurements;
    // Runs when a status is shown, e.g. to let time pass during an apply.
    std::function<void()> onStatus;
};

// The stand-in's inspection functions, from the same library file the engine loads.
class StandIn {
public:
    StandIn();
    std::vector<std::string> Log() const;
    VexoNASim_PortState PortState(ViSession vi, const char* portName) const;
    void SetFixtureFileCheck(bool enabled) const { setFixtureFileCheck_(enabled ? VI_TRUE : VI_FALSE); }
    void Reset() const { reset_(); }

private:
    SharedLibrary library_;
    VexoNASim_GetLog_Fn getLog_ = nullptr;
    VexoNASim_GetPortState_Fn getPortState_ = nullptr;
    VexoNASim_SetFixtureFileCheck_Fn setFixtureFileCheck_ = nullptr;
    VexoNASim_Reset_Fn reset_ = nullptr;
};

// An engine of an edition over a test window, with a manual clock and timer, the stand-in loaded
// and reset.
class AnalyzerEngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    // An engine of the edition with the driver of that directory, by default the stand-in.
    void MakeEngine(AnalyzerEdition edition, const std::string& driverDirectory = DriverDirectory());
    // Connects with the given option string and clears the records.
    void Connect(const std::string& options);
    // The driver calls since Connect.
    std::vector<std::string> CallsSinceConnect() const;
    std::string DriverText(ViStatus status) const;

    TestWindow window;
    std::uint32_t now = 100000;
    ManualTimer* timer = nullptr;
    std::unique_ptr<AnalyzerEngine> engine;
    StandIn standIn;
    std::size_t callsBeforeNow = 0;
};

// A Touchstone file's lines without their CR LF ends.
std::vector<std::string> ReadLines(const std::string& fileName);

} // namespace zemra::test
