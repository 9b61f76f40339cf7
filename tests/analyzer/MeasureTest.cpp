// Measuring a port's trace through the stand-in, whose simulated DUT and fixture simulator close the
// loop: what Apply makes the analyzer embed or de-embed is what the after-fixture trace shows. The
// expected traces are computed here, from the DUT file and the Touchstone file Apply wrote.
#include "AnalyzerTestSupport.h"
#include "PartFiles.h"
#include "settings/ModelFile.h"

#include <charconv>
#include <cmath>
#include <complex>

namespace zemra::test {
namespace {

using Complex = std::complex<double>;
using testing::Exact;
using testing::WriteBytes;

// The DUT's reflection at a frequency in hertz: a smooth spiral inside the unit circle.
Complex DutAt(double f) {
    const double g = f / 1e9;
    return std::polar(0.2 + 0.15 * g, -1.1 * g + 0.3);
}

// A DUT file from 0.9 to 3.1 GHz in 12 points: one-port, or two-port whose S11 is the DUT.
std::string DutFile(int ports) {
    std::string text = "! DUT\n# GHz S RI R 50\n";
    for (int i = 0; i < 12; ++i) {
        const double f = 0.9e9 + 0.2e9 * i;
        const Complex g = DutAt(f);
        text += Exact(f / 1e9) + " " + Exact(g.real()) + " " + Exact(g.imag());
        text += ports == 2 ? " 0.5 0.1 0.5 0.1 0.2 -0.3\n" : "\n";
    }
    return text;
}

// The file's DUT interpolated linearly, in real and imaginary part, between its frequencies.
Complex InterpolatedDut(double f) {
    const double position = (f - 0.9e9) / 0.2e9;
    const int i = std::min(static_cast<int>(position), 10);
    const double t = position - i;
    const Complex a = DutAt(0.9e9 + 0.2e9 * i), b = DutAt(0.9e9 + 0.2e9 * (i + 1));
    return {a.real() + t * (b.real() - a.real()), a.imag() + t * (b.imag() - a.imag())};
}

// A Touchstone file as Apply writes it: S11, S21, S12, S22 per frequency, real and imaginary.
struct TwoPort {
    std::vector<double> f;
    std::vector<std::array<Complex, 4>> s;
};

TwoPort ReadTwoPort(const std::string& file) {
    TwoPort network;
    for (const std::string& line : ReadLines(file)) {
        if (line.empty() || line[0] == '!' || line[0] == '#')
            continue;
        std::array<double, 9> v{};
        const char* p = line.data();
        const char* end = line.data() + line.size();
        for (double& value : v) {
            while (p < end && (*p == ' ' || *p == '\t'))
                ++p;
            p = std::from_chars(p, end, value).ptr;
        }
        network.f.push_back(v[0]);
        network.s.push_back(
            {Complex(v[1], v[2]), Complex(v[3], v[4]), Complex(v[5], v[6]), Complex(v[7], v[8])});
    }
    return network;
}

enum class Read { EntryPoint, AsciiReply, BlockReply };

struct LoopCase {
    const char* name;
    AnalyzerEdition edition;
    Read read;
    int port;     // carries the DUT
    int dutPorts; // of the DUT file
    const char* setup;
};

void PrintTo(const LoopCase& c, std::ostream* os) {
    *os << c.name;
}

TraceCommandSet StandInCommands(Read read) {
    const std::string format = read == Read::BlockReply ? "REAL64" : "ASC";
    return {"TRAC:FORM " + format + ";TRAC:SEL {channel},{port},{stage}", "TRAC:DATA?",
            read == Read::BlockReply ? "Block" : "ascii", "RAW", "FIXT"};
}

class MeasureLoopTest : public AnalyzerEngineTest, public ::testing::WithParamInterface<LoopCase> {
protected:
    void SetUp() override {
        AnalyzerEngineTest::SetUp();
        const LoopCase& c = GetParam();
        MakeEngine(c.edition, c.read == Read::EntryPoint ? DriverDirectory() : DirectIoDriverDirectory());
        if (c.read != Read::EntryPoint)
            window.traceCommands = StandInCommands(c.read);
        dut = window.directory.File(c.dutPorts == 2 ? "dut.s2p" : "dut.s1p");
        WriteBytes(dut, DutFile(c.dutPorts));
        Connect(std::string("Simulate=true, DriverSetup=Points:41; Start:1e9; Stop:3e9; ") + c.setup +
                "; Dut" + std::to_string(c.port) + ":" + dut);
    }

    // Applies the model file with the port's circuit and this action.
    void Apply(ModelAction action) {
        const int p = GetParam().port - 1;
        const std::string i = std::to_string(p);
        const std::string model = window.directory.File("model.ini");
        WriteBytes(model, "[Zemra]\r\nCircuit" + i + "=3\r\nAction" + i + "=" +
                              std::to_string(static_cast<int>(action)) + "\r\nL" + i + "=5e-09\r\nR" + i +
                              "=0.5\r\nC" + i + "=2e-12\r\nG" + i + "=1e-4\r\n");
        window.models = LoadModelFile(model).Models;
        engine->ApplyModels();
        ASSERT_EQ(engine->LastApplyResult(), ApplyResult::Success) << engine->LastMessage();
    }

    std::shared_ptr<const PortTrace> Measure(int port, bool afterFixture) {
        const MeasurementOutcome outcome = engine->MeasurePort(port, afterFixture);
        EXPECT_EQ(outcome.Result, MeasureResult::Success) << outcome.Message;
        EXPECT_EQ(outcome.Message, "Success.");
        return outcome.Trace;
    }

    // The trace agrees with `expected` at every channel frequency.
    template <typename Expected>
    void ExpectTrace(const PortTrace& trace, Expected expected, double tolerance) {
        ASSERT_EQ(trace.Frequencies, engine->FrequencyList());
        ASSERT_EQ(trace.Reflection.size(), 41u);
        for (std::size_t k = 0; k < trace.Reflection.size(); ++k)
            ASSERT_LE(std::abs(trace.Reflection[k] - expected(k, trace.Frequencies[k])), tolerance)
                << "point " << k << " at " << trace.Frequencies[k];
    }

    void ExpectBareDut() {
        const auto trace = Measure(GetParam().port, false);
        ASSERT_TRUE(trace);
        EXPECT_FALSE(trace->AfterFixture);
        ExpectTrace(
            *trace, [](std::size_t, double f) { return InterpolatedDut(f); }, 1e-12);
    }

    std::string dut;
};

TEST_P(MeasureLoopTest, AfterFixtureShowsWhatApplyEmbeddedOrDeembedded) {
    const int port = GetParam().port;
    ExpectBareDut();
    // A port without a DUT measures a matched load.
    const auto matched = Measure(1, true);
    ASSERT_TRUE(matched);
    ExpectTrace(
        *matched, [](std::size_t, double) { return Complex(0); }, 0);

    Apply(ModelAction::Embed);
    TwoPort network = ReadTwoPort(engine->PortFileName(port));
    ASSERT_EQ(network.s.size(), 41u);
    auto after = Measure(port, true);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Port, port);
    EXPECT_TRUE(after->AfterFixture);
    ExpectTrace(
        *after,
        [&](std::size_t k, double f) {
            const auto& [s11, s21, s12, s22] = network.s[k];
            const Complex load = InterpolatedDut(f);
            return s11 + s12 * s21 * load / (1.0 - s22 * load);
        },
        1e-8);
    ExpectBareDut();

    Apply(ModelAction::Deembed);
    network = ReadTwoPort(engine->PortFileName(port));
    after = Measure(port, true);
    ASSERT_TRUE(after);
    ExpectTrace(
        *after,
        [&](std::size_t k, double f) {
            const auto& [s11, s21, s12, s22] = network.s[k];
            const Complex d = InterpolatedDut(f) - s11;
            return d / (s12 * s21 + s22 * d);
        },
        1e-8);
    ExpectBareDut();

    Apply(ModelAction::None);
    after = Measure(port, true);
    ASSERT_TRUE(after);
    ExpectTrace(
        *after, [](std::size_t, double f) { return InterpolatedDut(f); }, 1e-12);
    ExpectBareDut();
}

INSTANTIATE_TEST_SUITE_P(
    Measure, MeasureLoopTest,
    ::testing::Values(LoopCase{"TwoPortEntryPoint", AnalyzerEdition::TwoPort, Read::EntryPoint, 2, 1, ""},
                      LoopCase{"FourPortEntryPointChannel2", AnalyzerEdition::FourPort, Read::EntryPoint, 4,
                               2, "Ports:4; ActiveChannel:2"},
                      LoopCase{"TwoPortAsciiReply", AnalyzerEdition::TwoPort, Read::AsciiReply, 2, 2, ""},
                      LoopCase{"FourPortBlockReplyChannel3", AnalyzerEdition::FourPort, Read::BlockReply, 3,
                               1, "Ports:4; ActiveChannel:3"}),
    [](const auto& info) { return std::string(info.param.name); });

// A measurement that cannot be read, or whose trace is refused, says why and gives no trace.
struct RefusalCase {
    const char* name;
    std::string driverDirectory;
    const char* setup; // after "Simulate=true, DriverSetup=Points:5; Start:1e9; Stop:2e9; "
    TraceCommandSet commands;
    MeasureResult result;
    std::string message; // %1: the DUT file
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class MeasureRefusalTest : public AnalyzerEngineTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MeasureRefusalTest, SaysWhyAndGivesNoTrace) {
    const RefusalCase& c = GetParam();
    MakeEngine(AnalyzerEdition::TwoPort, c.driverDirectory);
    window.traceCommands = c.commands;
    const std::string dut = window.directory.File("narrow.s1p");
    WriteBytes(dut, "# GHz S RI R 50\n1 0.1 0\n1.5 0.2 0\n");
    Connect(std::string("Simulate=true, DriverSetup=Points:5; Start:1e9; Stop:2e9; ") +
            Substituted(c.setup, dut));

    const MeasurementOutcome outcome = engine->MeasurePort(1, true);

    EXPECT_EQ(outcome.Result, c.result);
    EXPECT_EQ(outcome.Message, Substituted(c.message, dut));
    EXPECT_FALSE(outcome.Trace);
    ASSERT_EQ(window.measurements.size(), 1u);
    EXPECT_EQ(window.measurements[0].Message, outcome.Message);
}

const TraceCommandSet AsciiCommands = {"TRAC:SEL {channel},{port},{stage}", "TRAC:DATA?", "ascii", "RAW",
                                       "FIXT"};
const std::string NotMeasured = "Can not measure Channel1:Port1: ";

INSTANTIATE_TEST_SUITE_P(
    Measure, MeasureRefusalTest,
    ::testing::Values(
        RefusalCase{"FaultAtTheMeasurement",
                    DriverDirectory(),
                    "Fail:Measurement@Channel1:Port1",
                    {},
                    MeasureResult::DriverFailure,
                    "Simulated fault: Measurement@Channel1:Port1"},
        RefusalCase{"FaultThroughDirectIo", DirectIoDriverDirectory(), "Fail:Measurement@Channel1:Port1",
                    AsciiCommands, MeasureResult::DriverFailure,
                    "Simulated fault: Measurement@Channel1:Port1"},
        RefusalCase{"SweepBeyondTheDutFile",
                    DriverDirectory(),
                    "Dut1:%1",
                    {},
                    MeasureResult::DriverFailure,
                    "The DUT file cannot be used: %1 covers 1000000000 Hz to 1500000000 Hz, Channel1 sweeps "
                    "1000000000 Hz to 2000000000 Hz"},
        RefusalCase{"FewerTracePointsThanTheChannel",
                    DriverDirectory(),
                    "TracePoints:4",
                    {},
                    MeasureResult::ProgramFailure,
                    NotMeasured + "the trace holds 4 points where the channel has 5 points"},
        RefusalCase{"FewerReplyPointsThanTheChannel", DirectIoDriverDirectory(), "TracePoints:4",
                    AsciiCommands, MeasureResult::ProgramFailure,
                    NotMeasured + "the trace holds 4 points where the channel has 5 points"},
        RefusalCase{"FrequencyCountOtherThanThePoints",
                    DriverDirectory(),
                    "ReportedPoints:6",
                    {},
                    MeasureResult::ProgramFailure,
                    NotMeasured + "the channel reports 6 points but 5 frequencies"},
        RefusalCase{"DriverWithoutTraceRead", NoTraceDriverDirectory(), "", AsciiCommands,
                    MeasureResult::ProgramFailure,
                    "The driver offers no trace read: it has neither VexoNA_PortReflectionData nor the "
                    "direct-I/O pair VexoNA_WriteInstrData and VexoNA_ReadInstrData"},
        RefusalCase{"DirectIoWithoutCommands",
                    DirectIoDriverDirectory(),
                    "",
                    {},
                    MeasureResult::ProgramFailure,
                    "Can not measure: the driver has no VexoNA_PortReflectionData; to read the trace through "
                    "its direct-I/O pair, set Query, Format (ascii or block) in the [TraceCommands] section "
                    "of the settings file"},
        RefusalCase{"CommandTheInstrumentDoesNotKnow",
                    DirectIoDriverDirectory(),
                    "",
                    {"TRAC:SEL {channel},{port},{stage}", "TRAC:DAT?", "ascii", "RAW", "FIXT"},
                    MeasureResult::DriverFailure,
                    "The instrument does not understand the command: TRAC:DAT?"},
        RefusalCase{"ReplyInAnotherFormat",
                    DirectIoDriverDirectory(),
                    "",
                    {"TRAC:FORM ASC;TRAC:SEL {channel},{port},{stage}", "TRAC:DATA?", "block", "RAW", "FIXT"},
                    MeasureResult::ProgramFailure,
                    NotMeasured + "the reply is not an IEEE 488.2 block: it does not start with #"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnalyzerEngineTest, MeasuringWithoutASessionTouchesNoDriver) {
    const std::size_t calls = standIn.Log().size();
    const MeasurementOutcome outcome = engine->MeasurePort(1, false);
    EXPECT_EQ(outcome.Result, MeasureResult::ProgramFailure);
    EXPECT_EQ(outcome.Message, "No analyzer is connected");
    EXPECT_EQ(standIn.Log().size(), calls);
}

TEST_F(AnalyzerEngineTest, MeasurementWarningCountsAsSuccess) {
    Connect("Simulate=true, DriverSetup=Points:3; Fail:Measurement@Channel1:Port2=1073676421");
    const MeasurementOutcome outcome = engine->MeasurePort(2, false);
    EXPECT_EQ(outcome.Result, MeasureResult::Success);
    EXPECT_EQ(outcome.Message, "Success.");
    ASSERT_TRUE(outcome.Trace);
    EXPECT_EQ(outcome.Trace->Reflection.size(), 3u);
}

TEST_F(AnalyzerEngineTest, UnreadableDutFileFailsTheConnect) {
    window.options = "Simulate=true, DriverSetup=Dut2:" + window.directory.File("missing.s1p");
    engine->ConnectAnalyzer();
    EXPECT_EQ(engine->DriverSession(), 0u);
    ASSERT_FALSE(window.events.empty());
    EXPECT_TRUE(window.events.back().starts_with("connection:red")) << window.events.back();
    EXPECT_TRUE(engine->LastMessage().starts_with("The DUT file cannot be used: Dut2: "))
        << engine->LastMessage();
    EXPECT_NE(engine->LastMessage().find("missing.s1p"), std::string::npos) << engine->LastMessage();
}

// Noise of a fixed seed: it has the standard deviation asked for, every session measures the same
// noise, and one measurement's noise is not the next one's.
TEST_F(AnalyzerEngineTest, NoiseHasItsSigmaAndASeed) {
    const std::string options = "Simulate=true, DriverSetup=Points:20001; Noise:0.01";
    std::vector<std::shared_ptr<const PortTrace>> traces;
    for (int session = 0; session < 2; ++session) {
        Connect(options);
        for (int i = 0; i < 2; ++i)
            traces.push_back(engine->MeasurePort(1, false).Trace);
        engine->DisconnectAnalyzer();
    }
    for (const auto& trace : traces)
        ASSERT_TRUE(trace);
    double sum = 0, squares = 0;
    for (const Complex g : traces[0]->Reflection) {
        sum += g.real() + g.imag();
        squares += std::norm(g);
    }
    const double n = 2.0 * traces[0]->Reflection.size();
    EXPECT_NEAR(sum / n, 0, 3 * 0.01 / std::sqrt(n));
    EXPECT_NEAR(std::sqrt(squares / n), 0.01, 0.01 * 0.02);
    EXPECT_EQ(traces[0]->Reflection, traces[2]->Reflection);
    EXPECT_EQ(traces[1]->Reflection, traces[3]->Reflection);
    EXPECT_NE(traces[0]->Reflection, traces[1]->Reflection);
}

TEST_F(AnalyzerEngineTest, DriverSetupRefusesDutNoiseAndTracePointsOutOfRange) {
    for (const char* setup : {"Dut5:a.s1p", "Dut3:a.s1p", "Dut1:", "Noise:-0.1", "Noise:inf",
                              "Points:5; TracePoints:6", "TracePoints:-1", "Fail:Measurement"}) {
        window.options = std::string("Simulate=true, DriverSetup=") + setup;
        engine->ConnectAnalyzer();
        EXPECT_EQ(engine->DriverSession(), 0u) << setup;
        EXPECT_TRUE(engine->LastMessage().starts_with("The option string holds an invalid option value: "))
            << setup << ": " << engine->LastMessage();
    }
}

} // namespace
} // namespace zemra::test
