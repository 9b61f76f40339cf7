/*
 * Pins the defaults of a port model, the cell layout of the table that holds one model per port,
 * and how stored action and mode codes are read. Whole models pass through SetPort and Port, while
 * the slot and port accessors reach single cells of the same storage. The raw arrays are checked
 * by index, so a changed slot order or port count shows up here.
 */
#include "model/PortModel.h"

#include <gtest/gtest.h>

namespace zemra {
namespace {

TEST(PortModel, DefaultsPerSlot) {
    const struct {
        ElementSlot slot;
        double value;
    } cases[] = {
        {ElementSlot::R, 50},     {ElementSlot::L, 1e-9},   {ElementSlot::C, 1e-12}, {ElementSlot::G, 0.02},
        {ElementSlot::L1, 1e-9},  {ElementSlot::L2, 1e-9},  {ElementSlot::R1, 50},   {ElementSlot::R2, 50},
        {ElementSlot::C1, 1e-12}, {ElementSlot::C2, 1e-12}, {ElementSlot::G1, 0.02}, {ElementSlot::G2, 0.02},
    };
    const PortModel model = DefaultPortModel();
    for (const auto& c : cases) {
        EXPECT_EQ(model.Base(c.slot), c.value) << CodeOf(c.slot);
        EXPECT_EQ(model.Track(c.slot), 0) << CodeOf(c.slot);
    }
    EXPECT_EQ(model.Circuit, 0);
    EXPECT_EQ(model.Action, static_cast<int>(ModelAction::None));
    EXPECT_EQ(model.Mode, static_cast<int>(ValueMode::Smooth));
}

TEST(PortModel, TablesAreAddressedBySlotThenPort) {
    PortModelTable table;
    table.BaseValue(ElementSlot::C1, 2) = 4.7e-12;
    table.TrackPosition(ElementSlot::C1, 2) = -7;
    table.Circuit(1) = 5;
    table.Action(2) = 1;
    table.Mode(3) = 2;
    // A cell lies at slot code times port count plus port: C1 has code 8, so port 2 is at 8 * 4 +
    // 2 = 34.
    EXPECT_EQ(table.BaseTable()[34], 4.7e-12);
    EXPECT_EQ(table.IntegerTable()[34], -7);
    // The twelve slots fill integer cells 0 to 47; circuit, action and mode follow with four cells
    // each, hence 48 + 1, 52 + 2 and 56 + 3.
    EXPECT_EQ(table.IntegerTable()[49], 5);
    EXPECT_EQ(table.IntegerTable()[54], 1);
    EXPECT_EQ(table.IntegerTable()[59], 2);
}

TEST(PortModel, ResetChangesOnlyItsOwnColumn) {
    PortModelTable table;
    for (int port = 0; port < PortCount; ++port) {
        PortModel m;
        m.Circuit = 7 + port;
        m.Action = 9;
        m.Mode = 1;
        for (int s = 0; s < SlotCount; ++s) {
            // The number differs for each port and slot, such as 103 for slot 3 of port 1, so that
            // a reset touching a neighbouring column shows.
            m.BaseValue[s] = 100.0 * port + s;
            m.TrackPosition[s] = port - s;
        }
        table.SetPort(port, m);
    }
    const PortModelTable before = table;
    table.ResetPort(1);
    EXPECT_EQ(table.Port(1), DefaultPortModel());
    for (int port : {0, 2, 3})
        EXPECT_EQ(table.Port(port), before.Port(port)) << port;
}

TEST(PortModel, CodesOutsideTheEnumerationsReadAsNoneAndSmooth) {
    // The two readings part at code 2, which is still a mode but no longer an action.
    const struct {
        std::int32_t code;
        ModelAction action;
        ValueMode mode;
    } cases[] = {
        {0, ModelAction::Embed, ValueMode::E6},     {1, ModelAction::Deembed, ValueMode::E12},
        {2, ModelAction::None, ValueMode::E24},     {3, ModelAction::None, ValueMode::Smooth},
        {7, ModelAction::None, ValueMode::Smooth},  {9, ModelAction::None, ValueMode::Smooth},
        {-1, ModelAction::None, ValueMode::Smooth},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ActionOf(c.code), c.action) << c.code;
        EXPECT_EQ(ModeOf(c.code), c.mode) << c.code;
    }
}

} // namespace
} // namespace zemra
