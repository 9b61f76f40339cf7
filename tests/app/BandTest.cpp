// The Response window's band tools: bands, target and the tolerance spread on the plot, the cloud
// on the chart, the yield, and the nine band optima that a click stores in the port.

#include "AppTestSupport.h"
#include "BandReference.h"
#include "DutFiles.h"
#include "PartFiles.h"
#include "app/FrequencyPlot.h"
#include "app/SmithChart.h"
#include "app/TResponseFrm.h"
#include "model/ElementScales.h"
#include "touchstone/TouchstoneReader.h"
#include "tuning/BandYield.h"
#include "tuning/MatchSynthesis.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QChart>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QLineEdit>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <numbers>
#include <tuple>

namespace zemra::test {
namespace {

class BandTest : public WindowTest {
protected:
    // Opens the Response window and loads the antenna through the button a user would click. The
    // file and dialogAnswer_ must be ready before that click, since the answer stands for the
    // user's choice in the file dialog. The wait at the end lets callers start from finished band
    // results.
    TResponseFrm& OpenWithAntenna() {
        QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
        TResponseFrm* response = Response();
        EXPECT_NE(response, nullptr);
        WriteFile(QStringLiteral("antenna.s1p"), QByteArray::fromStdString(testing::AntennaFile()));
        dialogAnswer_ = PathOf(QStringLiteral("antenna.s1p"));
        Click("btLoadDut");
        response->WaitForBand();
        return *response;
    }
    // Returns a copy of the first port's model, so a test must call it again after a change to see
    // the new values.
    PortModel Model() const { return window_->PortModels().Port(0); }

    // The DUT's loads inside 2.4-2.5 GHz, read here from the file's own numbers.
    static BandLoads Loads() {
        // Point i lies at 2300 MHz + i * 10 MHz, so i = 10 to 20 gives the eleven frequencies from
        // 2400 to 2500 MHz, both edges included. At 2400 MHz the reactance is 37.70 - 30.14 = 7.56
        // ohm, so z = 15 + j7.56, which is then turned into a reflection against 50 ohm.
        BandLoads loads;
        for (int i = 10; i <= 20; ++i) {
            const double f = 2300e6 + 10e6 * i, w = 2 * std::numbers::pi * f;
            const TComplex z{15, w * 2.5e-9 - 1 / (w * 2.2e-12)};
            loads.Frequencies.push_back(f);
            loads.Loads.push_back((z - 50.0) / (z + 50.0));
        }
        return loads;
    }
};

TEST_F(BandTest, TheSpreadTheCloudAndTheYieldFollowThePortsPair) {
    Show();
    // The circuit and the E24 series are set before the DUT is loaded; they decide which two slots
    // are matched and give the 5 % tolerance used in the expected yield below.
    Choose("cbCircuit", 1);
    Click("rbE24");
    TResponseFrm& response = OpenWithAntenna();
    auto* bands = response.findChild<QLineEdit*>(QStringLiteral("BandEdit"));
    ASSERT_NE(bands, nullptr);
    response.BandPanel()->SetBandText(QStringLiteral("2400:2500"));
    response.WaitForBand();

    const BandOverlay& overlay = response.FrequencyPlot()->Overlay();
    ASSERT_EQ(overlay.Bands.size(), 1u);
    EXPECT_EQ(overlay.Bands[0], std::make_pair(2400e6, 2500e6));
    EXPECT_TRUE(overlay.WithTarget);
    EXPECT_EQ(overlay.TargetDb, 10);
    // The spread covers the DUT's whole sweep of 31 frequencies, while the cloud below holds only
    // the 11 inside the band, once for each trial.
    ASSERT_EQ(overlay.Frequencies.size(), 31u);
    for (std::size_t k = 0; k < 31; ++k)
        EXPECT_LE(overlay.MinDb[k], overlay.MaxDb[k]);
    EXPECT_EQ(response.SmithChart()->Cloud().size(), std::size_t(CloudTrials) * 11);

    const PortModel model = Model();
    const auto matched = MatchedSlots(1);
    // The port's losses were never set: its pair is judged as typical parts.
    const auto values = FinderValues(model, MatchLosses::TypicalParts);
    BandElements typical;
    typical.Models = TypicalPartModels(2450e6);
    // The panel's number can be matched to one decimal only if this call repeats its inputs: the
    // pair's values, the in-band loads, the 10 dB target, 5 % on both parts and the same trial
    // count.
    const YieldResult expected = EstimateYield(1, {values[std::size_t(CodeOf(matched[0]))], values[std::size_t(CodeOf(matched[1]))]},
                                               values, Loads(), 10, {0.05, 0.05}, DefaultTrials, 1, 0, &typical);
    const QString yield = response.BandPanel()->YieldLabel()->text();
    EXPECT_TRUE(yield.contains(QString::number(expected.Yield * 100, 'f', 1) + QStringLiteral(" %"))) << yield.toStdString();
    EXPECT_TRUE(yield.contains(QStringLiteral("11 frequencies"))) << yield.toStdString();

    // A band the DUT does not reach leaves the bands on the plot and says why there is no yield.
    response.BandPanel()->SetBandText(QStringLiteral("3000:3100"));
    response.WaitForBand();
    EXPECT_TRUE(response.BandPanel()->YieldLabel()->text().contains(QStringLiteral("no DUT frequency")));
}

TEST_F(BandTest, OptimiseListsTheNineTopologiesAndAClickStoresThePair) {
    Show();
    // The port starts on circuit 0, so finding circuit 1 in the model later proves that the click
    // stored it.
    Choose("cbCircuit", 0);
    Click("rbE24");
    TResponseFrm& response = OpenWithAntenna();
    response.BandPanel()->SetBandText(QStringLiteral("2400:2500"));
    Click("btOptimiseBand");
    response.WaitForBand();

    QTreeWidget* list = response.BandPanel()->Results();
    ASSERT_EQ(list->topLevelItemCount(), 9);
    // The port's losses were never set: the optima are those of typical parts, by delivered power.
    BandElements typical;
    typical.Models = TypicalPartModels(2450e6);
    // Computed apart from the window with the same loads, values and ranking, so that the stored
    // pair can be compared with it.
    const BandMatch expected = OptimiseBand(1, Loads(), FinderValues(Model(), MatchLosses::TypicalParts), 2, 0,
                                            &typical, BandRank::DeliveredPower);
    // The row is found by the topology number in its UserRole data, not by its position in the
    // list.
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, Qt::UserRole) == QVariant(1))
            item = list->topLevelItem(i);
    ASSERT_NE(item, nullptr);

    // The item's rectangle is usable only after the layout is done and the row is scrolled into
    // view. The click goes to the viewport because that is the widget which receives an item
    // view's mouse events.
    list->doItemsLayout();
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(8, list->visualItemRect(item).center().y()));
    response.WaitForBand();
    // The model is read after the wait, and Snapped holds the pair in slot order: L first, then C.
    const PortModel model = Model();
    EXPECT_EQ(model.Circuit, 1);
    EXPECT_DOUBLE_EQ(model.Base(ElementSlot::L), expected.Snapped[0]);
    EXPECT_DOUBLE_EQ(model.Base(ElementSlot::C), expected.Snapped[1]);
    // The list stays: the pair is not an input of the search.
    EXPECT_EQ(list->topLevelItemCount(), 9);

    // The pictures go to a fixed folder under the system's temporary directory and are there to be
    // looked at; the test checks only that they are saved.
    const QString pictures = QDir::temp().filePath(QStringLiteral("zemra-response"));
    QDir().mkpath(pictures);
    response.resize(1000, 900);
    response.WaitForBand();
    EXPECT_TRUE(response.grab().save(pictures + QStringLiteral("/band.png")));

    // The matched antenna as the analyzer shows it with the circuit embedded, with light losses,
    // for a look.
    window_->SetSlotValue(ElementSlot::R, 0.3);
    window_->SetSlotValue(ElementSlot::G, 1e-4);
    Click("rbEmbed");
    response.findChild<QDoubleSpinBox*>(QStringLiteral("BandTolerance"))->setValue(10);
    response.BandPanel()->SetBandText(QStringLiteral("2400:2480, 2520:2560"));
    Click("btOptimiseBand");
    response.WaitForBand();
    // The row is looked up again because a new search can rebuild the list, and an item pointer
    // from the earlier list must not be used after that.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, Qt::UserRole) == QVariant(1))
            item = list->topLevelItem(i);
    list->doItemsLayout();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(8, list->visualItemRect(item).center().y()));
    response.WaitForBand();
    EXPECT_FALSE(response.FrequencyPlot()->Overlay().MinDb.empty());
    QApplication::processEvents();
    EXPECT_TRUE(response.grab().save(pictures + QStringLiteral("/band-embedded.png")));

    // Another target is another search: the list goes.
    response.findChild<QDoubleSpinBox*>(QStringLiteral("BandTarget"))->setValue(12);
    response.WaitForBand();
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

TEST_F(BandTest, TheBandInputsAreKeptWithTheWindowsSettings) {
    // Looks the window up at each call instead of keeping a pointer, because the test closes the
    // windows and opens them again between two calls.
    const auto inputs = [this] {
        TResponseFrm* response = Response();
        return std::make_tuple(response->findChild<QLineEdit*>(QStringLiteral("BandEdit"))->text(),
                               response->findChild<QDoubleSpinBox*>(QStringLiteral("BandTarget"))->value(),
                               response->findChild<QDoubleSpinBox*>(QStringLiteral("BandTolerance"))->value());
    };
    // Entries the panel would not take are passed over: the defaults stay.
    WriteFile(QString::fromLatin1(ResponseSettingsFileName),
              "[Response]\r\nBands=2400-2500\r\nBandTarget=abc\r\nBandTolerance=80\r\n");
    // The settings file has to be written before this, so that the window finds the entries when
    // it opens.
    Show();
    QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_NE(window_->ResponseWindow(), nullptr);
    // These are the defaults the other tests build on. A tolerance of 0 leaves the choice to the
    // port: the yield test gets 5 % from E24 and the library test gets 8 % from its folder without
    // touching this field.
    EXPECT_EQ(inputs(), std::make_tuple(QStringLiteral("2400:2500"), 10.0, 0.0));

    TResponseFrm& response = *Response();
    // Each new value differs from its default, so reading it back after the restart cannot be
    // mistaken for a default.
    response.findChild<QDoubleSpinBox*>(QStringLiteral("BandTarget"))->setValue(12.5);
    response.findChild<QDoubleSpinBox*>(QStringLiteral("BandTolerance"))->setValue(3);
    response.BandPanel()->SetBandText(QStringLiteral("2400:2480, 5150:5350"));
    response.WaitForBand();
    Close();

    Show();
    QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_NE(window_->ResponseWindow(), nullptr);
    EXPECT_EQ(inputs(), std::make_tuple(QStringLiteral("2400:2480, 5150:5350"), 12.5, 3.0));
}

TEST_F(BandTest, APortsLibraryGivesTheBandItsPartsAndItsOwnTolerance) {
    // Port 1's C takes its parts from a folder of capacitors (C with 0.4 nH and 0.25 ohm in series,
    // measured 2-3 GHz) whose own tolerance is 8 %.
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("caps"))));
    std::vector<double> values{0.0}; // absent, then each part's equivalent C at 2 GHz, worked out here
    for (const double c : {1.0e-12, 1.5e-12, 2.2e-12, 3.3e-12}) {
        // The part is a function of frequency that gives its impedance; the file samples it at 2
        // and 3 GHz only, so a frequency inside the band has to be worked out from those two
        // points.
        const auto part = testing::CapacitorPart(c, 0.4e-9, 0.25);
        WriteFile(QStringLiteral("caps/C%1.s2p").arg(c), QByteArray::fromStdString(testing::PartFileText({2e9, 3e9}, part, false)));
        // The series inductance cancels part of the capacitor's reactance, so the equivalent C is
        // larger than the nominal one. For 1 pF at 2 GHz: -79.58 + 5.03 = -74.55 ohm, which reads
        // as about 1.067 pF.
        values.push_back(-1 / (2 * std::numbers::pi * 2e9 * part(2e9).imag()));
    }
    WriteFile(QStringLiteral("caps/") + QString::fromLatin1(LibrarySettingsFileName), "[Library]\r\nTolerance=8\r\n");
    // The 0 at the end of each key is the index of the first port. The file must exist before
    // Show(), and the folder is written with native separators.
    WriteFile(QStringLiteral("Zemra_PXI.ini"), "[Zemra]\r\nCircuit0=1\r\nSmooth0=2\r\nR0=0\r\nG0=0\r\n[ZemraParts]\r\nLibraryC0=" +
                                                   QDir::toNativeSeparators(PathOf(QStringLiteral("caps"))).toLocal8Bit() + "\r\n");
    Show();
    TResponseFrm& response = OpenWithAntenna();
    response.BandPanel()->SetBandText(QStringLiteral("2400:2500"));
    Click("btOptimiseBand");
    response.WaitForBand();

    // The yield of the port's pair: L by E24, C by its library.
    const QString yield = response.BandPanel()->YieldLabel()->text();
    EXPECT_TRUE(yield.contains(QStringLiteral("within \u00b15 % and \u00b18 %"))) << yield.toStdString();
    // Every circuit with a C lists one of the library's parts (or none) for it.
    QTreeWidget* list = response.BandPanel()->Results();
    ASSERT_EQ(list->topLevelItemCount(), 9);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        // Rows without a topology number are passed over, and so are topologies above 4; the rows
        // left have L and C as their matched pair, so their second value is a C.
        if (!item->data(0, Qt::UserRole).isValid() || item->data(0, Qt::UserRole).toInt() > 4)
            continue;
        const double c = item->data(0, Qt::UserRole + 2).toDouble(); // MatchedSlots: L, C
        // The margin is relative to the library value, which makes it zero for the absent part: a
        // C of 0 must match exactly, while 1 pF may differ by 1e-21 F.
        EXPECT_TRUE(std::any_of(values.begin(), values.end(), [c](double v) { return std::fabs(v - c) <= 1e-9 * v; }))
            << i << " " << c;
    }
    response.resize(1000, 900);
    response.WaitForBand();
    const QString pictures = QDir::temp().filePath(QStringLiteral("zemra-response"));
    QDir().mkpath(pictures);
    EXPECT_TRUE(response.grab().save(pictures + QStringLiteral("/band-library.png")));
}

TEST_F(BandTest, TheLossesFollowThePortUntilTheUserChoosesThem) {
    Show();
    TResponseFrm& response = OpenWithAntenna();
    auto* losses = Find<QComboBox>("cbMatchLosses");
    ASSERT_EQ(losses->count(), 3);
    // The steps build on each other and must stay in this order. Until the fourth step the shown
    // index follows the port's losses, 2 while they are at reset and 0 once one is set; after the
    // user's choice it stays at 1, whatever R or port follows.
    const struct {
        const char* Name;
        std::function<void()> Change;
        int Shown;
    } steps[] = {
        {"losses never set", [] {}, 2},
        {"an R typed", [&] { window_->SetSlotValue(ElementSlot::R, 0.3); }, 0},
        {"R back at its reset value", [&] { window_->SetSlotValue(ElementSlot::R, 50); }, 2},
        {"the user's choice", [&] { Choose("cbMatchLosses", 1); }, 1},
        {"another R", [&] { window_->SetSlotValue(ElementSlot::R, 0.3); }, 1},
        {"another port", [&] { Choose("cbPort", 1); }, 1},
    };
    for (const auto& step : steps) {
        step.Change();
        // The index is read only after the band work has finished, so the check sees the state the
        // step settles in.
        response.WaitForBand();
        EXPECT_EQ(losses->currentIndex(), step.Shown) << step.Name;
    }
}

TEST_F(BandTest, TheBoldRowDeliversTheMostAndNoneThatBurnsPowerIs) {
    // The port's reset losses, 50 ohm and 20 mS, chosen as stored: by return loss the circuits that
    // end the port in such a loss would come first.
    Show();
    Click("rbE24");
    TResponseFrm& response = OpenWithAntenna();
    // Without this choice the losses at reset would be judged as typical parts, and the stored 50
    // ohm and 20 mS would not enter the ranking.
    Choose("cbMatchLosses", 0);
    response.BandPanel()->SetBandText(QStringLiteral("2400:2500"));
    Click("btOptimiseBand");
    response.WaitForBand();
    QTreeWidget* list = response.BandPanel()->Results();
    ASSERT_EQ(list->topLevelItemCount(), 9);
    ASSERT_EQ(list->headerItem()->text(2), QStringLiteral("Delivered"));

    // Each row's delivered power, worked out here from its values: 50 ohm is 51 ohm in E24.
    std::array<double, SlotCount> v{};
    for (const ElementSlot r : {ElementSlot::R, ElementSlot::R1, ElementSlot::R2})
        v[std::size_t(CodeOf(r))] = 51;
    // 20 mS needs no rounding, since 2.0 is itself an E24 value.
    for (const ElementSlot g : {ElementSlot::G, ElementSlot::G1, ElementSlot::G2})
        v[std::size_t(CodeOf(g))] = 0.02;
    const BandLoads loads = Loads();
    QTreeWidgetItem* bold = nullptr;
    // Starts below any possible result, so the first row always replaces it; delivered starts high
    // for the same reason, as it seeks a minimum.
    double most = -1e300;
    int rows = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        // A row without a topology number has no circuit to work out, so it counts neither as a
        // row nor towards the best.
        if (!item->data(0, Qt::UserRole).isValid())
            continue;
        ++rows;
        const std::int32_t topology = item->data(0, Qt::UserRole).toInt();
        const auto matched = MatchedSlots(topology);
        v[std::size_t(CodeOf(matched[0]))] = item->data(0, Qt::UserRole + 1).toDouble();
        v[std::size_t(CodeOf(matched[1]))] = item->data(0, Qt::UserRole + 2).toDouble();
        // A row is worth its worst frequency in the band: the smallest delivered share in dB,
        // where a share of 0.5 counts as -3.01 dB.
        double delivered = 1e300;
        for (std::size_t k = 0; k < loads.Frequencies.size(); ++k)
            delivered = std::min(delivered, 10 * std::log10(testing::RefDeliveredShare(topology, v, loads.Frequencies[k],
                                                                                       loads.Loads[k])));
        EXPECT_EQ(item->text(2), QString::number(delivered, 'f', 2) + QStringLiteral(" dB")) << topology;
        if (item->font(0).bold()) {
            // Fails if a second bold row turns up, so at most one row can be marked as best.
            EXPECT_EQ(bold, nullptr);
            bold = item;
        }
        most = std::max(most, delivered);
        // Clears the pair again, so that the next topology, which may match other slots, is not
        // worked out with this row's values left in v.
        v[std::size_t(CodeOf(matched[0]))] = v[std::size_t(CodeOf(matched[1]))] = 0;
    }
    // At least two rows are needed for the bold one to have been compared with anything.
    EXPECT_GE(rows, 2);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->text(2), QString::number(most, 'f', 2) + QStringLiteral(" dB"));
    EXPECT_FALSE(bold->text(3).contains(QStringLiteral("lossy"))) << bold->text(3).toStdString();

    const QString pictures = QDir::temp().filePath(QStringLiteral("zemra-response"));
    QDir().mkpath(pictures);
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        response.resize(size);
        response.WaitForBand();
        QApplication::processEvents();
        EXPECT_TRUE(response.grab().save(
            pictures + QStringLiteral("/band-delivered-%1x%2.png").arg(size.width()).arg(size.height())));
    }
}

// A DUT of 100,003 points: the window's thread is given the spread reduced to the plot's columns and
// the curves reduced, each column keeping its extremes; the marker readout comes with the curves.
TEST_F(BandTest, ALargeDutsSpreadAndCurvesComeReducedToThePlotsColumns) {
    Show();
    Choose("cbCircuit", 1);
    Click("rbE24");
    QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
    TResponseFrm& response = *Response();
    // The number of columns comes from the plot's width, so the size is set, and the events are
    // processed, before the DUT is loaded.
    response.resize(1000, 700);
    QApplication::processEvents();
    QByteArray text = "# Hz S RI R 50\n";
    constexpr int Points = 100003;
    for (int i = 0; i < Points; ++i) {
        // Dividing by Points - 1 puts the last point exactly on 2.7 GHz, with steps of about 5 kHz
        // from 2.2 GHz.
        const double f = 2.2e9 + 0.5e9 * i / (Points - 1), w = 2 * std::numbers::pi * f;
        const TComplex z{15, w * 2.5e-9 - 1 / (w * 2.2e-12)};
        const TComplex g = (z - 50.0) / (z + 50.0);
        // 17 significant digits let a double survive the trip through text unchanged, which keeps
        // the loads in the file equal to the ones computed here.
        text += QByteArray::number(f, 'g', 17) + ' ' + QByteArray::number(g.real(), 'g', 17) + ' ' +
                QByteArray::number(g.imag(), 'g', 17) + '\n';
    }
    WriteFile(QStringLiteral("large.s1p"), text);
    response.BandPanel()->SetBandText(QStringLiteral("2400:2483.5"));
    dialogAnswer_ = PathOf(QStringLiteral("large.s1p"));
    Click("btLoadDut");
    response.WaitForBand();
    ASSERT_EQ(response.Trace().Frequencies.size(), std::size_t(Points));

    const int columns = response.FrequencyPlot()->Columns();
    const BandOverlay& overlay = response.FrequencyPlot()->Overlay();
    ASSERT_FALSE(overlay.Frequencies.empty());
    // Two points for each column are enough to keep its lowest and highest value.
    EXPECT_LE(overlay.Frequencies.size(), 2 * std::size_t(columns));
    ASSERT_EQ(overlay.MinDb.size(), overlay.Frequencies.size());
    ASSERT_EQ(overlay.MaxDb.size(), overlay.Frequencies.size());
    // The spread's extremes over the whole DUT stay. The port's losses were never set: its pair is
    // judged as typical parts.
    const PortModel model = Model();
    const auto values = FinderValues(model, MatchLosses::TypicalParts);
    BandElements typical;
    typical.Models = TypicalPartModels(2450e6);
    const auto matched = MatchedSlots(1);
    BandLoads all;
    // Read back from the file, not taken from the loop above, so the full spread starts from the
    // same numbers the window loaded.
    const DutData dut = ReadTouchstoneFile(PathOf(QStringLiteral("large.s1p")).toStdString());
    all.Frequencies = dut.Frequencies;
    all.Loads = dut.S.S11;
    // Uses EnvelopeTrials, the count for the spread, not the counts used for the yield or the
    // cloud; with another count the extremes would differ.
    const ToleranceSpread full = ComputeToleranceSpread(
        1, {values[std::size_t(CodeOf(matched[0]))], values[std::size_t(CodeOf(matched[1]))]}, values, all,
        {0.05, 0.05}, EnvelopeTrials, 1, 0, &typical);
    // Exact equality is meant: the reduction has to pass on values of the full spread, and
    // averaging within a column would lose the extremes.
    EXPECT_EQ(*std::min_element(overlay.MinDb.begin(), overlay.MinDb.end()),
              *std::min_element(full.MinDb.begin(), full.MinDb.end()));
    EXPECT_EQ(*std::max_element(overlay.MaxDb.begin(), overlay.MaxDb.end()),
              *std::max_element(full.MaxDb.begin(), full.MaxDb.end()));
    // The chart can hold other kinds of series; the cast gives null for those, and only line
    // series are held to the limit.
    for (QAbstractSeries* series : response.FrequencyPlot()->chart()->series())
        if (auto* line = qobject_cast<QLineSeries*>(series)) {
            EXPECT_LE(line->count(), 2 * columns) << line->name().toStdString();
        }
    // The cloud keeps every trial's reflection at a bounded number of the 16,701 band frequencies; the
    // chart draws it by pixels.
    EXPECT_EQ(response.SmithChart()->Cloud().size(), std::size_t(CloudTrials) * CloudFrequencies);

    EXPECT_EQ(response.findChild<QLabel*>(QStringLiteral("MarkerReadout"))->text(), response.MarkersText());
    response.SetF0(2.45e9);
    // The readout arrives with the curves, so it can be compared only after this wait.
    response.WaitForCurves();
    EXPECT_TRUE(response.findChild<QLabel*>(QStringLiteral("MarkerReadout"))->text().startsWith(
        QStringLiteral("Marker 1 at 2450 MHz")));
    EXPECT_EQ(response.findChild<QLabel*>(QStringLiteral("MarkerReadout"))->text(), response.MarkersText());

    // A wider plot takes its curves again at its own columns. For a look: the window at two sizes, and
    // at 150 %.
    const QString pictures = QDir::temp().filePath(QStringLiteral("zemra-response"));
    QDir().mkpath(pictures);
    const auto returnLossPoints = [&] {
        for (QAbstractSeries* series : response.FrequencyPlot()->chart()->series())
            if (series->name() == QStringLiteral("Return loss (dB)"))
                return qobject_cast<QLineSeries*>(series)->count();
        // With no such series both counts are 0, and the comparison of the two sizes below then
        // fails instead of passing unnoticed.
        return 0;
    };
    std::vector<int> drawn;
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        response.resize(size);
        QApplication::processEvents();
        // The curves are taken again for the new width, so the points are counted only once that
        // work is done.
        response.WaitForBand();
        drawn.push_back(returnLossPoints());
        EXPECT_LE(drawn.back(), 2 * response.FrequencyPlot()->Columns());
        EXPECT_TRUE(response.grab().save(pictures + QStringLiteral("/large-dut-%1.png").arg(size.width())));
    }
    // The window grows by 1920 / 1280 = 1.5, and the limit of 1.3 leaves room for parts that do
    // not widen with it: 1000 points must become more than 1300.
    EXPECT_GT(drawn[1], drawn[0] * 13 / 10) << drawn[0] << " " << drawn[1];
    response.resize(1280, 800);
    QApplication::processEvents();
    response.WaitForBand();
    // 1280 x 800 becomes an image of 1920 x 1200 pixels. The ratio of 1.5 lets the window paint in
    // its own coordinates and still fill it, and the fill comes first because a new QImage holds
    // undefined pixels.
    QImage scaled(response.size() * 3 / 2, QImage::Format_ARGB32_Premultiplied);
    scaled.setDevicePixelRatio(1.5);
    scaled.fill(Qt::white);
    QPainter painter(&scaled);
    response.render(&painter);
    // Painting has to be ended before the image is saved.
    painter.end();
    EXPECT_TRUE(scaled.save(pictures + QStringLiteral("/large-dut-150.png")));
}

} // namespace
} // namespace zemra::test
