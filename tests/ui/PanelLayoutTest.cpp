#include "ui/PanelLayout.h"

#include <gtest/gtest.h>
#include <string>

namespace zemra {
namespace {

// Joins each label with the first unit of its table, so "L = " and "H" give "L = H|".
std::string Describe(const PanelLayout& layout) {
    std::string text;
    for (const auto& row : layout.Rows)
        text += std::string(row.Label) + row.Units->front().Name + "|";
    return text;
}

TEST(PanelLayout, EachTopologyShowsItsSlots) {
    const struct {
        std::int32_t circuit;
        const PanelLayout* layout;
    } cases[] = {
        {0, &LayoutLC()}, {1, &LayoutLC()}, {2, &LayoutLC()}, {3, &LayoutLC()},
        {4, &LayoutLC()}, {5, &LayoutCC()}, {6, &LayoutCC()}, {7, &LayoutLL()},
        {8, &LayoutLL()}, {-1, nullptr},    {9, nullptr},     {12, nullptr},
    };
    // Codes outside 0 to 8 must yield a null layout.
    for (const auto& c : cases)
        EXPECT_EQ(LayoutOf(c.circuit), c.layout) << c.circuit;

    EXPECT_EQ(Describe(LayoutLC()), "L = H|R = MOhm|C = F|G = kS|");
    EXPECT_EQ(Describe(LayoutCC()), "C1 = F|G1 = kS|C2 = F|G2 = kS|");
    EXPECT_EQ(Describe(LayoutLL()), "L1 = H|R1 = MOhm|L2 = H|R2 = MOhm|");
}

TEST(PanelLayout, EverySlotHasOneRowWithItsLabelAndUnits) {
    int seen[SlotCount] = {};
    for (const PanelLayout* layout : {&LayoutLC(), &LayoutCC(), &LayoutLL()}) {
        for (int row = 0; row < 4; ++row) {
            const PanelRow& r = layout->Rows[static_cast<std::size_t>(row)];
            // CodeOf serves as the array index, so slot codes must stay below SlotCount.
            ++seen[CodeOf(r.Slot)];
            EXPECT_EQ(PanelRowOf(r.Slot), row) << r.Label;
            EXPECT_EQ(r.Units, &UnitsOf(r.Slot)) << r.Label;
        }
    }
    // Zero would mean a slot without a row, two a slot shared by rows.
    for (int n : seen)
        EXPECT_EQ(n, 1);
}

} // namespace
} // namespace zemra
