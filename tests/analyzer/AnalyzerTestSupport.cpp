#include "AnalyzerTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zemra::test {

void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    // An empty value removes the variable on Windows, so here nullptr and "" do the same, while
    // setenv keeps a variable with an empty value.
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
#endif
}

std::string Substituted(std::string pattern, const std::string& value) {
    // The search goes on behind the inserted value, so a value that itself holds "%1" is not
    // replaced again and the loop ends.
    for (std::size_t at = pattern.find("%1"); at != std::string::npos;
         at = pattern.find("%1", at + value.size())) {
        pattern.replace(at, 2, value);
    }
    return pattern;
}

TestWindow::TestWindow() {
    // The separator must be there because file names are made by appending the prefix directly.
    fixturePath = directory.Path.string() + Separator;
    for (int port = 0; port < PortCount; ++port) {
        models.ResetPort(port);
    }
}

void TestWindow::ShowStatus(const std::string& text) {
    // Recorded before the callback runs, so events the callback causes come after their status.
    events.push_back("status:" + text);
    if (onStatus) {
        onStatus();
    }
}

void TestWindow::ShowConnection(LampColor lamp, const std::string& caption) {
    events.push_back((lamp == LampColor::Lime  ? "connection:lime:"
                      : lamp == LampColor::Red ? "connection:red:"
                                               : "connection:?:") +
                     caption);
}

void TestWindow::ShowBusyCursor(bool busy) {
    events.push_back(busy ? "busy:on" : "busy:off");
}

StandIn::StandIn() {
    // Held open here, the stand-in stays in memory, its log included, when an engine unloads it.
    const std::string file = DriverDirectory() + Separator + DriverLibrary::FileName();
    library_.Open(file);
    getLog_ = reinterpret_cast<VexoNASim_GetLog_Fn>(library_.Resolve("VexoNASim_GetLog"));
    getPortState_ = reinterpret_cast<VexoNASim_GetPortState_Fn>(library_.Resolve("VexoNASim_GetPortState"));
    setFixtureFileCheck_ =
        reinterpret_cast<VexoNASim_SetFixtureFileCheck_Fn>(library_.Resolve("VexoNASim_SetFixtureFileCheck"));
    reset_ = reinterpret_cast<VexoNASim_Reset_Fn>(library_.Resolve("VexoNASim_Reset"));
    // Checked once here, so that the other methods can call the pointers without a test.
    if (!getLog_ || !getPortState_ || !setFixtureFileCheck_ || !reset_) {
        throw std::runtime_error("the stand-in driver " + file + " lacks its inspection functions");
    }
}

std::vector<std::string> StandIn::Log() const {
    // The first call has no buffer and returns the size needed, terminator included; pop_back
    // drops the terminator, which would otherwise end up in the lines.
    std::string text(static_cast<std::size_t>(getLog_(0, nullptr)), '\0');
    getLog_(static_cast<ViInt32>(text.size()), text.data());
    text.pop_back();
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

VexoNASim_PortState StandIn::PortState(ViSession vi, const char* portName) const {
    VexoNASim_PortState state{};
    EXPECT_EQ(getPortState_(vi, portName, &state), VI_SUCCESS) << portName;
    return state;
}

void AnalyzerEngineTest::SetUp() {
    standIn.Reset();
    MakeEngine(AnalyzerEdition::TwoPort);
}

void AnalyzerEngineTest::MakeEngine(AnalyzerEdition edition, const std::string& driverDirectory) {
    engine.reset();
    auto manualTimer = std::make_unique<ManualTimer>(window.events);
    // The engine owns the timer; this pointer is good only until the engine is replaced or reset.
    timer = manualTimer.get();
    engine = std::make_unique<AnalyzerEngine>(edition, window, window, std::make_unique<ManualClock>(now),
                                              std::move(manualTimer));
    ASSERT_TRUE(engine->LoadDriverLibrary(driverDirectory));
    // The load's notice that the stand-in is in use is the driver library tests' concern.
    ASSERT_EQ(engine->DriverIsStandIn(), driverDirectory != NoTraceDriverDirectory());
    window.events.clear();
}

void AnalyzerEngineTest::Connect(const std::string& options) {
    window.options = options;
    engine->btConnectClick();
    ASSERT_NE(engine->DriverSession(), 0u) << (window.events.empty() ? "" : window.events.back());
    window.events.clear();
    // Taken after the click, so the calls of connecting are left out. A Reset after this would
    // leave the offset beyond the log's end.
    callsBeforeNow = standIn.Log().size();
}

std::vector<std::string> AnalyzerEngineTest::CallsSinceConnect() const {
    const std::vector<std::string> log = standIn.Log();
    return {log.begin() + static_cast<std::ptrdiff_t>(callsBeforeNow), log.end()};
}

std::string AnalyzerEngineTest::DriverText(ViStatus status) const {
    ViChar message[VEXONA_ERROR_MESSAGE_SIZE] = {};
    // The driver logs this call too, so compare the recorded calls first.
    engine->Api().error_message(engine->DriverSession(), status, message);
    return message;
}

std::vector<std::string> ReadLines(const std::string& fileName) {
    // Binary mode delivers the CR on Windows as well, so it is removed below in the same way
    // everywhere.
    std::ifstream file(fileName, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace zemra::test
