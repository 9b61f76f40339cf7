// The footprint in the window: Footprint chosen in the Model list, its pads edited through the
// footprint panel's controls, each edit undone, the circuit picture drawn from the pads, Save BOM.

#include "AppTestSupport.h"
#include "DutFiles.h"
#include "Inplaced/TInplacedEdit.h"
#include "app/FootprintPanel.h"
#include "app/FootprintSearchPanel.h"
#include "app/FrequencyPlot.h"
#include "app/SmithChart.h"
#include "app/TResponseFrm.h"
#include "app/TValuePanel.h"
#include "model/Footprint.h"
#include "touchstone/TouchstoneReader.h"
#include "tuning/FootprintSearch.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QStandardItemModel>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QTreeWidget>

namespace zemra::test {
namespace {

class FootprintWindowTest : public WindowTest {
protected:
    void WriteSettings(const QByteArray& keys) const {
        WriteFile(QStringLiteral("Zemra_PXI.ini"), "[Zemra]\r\n" + keys);
    }
    PortModel Model() const { return window_->PortModels().Port(0); }
    Footprint Parsed(const char* text) const {
        Footprint pads;
        EXPECT_EQ(ParseFootprint(text, pads), "") << text;
        return pads;
    }
    std::string PadsText() const { return FootprintText(Model().Pads); }
    QImage Picture() const {
        return Find<QLabel>("ImageA")->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    }
    void Undo() {
        QTest::keyClick(window_->FootprintPanel(), Qt::Key_Z, Qt::ControlModifier);
        Settle();
    }
    // Keys on the closed list: each entry they reach is chosen, as a user's keys choose them, and
    // the entries not offered are passed over.
    void Pick(const char* comboName, std::initializer_list<Qt::Key> keys) {
        for (const Qt::Key key : keys)
            QTest::keyClick(Find<QComboBox>(comboName), key);
        Settle();
    }
    // Types into the in-place editor the click on the value panel opens. The panel's window is not
    // the active one here (the main window keeps that on this platform), so the keys go straight to
    // the editor.
    void EditPad(const char* panelName, const QString& keys) {
        Click(panelName);
        auto* editor = Find<TValuePanel>(panelName)->findChild<TInplacedEdit*>();
        ASSERT_NE(editor, nullptr);
        // It opens with the value shown, which the focus would select.
        EXPECT_EQ(editor->text(),
                  Find<TValuePanel>(panelName)->text().section(QLatin1Char(' '), 0, 0) +
                      Find<TValuePanel>(panelName)->text().section(QLatin1Char(' '), 1).left(1));
        editor->selectAll();
        QTest::keyClicks(editor, keys);
        Settle();
    }
    // The text typed into the loss box, then Enter. The box's window is not the active one (see
    // EditPad), so the text is put in whole.
    void CommitLoss(const char* name, const QString& text) {
        Find<QLineEdit>(name)->setText(text);
        QTest::keyClick(Find<QLineEdit>(name), Qt::Key_Return);
        Settle();
    }
};

TEST_F(FootprintWindowTest, PadsAreEditedThroughThePanelAndEachEditIsUndone) {
    TCommonFrm& window = Show();
    const QRect geometry = window.geometry();
    const QImage topology = Picture();
    // The last entry of the list, straight from the keyboard.
    QTest::keyClick(Find<QComboBox>("cbCircuit"), Qt::Key_End);
    Settle();
    TFootprintPanel* panel = window.FootprintPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    EXPECT_EQ(window.geometry(), geometry);
    // The footprint starts as the topology was: the defaults' 1 nH with its 50 ohm, 1 pF with 20 mS.
    EXPECT_EQ(Model().Circuit, FootprintCircuit);
    EXPECT_EQ(Model().Pads, Parsed("series L 1n R=50; shunt C 1p G=20m"));
    EXPECT_EQ(Find<TValuePanel>("PadValue1")->text(), "1 nH");
    EXPECT_EQ(Find<QLineEdit>("PadLoss2")->text(), "G=20m");
    EXPECT_FALSE(Find<QWidget>("Edit1")->isEnabled());
    EXPECT_NE(Picture(), topology);

    // E12: a typed value snaps to the series, as a value row's does.
    Click("rbE12");
    EditPad("PadValue1", "3.4n");
    EXPECT_EQ(Model().Pads[0].Value, 3.3e-9);
    CommitLoss("PadLoss1", "Q=40@2.4G");
    Click("btAddPad");
    Pick("cbPadElement3", {Qt::Key_Home, Qt::Key_Down});
    QTest::keyClick(Find<QComboBox>("cbPadPosition3"), Qt::Key_Home);
    EXPECT_EQ(PadsText(), "series L 3.3n Q=40@2.4G; shunt C 1p G=20m; series C 1p");
    // The slider's key steps go through the series; it stays centred.
    for (int step = 0; step < 2; ++step)
        QTest::keyClick(Find<QSlider>("PadSlider3"), Qt::Key_Right);
    Settle();
    EXPECT_EQ(Model().Pads[2].Value, 1.5e-12);
    EXPECT_EQ(Find<QSlider>("PadSlider3")->value(), 0);
    EXPECT_EQ(Find<TValuePanel>("PadValue3")->text(), "1.5 pF");
    Click("btRemovePad2");
    EXPECT_EQ(PadsText(), "series L 3.3n Q=40@2.4G; series C 1.5p");
    EXPECT_FALSE(Find<QWidget>("cbPadElement3")->isVisible());

    // Refused: the panel says why and the pad stays.
    CommitLoss("PadLoss1", "Q=-4@1G");
    EXPECT_EQ(PadsText(), "series L 3.3n Q=40@2.4G; series C 1.5p");
    EXPECT_TRUE(panel->StatusText().contains("not taken")) << panel->StatusText().toStdString();
    EXPECT_EQ(Find<QLineEdit>("PadLoss1")->text(), "Q=40@2.4G");
    // A series pad is offered no open, nor a part file it does not hold.
    const auto offered = [&](PadElement element) {
        const auto* items =
            qobject_cast<const QStandardItemModel*>(Find<QComboBox>("cbPadElement2")->model());
        return items->item(int(element))->isEnabled();
    };
    EXPECT_FALSE(offered(PadElement::Open));
    EXPECT_FALSE(offered(PadElement::Part));
    EXPECT_TRUE(offered(PadElement::Thru));

    // Each edit is a step of its own, undone in turn from the panel's window.
    for (const char* before :
         {"series L 3.3n Q=40@2.4G; shunt C 1p G=20m; series C 1.5p",
          "series L 3.3n Q=40@2.4G; shunt C 1p G=20m; series C 1.2p",
          "series L 3.3n Q=40@2.4G; shunt C 1p G=20m; series C 1p",
          "series L 3.3n Q=40@2.4G; shunt C 1p G=20m; shunt C 1p",
          "series L 3.3n Q=40@2.4G; shunt C 1p G=20m; shunt L 1n",
          "series L 3.3n Q=40@2.4G; shunt C 1p G=20m; shunt open",
          "series L 3.3n Q=40@2.4G; shunt C 1p G=20m", "series L 3.3n R=50; shunt C 1p G=20m",
          "series L 1n R=50; shunt C 1p G=20m"}) {
        Undo();
        EXPECT_EQ(PadsText(), before);
    }
    EXPECT_EQ(Find<TValuePanel>("PadValue1")->text(), "1 nH");
    Undo(); // E12
    Undo(); // the circuit
    EXPECT_EQ(Model().Circuit, 0);
    EXPECT_EQ(Find<QComboBox>("cbCircuit")->currentIndex(), 0);
    EXPECT_TRUE(Find<QWidget>("Edit1")->isEnabled());
    EXPECT_EQ(Picture(), topology);
}

// A drag moves the value it began at, as a value row's slider does, and is one step.
TEST_F(FootprintWindowTest, ADragOfAPadSliderIsOneStepFromTheValueItBeganAt) {
    WriteSettings("Circuit0=9\r\nFootprint0=series L 2n; shunt C 1p\r\n");
    Show();
    window_->ShowFootprintPanel();
    QApplication::processEvents();
    auto* slider = Find<QSlider>("PadSlider1");
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = option.sliderValue = slider->value();
    option.state |= QStyle::State_Horizontal;
    const QPoint start =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
    const auto send = [slider](QEvent::Type type, QPoint at) {
        QMouseEvent event(type, at, slider->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &event);
    };
    send(QEvent::MouseButtonPress, start);
    ASSERT_TRUE(slider->isSliderDown());
    send(QEvent::MouseMove, start + QPoint(15, 0));
    send(QEvent::MouseMove, start + QPoint(30, 0));
    const int position = slider->value();
    ASSERT_GT(position, 2);
    // Smooth: 3 digits of 2 nH times 1 + 5 % per step.
    const double moved = 2e-9 * (1 + 0.05 * position);
    EXPECT_NEAR(Model().Pads[0].Value, moved, 0.005 * moved);
    send(QEvent::MouseButtonRelease, start + QPoint(30, 0));
    Settle();
    EXPECT_EQ(slider->value(), 0);
    EXPECT_NEAR(Model().Pads[0].Value, moved, 0.005 * moved);
    Undo();
    EXPECT_EQ(PadsText(), "series L 2n; shunt C 1p");
}

TEST_F(FootprintWindowTest, TheCircuitPictureDrawsEachPadInItsColumn) {
    WriteSettings(
        "Circuit0=9\r\nFootprint0=shunt C 1p; series L 2n; series thru; shunt open; shunt L 3n\r\n");
    Show();
    const QImage picture = Picture();
    // Five columns between the terminals at 42 and 209: a shunt pad draws down to its ground, a
    // series one and a nothing-fitted pad leave the space below the line blank.
    const auto inkBelow = [&](int column) {
        const int x0 = 42 + column * 167 / 5 + 2, x1 = 42 + (column + 1) * 167 / 5 - 2;
        for (int y = 112; y < 195; ++y)
            for (int x = x0; x < x1; ++x)
                if (qGray(picture.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(inkBelow(0));
    EXPECT_FALSE(inkBelow(1));
    EXPECT_FALSE(inkBelow(2));
    EXPECT_FALSE(inkBelow(3));
    EXPECT_TRUE(inkBelow(4));

    const QString pictures = QDir::temp().filePath(QStringLiteral("zemra-footprint"));
    QDir().mkpath(pictures);
    EXPECT_TRUE(Find<QLabel>("ImageA")->grab().save(pictures + QStringLiteral("/picture.png")));
    window_->ShowFootprintPanel();
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        window_->FootprintPanel()->resize(size.width() / 2, size.height() / 2);
        QApplication::processEvents();
        EXPECT_TRUE(window_->FootprintPanel()->grab().save(
            pictures + QStringLiteral("/panel-%1x%2.png").arg(size.width()).arg(size.height())));
    }
    EXPECT_TRUE(window_->grab().save(pictures + QStringLiteral("/window.png")));
}

TEST_F(FootprintWindowTest, SaveBomWritesTheFittedPadsInPadOrder) {
    WriteSettings("Circuit0=9\r\nSmooth0=1\r\nFootprint0=shunt C 1.5p; series thru; series L 3.3n R=0.2; "
                  "shunt R 50\r\n");
    Show();
    window_->ShowFootprintPanel();
    dialogAnswer_ = PathOf(QStringLiteral("bom.csv"));
    Click("btSaveBom");
    EXPECT_EQ(ReadFile(QStringLiteral("bom.csv")),
              "pad,position,element,value,unit,tolerance_percent,part_file\n"
              "1,shunt,C,1.5p,F,10,\n"
              "3,series,L,3.3n,H,10,\n"
              "4,shunt,R,50,ohm,10,\n");
    EXPECT_TRUE(window_->FootprintPanel()->StatusText().startsWith("BOM written"))
        << window_->FootprintPanel()->StatusText().toStdString();

    // A pad free for the search has no part yet: nothing is asked or written.
    Pick("cbPadElement2", {Qt::Key_End, Qt::Key_Up, Qt::Key_Up});
    dialogs_.clear();
    Click("btSaveBom");
    EXPECT_TRUE(dialogs_.empty());
    EXPECT_TRUE(window_->FootprintPanel()->StatusText().contains("pad 2"))
        << window_->FootprintPanel()->StatusText().toStdString();

    // A file that cannot be written is said in a box.
    Pick("cbPadElement2", {Qt::Key_Up});
    ASSERT_EQ(FootprintText(Model().Pads), "shunt C 1.5p; series thru; series L 3.3n R=0.2; shunt R 50");
    dialogAnswer_ = PathOf(QStringLiteral("no such folder/bom.csv"));
    messages_.clear();
    Click("btSaveBom");
    ASSERT_EQ(messages_.size(), 1u) << window_->FootprintPanel()->StatusText().toStdString();
    EXPECT_TRUE(messages_[0].Text.contains("The BOM could not be written"))
        << messages_[0].Text.toStdString();
}

TEST_F(FootprintWindowTest, OptimiseFootprintListsTheSearchAndARowTakenIsUndone) {
    Show();
    Click("rbE12");
    QTest::keyClick(Find<QComboBox>("cbCircuit"), Qt::Key_Home);
    Settle();
    QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
    TResponseFrm* response = Response();
    ASSERT_NE(response, nullptr);
    // Only a footprint port has a footprint to search.
    EXPECT_FALSE(response->FootprintSearch()->isVisible());
    QTest::keyClick(Find<QComboBox>("cbCircuit"), Qt::Key_End);
    Settle();
    Pick("cbPadElement1", {Qt::Key_End, Qt::Key_Up, Qt::Key_Up});
    Pick("cbPadElement2", {Qt::Key_End, Qt::Key_Up, Qt::Key_Up});
    ASSERT_EQ(PadsText(), "series ?; shunt ?");
    response->WaitForBand();
    EXPECT_TRUE(response->FootprintSearch()->isVisible());

    // Asked before there is anything to search for, it says what is missing.
    Click("btOptimiseFootprint");
    QTreeWidget* list = response->FootprintSearch()->Results();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_TRUE(list->topLevelItem(0)->text(0).contains("DUT"))
        << list->topLevelItem(0)->text(0).toStdString();

    WriteFile(QStringLiteral("antenna.s1p"), QByteArray::fromStdString(testing::AntennaFile()));
    dialogAnswer_ = PathOf(QStringLiteral("antenna.s1p"));
    Click("btLoadDut");
    response->WaitForBand();
    response->BandPanel()->SetBandText(QStringLiteral("2400:2500"));
    response->WaitForBand();
    // A footprint with a pad still free for the search has no yield to give.
    EXPECT_FALSE(response->BandPanel()->YieldLabel()->text().contains("trials"))
        << response->BandPanel()->YieldLabel()->text().toStdString();
    Click("btOptimiseFootprint");
    response->WaitForFootprintSearch();

    // The same search as the tools make of the port: its footprint, mode and losses (never set:
    // typical parts), over the band panel's bands and target, ranked by delivered power.
    FootprintQuery query;
    query.States = {
        {std::make_shared<const DutData>(ReadTouchstoneFile(PathOf("antenna.s1p").toStdString())), "a"}};
    query.Bands = {{2400e6, 2500e6}};
    query.Pads = Parsed("series ?; shunt ?");
    query.Losses = MatchLosses::TypicalParts;
    query.Mode = 1;
    query.Rank = BandRank::DeliveredPower;
    const FootprintFindings expected = SearchFootprint(query);
    ASSERT_GE(expected.Best.size(), 2u);
    ASSERT_EQ(list->topLevelItemCount(), int(expected.Best.size()));
    for (std::size_t k = 0; k < expected.Best.size(); ++k)
        EXPECT_EQ(list->topLevelItem(int(k))->text(0),
                  QString::fromStdString(FootprintText(expected.Best[k].Pads)));

    list->doItemsLayout();
    QTreeWidgetItem* second = list->topLevelItem(1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(second).center());
    Settle();
    EXPECT_EQ(Model().Pads, expected.Best[1].Pads);
    // The plots' caption names the footprint taken.
    dialogAnswer_ = PathOf(QStringLiteral("plots.svg"));
    Click("btSavePlots");
    const QString caption = QString::fromUtf8(ReadFile(QStringLiteral("plots.svg")));
    EXPECT_TRUE(caption.contains(QString::fromStdString("Footprint   " + FootprintText(expected.Best[1].Pads))));
    const QString pictures = QDir::temp().filePath(QStringLiteral("zemra-footprint"));
    QDir().mkpath(pictures);
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        response->resize(size);
        response->WaitForBand();
        QApplication::processEvents();
        EXPECT_TRUE(response->grab().save(
            pictures + QStringLiteral("/response-%1x%2.png").arg(size.width()).arg(size.height())));
    }
    // The list stays: the footprint taken is not what was searched.
    EXPECT_EQ(list->topLevelItemCount(), int(expected.Best.size()));
    response->activateWindow();
    QTest::keyClick(response, Qt::Key_Z, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(PadsText(), "series ?; shunt ?");

    // Other bands are another search: the list goes.
    response->BandPanel()->SetBandText(QStringLiteral("2300:2400"));
    response->WaitForBand();
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

// The band panel follows the footprint: a pad still free leaves nothing to judge; a search row taken
// brings its spread, its cloud and the yield line with the row's own yield.
TEST_F(FootprintWindowTest, TheBandPanelShowsTheSpreadCloudAndYieldOfTheFootprintTaken) {
    WriteSettings("Circuit0=9\r\nFootprint0=series ?; shunt ?\r\n");
    Show();
    Click("rbE12");
    QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
    TResponseFrm* response = Response();
    ASSERT_NE(response, nullptr);
    WriteFile(QStringLiteral("antenna.s1p"), QByteArray::fromStdString(testing::AntennaFile()));
    dialogAnswer_ = PathOf(QStringLiteral("antenna.s1p"));
    Click("btLoadDut");
    response->WaitForBand();
    response->BandPanel()->SetBandText(QStringLiteral("2400:2500"));
    response->WaitForBand();
    const QLabel* yield = response->BandPanel()->YieldLabel();
    EXPECT_FALSE(yield->text().contains("trials")) << yield->text().toStdString();
    EXPECT_TRUE(response->FrequencyPlot()->Overlay().MinDb.empty());
    EXPECT_TRUE(response->SmithChart()->Cloud().empty());

    Click("btOptimiseFootprint");
    response->WaitForFootprintSearch();
    QTreeWidget* list = response->FootprintSearch()->Results();
    ASSERT_GE(list->topLevelItemCount(), 1);
    list->doItemsLayout();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
    Settle();
    response->WaitForBand();

    // The row's yield, as the search gives it for the port's footprint, mode and losses (typical parts).
    FootprintQuery query;
    query.States = {
        {std::make_shared<const DutData>(ReadTouchstoneFile(PathOf("antenna.s1p").toStdString())), "a"}};
    query.Bands = {{2400e6, 2500e6}};
    query.Pads = Parsed("series ?; shunt ?");
    query.Losses = MatchLosses::TypicalParts;
    query.Mode = 1;
    query.Rank = BandRank::DeliveredPower;
    const FootprintFindings expected = SearchFootprint(query);
    ASSERT_FALSE(expected.Best.empty());
    ASSERT_EQ(Model().Pads, expected.Best[0].Pads);
    const YieldResult& row = expected.Best[0].Yield;
    EXPECT_TRUE(yield->text().startsWith(QStringLiteral("Yield of the port's values: %1 % of %2 trials")
                                             .arg(row.Yield * 100, 0, 'f', 1)
                                             .arg(row.Trials)))
        << yield->text().toStdString();
    EXPECT_TRUE(yield->text().contains(QStringLiteral("worst corner %1 dB").arg(row.WorstCornerDb, 0, 'f', 2)))
        << yield->text().toStdString();
    // The spread over the antenna's 31 frequencies, a band of its own width where the parts move.
    const BandOverlay& overlay = response->FrequencyPlot()->Overlay();
    ASSERT_EQ(overlay.Frequencies.size(), 31u);
    ASSERT_EQ(overlay.MinDb.size(), 31u);
    ASSERT_EQ(overlay.MaxDb.size(), 31u);
    bool spreads = false;
    for (std::size_t k = 0; k < 31; ++k) {
        EXPECT_LE(overlay.MinDb[k], overlay.MaxDb[k]);
        spreads = spreads || overlay.MinDb[k] < overlay.MaxDb[k] - 0.01;
    }
    EXPECT_TRUE(spreads);
    EXPECT_EQ(response->SmithChart()->Cloud().size(), std::size_t(CloudTrials) * 11);
}

} // namespace
} // namespace zemra::test
