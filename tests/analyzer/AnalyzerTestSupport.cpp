#include "AnalyzerTestSupport.h"

#include <QDir>
#include <fstream>
#include <sstream>

namespace zemra::test {

TestWindow::TestWindow() {
    fixturePath = QDir(directory.path()).absolutePath() + QDir::separator();
    for (int port = 0; port < PortCount; ++port) {
        models.ResetPort(port);
    }
}

void TestWindow::ShowStatus(const QString& text) {
    events.push_back("status:" + text.toStdString());
    if (onStatus) {
        onStatus();
    }
}

void TestWindow::ShowConnection(LampColor lamp, const QString& caption) {
    events.push_back((lamp == LampColor::Lime  ? "connection:lime:"
                      : lamp == LampColor::Red ? "connection:red:"
                                               : "connection:?:") +
                     caption.toStdString());
}

void TestWindow::ShowBusyCursor(bool busy) {
    events.push_back(busy ? "busy:on" : "busy:off");
}

StandIn::StandIn() : library_(QDir(DriverDirectory()).filePath(DriverLibrary::FileName())) {
    // The stand-in stays in memory, its log included, when a link unloads the driver.
    library_.setLoadHints(QLibrary::PreventUnloadHint);
    library_.load();
    getLog_ = reinterpret_cast<VexoNASim_GetLog_Fn>(library_.resolve("VexoNASim_GetLog"));
    getPortState_ = reinterpret_cast<VexoNASim_GetPortState_Fn>(library_.resolve("VexoNASim_GetPortState"));
    setFixtureFileCheck_ =
        reinterpret_cast<VexoNASim_SetFixtureFileCheck_Fn>(library_.resolve("VexoNASim_SetFixtureFileCheck"));
    reset_ = reinterpret_cast<VexoNASim_Reset_Fn>(library_.resolve("VexoNASim_Reset"));
    if (!getLog_ || !getPortState_ || !setFixtureFileCheck_ || !reset_) {
        throw std::runtime_error("the stand-in driver lacks its inspection functions: " +
                                 library_.errorString().toStdString());
    }
}

std::vector<std::string> StandIn::Log() const {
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

void AnalyzerLinkTest::SetUp() {
    standIn.Reset();
    MakeLink(AnalyzerEdition::TwoPort);
}

void AnalyzerLinkTest::MakeLink(AnalyzerEdition edition) {
    link.reset();
    auto manualTimer = std::make_unique<ManualTimer>(window.events);
    timer = manualTimer.get();
    link = std::make_unique<AnalyzerLink>(edition, window, window, std::make_unique<ManualClock>(now),
                                          std::move(manualTimer));
    ASSERT_TRUE(link->LoadDriverLibrary(DriverDirectory()));
}

void AnalyzerLinkTest::Connect(const QString& options) {
    window.options = options;
    link->btConnectClick();
    ASSERT_NE(link->DriverSession(), 0u) << (window.events.empty() ? "" : window.events.back());
    window.events.clear();
    callsBeforeNow = standIn.Log().size();
}

std::vector<std::string> AnalyzerLinkTest::CallsSinceConnect() const {
    const std::vector<std::string> log = standIn.Log();
    return {log.begin() + static_cast<std::ptrdiff_t>(callsBeforeNow), log.end()};
}

std::string AnalyzerLinkTest::DriverText(ViStatus status) const {
    ViChar message[VEXONA_ERROR_MESSAGE_SIZE] = {};
    link->Api().error_message(link->DriverSession(), status, message);
    return message;
}

std::vector<std::string> ReadLines(const std::string& fileName) {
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
