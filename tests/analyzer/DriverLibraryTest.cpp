#include "AnalyzerTestSupport.h"

#include <QDir>
#include <QFileInfo>

namespace zemra::test {
namespace {

const std::string LoadFailure =
    "status:Can not load the IVI-C driver (" + DriverLibrary::FileName().toStdString() + ")";

std::vector<bool> ResolvedEntries(const DriverApi& api) {
    return {api.close != nullptr,
            api.InitWithOptions != nullptr,
            api.error_message != nullptr,
            api.SetAttributeViInt32 != nullptr,
            api.SetAttributeViReal64 != nullptr,
            api.SetAttributeViString != nullptr,
            api.SetAttributeViBoolean != nullptr,
            api.GetAttributeViInt32 != nullptr,
            api.GetAttributeViReal64 != nullptr,
            api.GetAttributeViString != nullptr,
            api.GetAttributeViBoolean != nullptr,
            api.ChannelFrequencyData != nullptr};
}

const std::vector<bool> AllResolved(12, true);
const std::vector<bool> NoneResolved(12, false);
const std::vector<bool> FirstThreeResolved = {true,  true,  true,  false, false, false,
                                              false, false, false, false, false, false};

class AnalyzerDriverLibraryTest : public ::testing::Test {
protected:
    TestWindow window;
    std::uint32_t now = 0;
    EventLog timerEvents;
    AnalyzerLink link{AnalyzerEdition::TwoPort, window, window, std::make_unique<ManualClock>(now),
                      std::make_unique<ManualTimer>(timerEvents)};
};

TEST_F(AnalyzerDriverLibraryTest, LoadsTheDriverFromTheProgramDirectory) {
    EXPECT_TRUE(link.LoadDriverLibrary(DriverDirectory()));
    EXPECT_TRUE(link.DriverLoaded());
    EXPECT_EQ(ResolvedEntries(link.Api()), AllResolved);
    EXPECT_TRUE(window.events.empty());

    link.UnloadDriverLibrary();
    EXPECT_FALSE(link.DriverLoaded());
    EXPECT_EQ(ResolvedEntries(link.Api()), NoneResolved);
}

struct MissingCase {
    const char* name;
    QString directory;
    std::vector<bool> resolved;
};

void PrintTo(const MissingCase& c, std::ostream* os) {
    *os << c.name;
}

class AnalyzerDriverMissingTest : public AnalyzerDriverLibraryTest,
                                  public ::testing::WithParamInterface<MissingCase> {};

// Without a usable driver the window works on: Connect and Apply do nothing.
TEST_P(AnalyzerDriverMissingTest, NamesTheFileAndLeavesConnectAndApplyInert) {
    const MissingCase& c = GetParam();
    EXPECT_FALSE(link.LoadDriverLibrary(c.directory));
    EXPECT_FALSE(link.DriverLoaded());
    EXPECT_EQ(ResolvedEntries(link.Api()), c.resolved);
    EXPECT_EQ(window.events, EventLog{LoadFailure});

    window.events.clear();
    link.btConnectClick();
    link.DisconnectAnalyzer();
    link.ApplyModels();
    EXPECT_EQ(link.DriverSession(), 0u);
    EXPECT_TRUE(window.events.empty());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(link.PortFileName(1))));
}

const QTemporaryDir EmptyDirectory;

INSTANTIATE_TEST_SUITE_P(Analyzer, AnalyzerDriverMissingTest,
                         ::testing::Values(MissingCase{"Missing", EmptyDirectory.path(), NoneResolved},
                                           MissingCase{"Incomplete",
                                                       QStringLiteral(ZEMRA_INCOMPLETE_DRIVER_DIR),
                                                       FirstThreeResolved}),
                         [](const auto& info) { return std::string(info.param.name); });

// A library that lacks entry points stays held: loading again does not retry.
TEST_F(AnalyzerDriverLibraryTest, KeepsAnIncompleteLibraryUntilUnloaded) {
    link.LoadDriverLibrary(QStringLiteral(ZEMRA_INCOMPLETE_DRIVER_DIR));
    window.events.clear();

    EXPECT_FALSE(link.LoadDriverLibrary(DriverDirectory()));
    EXPECT_EQ(ResolvedEntries(link.Api()), FirstThreeResolved);
    EXPECT_TRUE(window.events.empty());

    link.UnloadDriverLibrary();
    EXPECT_TRUE(link.LoadDriverLibrary(DriverDirectory()));
}

// A driver file in the working directory is never picked up.
TEST_F(AnalyzerDriverLibraryTest, NeverLooksInTheWorkingDirectory) {
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(DriverDirectory()));
    const bool fromEmpty = link.LoadDriverLibrary(EmptyDirectory.path());
    link.UnloadDriverLibrary();
    const bool fromRelative = link.LoadDriverLibrary(QStringLiteral("."));
    QDir::setCurrent(previous);

    EXPECT_FALSE(fromEmpty);
    EXPECT_FALSE(fromRelative);
    EXPECT_EQ(window.events, (EventLog{LoadFailure, LoadFailure}));
}

} // namespace
} // namespace zemra::test
