// Tuning on the chart: dragging an element arc's end moves that element's value as its slider
// would, and the drag is one step to undo.

#include "AppTestSupport.h"
#include "app/SmithChart.h"
#include "app/TResponseFrm.h"
#include "tuning/ElementArcs.h"

#include <QApplication>

namespace zemra::test {
namespace {

class ArcDragTest : public WindowTest {};

TEST_F(ArcDragTest, DraggingAnArcsEndTunesItsElementInOneUndoStep) {
    Show();
    QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
    TResponseFrm& response = *Response();
    response.resize(1100, 760);
    QApplication::processEvents();
    response.SetF0(1.2e9);
    response.WaitForCurves();
    TSmithChart* chart = response.SmithChart();
    ASSERT_EQ(chart->Arcs().size(), 2u) << "Series L - Shunt C: the C at the load, then the L";
    const PortModel model = window_->PortModels().Port(0);
    const TopologyLayout& layout = *TopologyOf(model.Circuit);
    const ElementSlot slot = layout.First.Value;
    ASSERT_EQ(model.Track(slot), 0);

    // Where the arc's end lies with the slider at +5 and at +10, computed apart from the window.
    const auto endAt = [&](std::int32_t position) {
        PortModel moved = model;
        moved.Track(slot) = position;
        return chart->PixelOf(ElementArcs(moved, nullptr, 1.2e9).back().Path.back()).toPoint();
    };
    const QPoint start = chart->PixelOf(chart->Arcs().back().Path.back()).toPoint();
    EXPECT_EQ(start, endAt(0));
    QTest::mousePress(chart, Qt::LeftButton, {}, start);
    for (const std::int32_t position : {5, 10}) {
        QMouseEvent move(QEvent::MouseMove, endAt(position), chart->mapToGlobal(endAt(position)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(chart, &move);
        response.WaitForCurves();
        EXPECT_NEAR(window_->PortModels().TrackPosition(slot, 0), position, 1) << "the slider follows";
    }
    QTest::mouseRelease(chart, Qt::LeftButton, {}, endAt(10));
    const std::int32_t dragged = window_->PortModels().TrackPosition(slot, 0);
    EXPECT_NEAR(dragged, 10, 1);
    EXPECT_EQ(response.F0(), 1.2e9) << "a drag picks no frequency";
    // The chart's arc follows the new value.
    response.WaitForCurves();
    EXPECT_LE((chart->PixelOf(chart->Arcs().back().Path.back()).toPoint() - endAt(dragged)).manhattanLength(), 1);

    // One undo takes the whole drag back, from the Response window's keys.
    QApplication::setActiveWindow(&response);
    QTest::keyClick(&response, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window_->PortModels().TrackPosition(slot, 0), 0);
    QTest::keyClick(&response, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window_->PortModels().TrackPosition(slot, 0), dragged);

    // A press beside the ends picks a frequency as before and tunes nothing.
    QTest::mouseClick(chart, Qt::LeftButton, {}, chart->PixelOf(0).toPoint() + QPoint(40, 40));
    EXPECT_EQ(window_->PortModels().TrackPosition(slot, 0), dragged);
}

} // namespace
} // namespace zemra::test
