#include "AppTestSupport.h"
#include "ElementScales.h"
#include "MatchSynthesis.h"
#include "ResponseCurves.h"
#include "TResponseFrm.h"

#include <QDir>
#include <QFile>
#include <QSlider>
#include <QTreeWidget>
#include <cmath>
#include <random>

namespace zemra::test {
namespace {

// The circuit's S-parameters of a port's model at the trace's frequencies, computed apart from the
// window.
PortSParameters CircuitOf(const PortModel& model, const std::vector<double>& frequencies) {
    PortSParameters s;
    ComputePortSParameters(model.Circuit, EffectiveValues(model), frequencies, s);
    return s;
}

void ExpectNear(TComplex actual, TComplex expected, const char* what) {
    EXPECT_NEAR(actual.real(), expected.real(), 1e-12) << what;
    EXPECT_NEAR(actual.imag(), expected.imag(), 1e-12) << what;
}

TEST(ResponseCurves, MinMaxReductionKeepsEveryColumnsExtremes) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 1);
    struct Case {
        const char* Name;
        std::size_t Points;
        int Columns;
    };
    for (const Case& c :
         {Case{"dense", 100003, 800}, Case{"sparse", 500, 800}, Case{"one column", 1000, 1}}) {
        std::vector<double> x(c.Points), y(c.Points);
        for (std::size_t k = 0; k < c.Points; ++k) {
            x[k] = double(k);
            y[k] = std::sin(double(k) * 1e-3) + noise(random);
        }
        // Single-point spikes and a gap must survive.
        y[c.Points / 3] = 50;
        y[c.Points / 2] = -50;
        y[c.Points / 4] = std::nan("");
        const std::vector<PlotPoint> out = ReduceMinMax(x, y, x.front(), x.back(), c.Columns);
        EXPECT_LE(out.size(), 2 * std::size_t(c.Columns)) << c.Name;
        const double width = (x.back() - x.front()) / c.Columns;
        std::vector<double> lo(std::size_t(c.Columns), INFINITY), hi(std::size_t(c.Columns), -INFINITY);
        for (std::size_t k = 0; k < c.Points; ++k) {
            if (std::isnan(y[k]))
                continue;
            const auto col = std::min(std::size_t((x[k] - x.front()) / width), std::size_t(c.Columns - 1));
            lo[col] = std::min(lo[col], y[k]);
            hi[col] = std::max(hi[col], y[k]);
        }
        std::vector<double> outLo(lo.size(), INFINITY), outHi(hi.size(), -INFINITY);
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_FALSE(std::isnan(out[i].Y)) << c.Name;
            if (i > 0) {
                EXPECT_LT(out[i - 1].X, out[i].X) << c.Name << " keeps the order";
            }
            const auto col =
                std::min(std::size_t((out[i].X - x.front()) / width), std::size_t(c.Columns - 1));
            outLo[col] = std::min(outLo[col], out[i].Y);
            outHi[col] = std::max(outHi[col], out[i].Y);
        }
        EXPECT_EQ(outLo, lo) << c.Name;
        EXPECT_EQ(outHi, hi) << c.Name;
    }
}

TEST(ResponseCurves, DeembeddingUndoesEmbedding) {
    const std::vector<double> f{1e8, 9e8, 3e9};
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology) {
        PortModel model = DefaultPortModel();
        model.Circuit = topology;
        const PortSParameters s = CircuitOf(model, f);
        for (std::size_t k = 0; k < f.size(); ++k) {
            const TComplex load = std::polar(0.6, 0.7);
            const TComplex seen = EmbeddedReflection(s.S11[k], s.S21[k], s.S12[k], s.S22[k], load);
            EXPECT_LT(std::abs(DeembeddedReflection(s.S11[k], s.S21[k], s.S12[k], s.S22[k], seen) - load),
                      1e-12)
                << TopologyName(topology);
        }
    }
}

class ResponseTest : public WindowTest {
protected:
    TResponseFrm& Open() {
        QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
        TResponseFrm* response = window_->ResponseWindow();
        EXPECT_NE(response, nullptr);
        EXPECT_TRUE(response->isVisible());
        return *response;
    }
    // A one-port DUT of reflection 0.5 at 30 degrees from 100 MHz to 2 GHz, and 0.2 at -60 at 3 GHz.
    QString WriteDut(const QString& name = QStringLiteral("dut.s1p")) {
        WriteFile(name, "! test load\n# MHz S MA R 50\n100 0.5 30\n2000 0.5 30\n3000 0.2 -60\n");
        return PathOf(name);
    }
    void LoadDut(const QString& path) {
        dialogAnswer_ = path;
        Click("btLoadDut");
    }
    PortModel Model(int port) const { return window_->PortModels().Port(port); }
};

TEST_F(ResponseTest, FollowsSliderStepsTypedValuesAndPortSwitches) {
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    EXPECT_EQ(response.Trace().Frequencies, LinearSweep(10e6, 6e9, 201)) << "the default sweep";

    // The circuit's own S11, DUT side in 50 ohm, through the same values Apply uses.
    const auto expectCircuit = [&](int port) {
        ASSERT_EQ(response.Port(), port);
        const PortSParameters s = CircuitOf(Model(port), response.Trace().Frequencies);
        for (std::size_t k : {std::size_t(0), std::size_t(100), std::size_t(200)})
            ExpectNear(response.Trace().Reflection[k], s.S11[k], "S11");
        EXPECT_NEAR(response.Trace().S21Db[100], 20 * std::log10(std::abs(s.S21[100])), 1e-9);
    };
    const TComplex before = response.Trace().Reflection[100];
    MoveSlider("TB1", 7);
    EXPECT_NE(response.Trace().Reflection[100], before);
    expectCircuit(0);
    EditPanel("Edit2", QStringLiteral("3.3p\r"));
    expectCircuit(0);
    Choose("cbCircuit", 5);
    expectCircuit(0);

    Choose("cbPort", 2);
    expectCircuit(2);
    EXPECT_EQ(response.windowTitle(), QStringLiteral("Response - Port 3"));
    Choose("cbPort", 0);
    Click("btReset");
    expectCircuit(0);
    EXPECT_EQ(Model(0), DefaultPortModel());
}

TEST_F(ResponseTest, ADutFileIsShownAsEachActionMakesTheAnalyzerShowIt) {
    Show(AnalyzerEdition::FourPort);
    Choose("cbCircuit", 0);
    MoveSlider("TB1", 10);
    TResponseFrm& response = Open();
    LoadDut(WriteDut());
    EXPECT_EQ(response.DutFile(0), PathOf(QStringLiteral("dut.s1p")));
    EXPECT_EQ(response.Trace().Frequencies, (std::vector<double>{100e6, 2000e6, 3000e6})) << "the file's";

    const TComplex load = std::polar(0.5, 30 * std::numbers::pi / 180);
    for (const char* button : {"rbEmbed", "rbDeembed", "rbNone"}) {
        Click(button);
        const PortSParameters s = CircuitOf(Model(0), response.Trace().Frequencies);
        const TComplex d = load - s.S11[0];
        const std::string_view action(button);
        const TComplex expected = action == "rbEmbed"
                                      ? s.S11[0] + s.S12[0] * s.S21[0] * load / (1.0 - s.S22[0] * load)
                                  : action == "rbDeembed" ? d / (s.S22[0] * d + s.S12[0] * s.S21[0])
                                                          : load;
        ExpectNear(response.Trace().Reflection[0], expected, button);
        // A slider drag with the DUT loaded is followed under every action.
        const TComplex held = response.Trace().Reflection[1];
        MoveSlider("TB2", Find<QSlider>("TB2")->value() + 3);
        if (action != "rbNone") {
            EXPECT_NE(response.Trace().Reflection[1], held) << button;
        }
    }

    // The file belongs to port 1: port 2 shows its circuit until it gets one of its own.
    Choose("cbPort", 1);
    EXPECT_TRUE(response.DutFile(1).isEmpty());
    EXPECT_EQ(response.Trace().Frequencies.size(), 201u);
    WriteFile(QStringLiteral("bad.s1p"), "# MHz S MA R 50\n100 0.5\n");
    LoadDut(PathOf(QStringLiteral("bad.s1p")));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].Text.contains(QStringLiteral("line 2"))) << messages_[0].Text.toStdString();
    EXPECT_TRUE(response.DutFile(1).isEmpty());
    Choose("cbPort", 0);
    EXPECT_EQ(response.Trace().Frequencies.size(), 3u);

    // Outside the file's range nothing is drawn at the marker.
    response.SetF0(5e9);
    EXPECT_TRUE(response.MarkerText().contains(QStringLiteral("outside")))
        << response.MarkerText().toStdString();
}

TEST_F(ResponseTest, TheChannelsFrequenciesComeFirstWhileConnected) {
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    LoadDut(WriteDut());
    Click("btConnect");
    ASSERT_NE(window_->Link().DriverSession(), 0u);
    Click("btApply");
    if (timer_->IsRunning())
        timer_->Fire();
    ASSERT_FALSE(window_->Link().FrequencyList().empty());
    MoveSlider("TB1", 2);
    EXPECT_EQ(response.Trace().Frequencies, window_->Link().FrequencyList());
    Click("btConnect");
    MoveSlider("TB1", 3);
    EXPECT_EQ(response.Trace().Frequencies.size(), 3u) << "the DUT file's once disconnected";
}

TEST_F(ResponseTest, ClickingASolutionStoresItsValuesAsTheBaseValues) {
    Show(AnalyzerEdition::FourPort);
    // Light losses in both circuits: R, G of the L-C circuits and G1, G2 of the C-C circuits.
    for (const auto& [slot, value] : {std::pair{ElementSlot::R, 0.5}, std::pair{ElementSlot::G, 1e-4},
                                      std::pair{ElementSlot::G1, 1e-4}, std::pair{ElementSlot::G2, 1e-4}})
        window_->SetSlotValue(slot, value);
    Choose("cbCircuit", 5);
    Click("rbE12");
    MoveSlider("TB1", 5);
    TResponseFrm& response = Open();
    // 20 + j80 ohm: both a C-C and an L-C circuit can match it.
    WriteFile(QStringLiteral("load.s1p"), "# MHz S RI R 50\n800 0.38 0.71\n1000 0.38 0.71\n");
    LoadDut(PathOf(QStringLiteral("load.s1p")));
    Click("rbEmbed");
    response.SetF0(900e6);
    Click("btFindValues");

    QTreeWidget* list = response.Solutions();
    ASSERT_GT(list->topLevelItemCount(), 0);
    const TComplex load(0.38, 0.71);
    const auto expected = SynthesizeMatch(5, load, 900e6, EffectiveValues(Model(0)), 1);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(list->topLevelItem(0)->text(0).startsWith(QString::fromLatin1(TopologyName(5).data())))
        << "the port's own circuit comes first";

    // A solution of another circuit switches the port to that circuit; each click applies at once.
    Click("btConnect");
    Click("cbImmediate");
    for (const std::int32_t topology : {5, 0}) {
        const int applies = AppliesSeen();
        const auto solutions = SynthesizeMatch(topology, load, 900e6, EffectiveValues(Model(0)), 1);
        ASSERT_FALSE(solutions.empty()) << topology;
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < list->topLevelItemCount() && item == nullptr; ++i)
            if (list->topLevelItem(i)->data(0, Qt::UserRole) == QVariant(topology))
                item = list->topLevelItem(i);
        ASSERT_NE(item, nullptr) << topology;
        list->doItemsLayout();
        list->scrollToItem(item);
        const QPoint at(8, list->visualItemRect(item).center().y());
        ASSERT_TRUE(list->viewport()->rect().contains(at));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        now_ += 1000;
        if (timer_->IsRunning())
            timer_->Fire();
        EXPECT_EQ(AppliesSeen(), applies + 1) << topology;
        const PortModel model = Model(0);
        EXPECT_EQ(model.Circuit, topology);
        const auto elements = MatchedSlots(topology);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_DOUBLE_EQ(model.Base(elements[i]), solutions[0].Snapped[i]) << topology;
            EXPECT_EQ(model.Track(elements[i]), 0) << topology;
        }
        // The window follows, and the marker shows what the snapped values reach.
        EXPECT_NEAR(std::abs(ResponseAt(model, nullptr, 900e6) -
                             InputReflection(topology, EffectiveValues(model), 900e6, {})),
                    0, 1e-12);
        EXPECT_TRUE(response.MarkerText().contains(QStringLiteral("RL = ")))
            << response.MarkerText().toStdString();
    }
}

TEST_F(ResponseTest, ChoicesPersistBesideAnUntouchedSettingsFile) {
    Show(AnalyzerEdition::FourPort);
    Close();
    const QByteArray settings = ReadFile(QStringLiteral("Zemra_PXI.ini"));
    EXPECT_FALSE(QFile::exists(PathOf(QString::fromLatin1(ResponseSettingsFileName))));

    Show(AnalyzerEdition::FourPort);
    {
        TResponseFrm& response = Open();
        LoadDut(WriteDut());
        Choose("cbPort", 3);
        response.SetSweep(1e6, 2e9, 1601);
        response.SetF0(433e6);
        response.setGeometry(40, 50, 820, 600);
        Choose("cbPort", 0);
    }
    Close();
    EXPECT_EQ(ReadFile(QStringLiteral("Zemra_PXI.ini")), settings) << "the main settings file is untouched";

    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    EXPECT_EQ(response.DutFile(0), PathOf(QStringLiteral("dut.s1p")));
    EXPECT_TRUE(response.DutFile(3).isEmpty());
    EXPECT_EQ(response.F0(), 433e6);
    EXPECT_EQ(response.geometry().size(), QSize(820, 600));
    Choose("cbPort", 1);
    EXPECT_EQ(response.Trace().Frequencies, LinearSweep(1e6, 2e9, 1601));
}

TEST_F(ResponseTest, PlotsAreSavedAsPngAndSvg) {
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    // Every circuit kind, with and without a DUT; the pictures are kept for a look.
    const QString pictures = QDir::temp().filePath(QStringLiteral("zemra-response"));
    QDir().mkpath(pictures);
    response.resize(1000, 700);
    const QString dut = WriteDut();
    struct Case {
        int Circuit;
        const char* Name;
    };
    for (const Case& c : {Case{0, "LC"}, Case{5, "CC"}, Case{7, "LL"}}) {
        for (const bool withDut : {false, true}) {
            Choose("cbCircuit", c.Circuit);
            if (withDut) {
                Click("rbEmbed");
                LoadDut(dut);
            } else {
                Click("btClearDut");
            }
            response.SetF0(900e6);
            Click("btFindValues");
            const QString name =
                QStringLiteral("%1/%2%3.png")
                    .arg(pictures, QLatin1String(c.Name), withDut ? QStringLiteral("-dut") : QString());
            EXPECT_TRUE(response.grab().save(name));
        }
    }
    EXPECT_TRUE(window_->grab().save(pictures + QStringLiteral("/main.png")));
    dialogAnswer_ = PathOf(QStringLiteral("plots.svg"));
    Click("btSavePlots");
    EXPECT_TRUE(ReadFile(QStringLiteral("plots.svg")).contains("<svg"));
    dialogAnswer_ = PathOf(QStringLiteral("plots.png"));
    Click("btSavePlots");
    EXPECT_FALSE(QImage(dialogAnswer_).isNull());
    EXPECT_TRUE(messages_.empty());
}

} // namespace
} // namespace zemra::test
