#include "model/PortEditing.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace zemra {
namespace {

using S = ElementSlot;

// A port away from its defaults: circuit 2, Embed, L typed and moved by its slider, C moved.
PortModel EditedPort() {
    PortModel model = DefaultPortModel();
    model.Circuit = 2;
    model.Action = 0;
    model.Base(S::L) = 4.7e-9;
    model.Track(S::L) = 3;
    model.Track(S::C) = 2;
    return model;
}

TEST(PortEditing, ATypedValueBecomesTheBaseValueWithItsSliderAtZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double Value;
        ValueEdit Result;
    } cases[] = {
        {2.2e-9, ValueEdit::Taken},
        {0.0, ValueEdit::Taken},
        {-0.0, ValueEdit::Taken},
        {1000.0, ValueEdit::Taken},
        {4.7e-9 + 5e-17, ValueEdit::Same},
        {4.7e-9 - 5e-17, ValueEdit::Same},
        {4.7e-9 + 2e-16, ValueEdit::Taken},
        {-1e-12, ValueEdit::Refused},
        {nan, ValueEdit::Refused},
        {inf, ValueEdit::Refused},
        {1000.000001, ValueEdit::OutOfRange},
        {1e300, ValueEdit::OutOfRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        PortModel model = EditedPort();
        EXPECT_EQ(SetBaseValue(model, S::L, c.Value), c.Result);
        PortModel expected = EditedPort();
        if (c.Result == ValueEdit::Taken) {
            expected.Base(S::L) = c.Value;
            expected.Track(S::L) = 0;
        }
        EXPECT_EQ(model, expected);
    }
}

TEST(PortEditing, AMatchIsStoredAsTheCircuitAndItsTwoBaseValues) {
    PortModel model = EditedPort();
    EXPECT_EQ(StoreMatch(model, 5, {S::C1, S::C2}, {2.2e-12, 0}), "");
    PortModel expected = EditedPort();
    expected.Circuit = 5;
    expected.Base(S::C1) = 2.2e-12;
    expected.Base(S::C2) = 0;
    EXPECT_EQ(model, expected) << "the other slots, their sliders, the action and the mode stay";

    // A refused pair changes nothing and says why.
    const struct {
        std::int32_t Topology;
        double First;
        const char* Problem;
    } refused[] = {
        {9, 1e-9, "topology 9 is not one of 0..8"},
        {-1, 1e-9, "topology -1 is not one of 0..8"},
        {0, -1e-9, "L of -1e-09 is not a value of 0 or more"},
        {0, 2000, "L of 2000 H is outside -1000..1000 H"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Problem);
        PortModel kept = EditedPort();
        EXPECT_EQ(StoreMatch(kept, c.Topology, {S::L, S::C}, {c.First, 1e-12}), c.Problem);
        EXPECT_EQ(kept, EditedPort());
    }
}

TEST(PortEditing, AnElementsSourceReplacesWhatItHadAndALibraryKeepsItsPartsValue) {
    const CircuitElement capacitor{S::C, S::G, ElementKind::Capacitor, Position::Shunt};
    const SlotParts q{40, 2e9, 2, {}, 0, {}};
    const SlotParts part{0, 0, 0, "/parts/C.s2p", 1, {}};
    const SlotParts library{0, 0, 0, {}, 1, "/parts/caps"};
    using Edit = std::function<void(PortModel&)>;
    const Edit none = [](PortModel&) {};
    const struct {
        const char* Name;
        SlotParts Before;
        ElementSource Source;
        SlotParts Chosen;
        double LibraryValue;
        SlotParts After;
        Edit Model;
    } cases[] = {
        {"R/G after a part", part, ElementSource::LossAsRG, {}, 0, {}, none},
        {"Q after a part", part, ElementSource::LossAsQ, q, 0, q, none},
        {"part after a Q", q, ElementSource::PartFile, part, 0, part, none},
        // C is 1 pF moved two steps of 5 % up: 1.1025 pF, 1.1 pF in Smooth's three digits, is shown, and
        // the library starts there.
        {"library", {}, ElementSource::PartLibrary, library, 0, library,
         [](PortModel& m) { m.Base(S::C) = 1.1e-12, m.Track(S::C) = 0; }},
        {"ideal", q, ElementSource::Ideal, {}, 0, {}, [](PortModel& m) { m.Base(S::G) = 0, m.Track(S::G) = 0; }},
        // Leaving a library, the element keeps its part's value, the slider at 0.
        {"R/G after a library", library, ElementSource::LossAsRG, {}, 3.3e-12, {},
         [](PortModel& m) { m.Base(S::C) = 3.3e-12, m.Track(S::C) = 0; }},
        {"part after a library", library, ElementSource::PartFile, part, 3.3e-12, part,
         [](PortModel& m) { m.Base(S::C) = 3.3e-12, m.Track(S::C) = 0; }},
        // While its part is not known yet, the value it had on entering stays.
        {"R/G after a library not read yet", library, ElementSource::LossAsRG, {}, 0, {},
         [](PortModel& m) { m.Track(S::C) = 0; }},
        // Another library: the part nearest the value shown.
        {"library after a library", library, ElementSource::PartLibrary, {0, 0, 0, {}, 0, "/other"}, 3.3e-12,
         {0, 0, 0, {}, 0, "/other"}, [](PortModel& m) { m.Base(S::C) = 1.1e-12, m.Track(S::C) = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PortModel model = EditedPort();
        PortParts parts;
        parts[S::C] = c.Before;
        parts[S::L] = q;
        EXPECT_EQ(ChooseElementSource(model, parts, capacitor, c.Source, c.Chosen, c.LibraryValue), "");
        EXPECT_EQ(parts[S::C], c.After);
        EXPECT_EQ(parts[S::L], q) << "the other element keeps its own";
        PortModel expected = EditedPort();
        c.Model(expected);
        EXPECT_EQ(model.Circuit, expected.Circuit);
        for (int code = 0; code < SlotCount; ++code) {
            EXPECT_DOUBLE_EQ(model.BaseValue[std::size_t(code)], expected.BaseValue[std::size_t(code)]) << code;
            EXPECT_EQ(model.TrackPosition[std::size_t(code)], expected.TrackPosition[std::size_t(code)]) << code;
        }
    }

    // A Q that is not a finite number above 0 with a law 1 or 2 changes nothing.
    const double inf = std::numeric_limits<double>::infinity();
    for (const SlotParts& bad : {SlotParts{0, 1e9, 1, {}, 0, {}}, SlotParts{-5, 1e9, 1, {}, 0, {}},
                                 SlotParts{inf, 1e9, 1, {}, 0, {}}, SlotParts{50, 0, 1, {}, 0, {}},
                                 SlotParts{50, inf, 1, {}, 0, {}}, SlotParts{50, 1e9, 3, {}, 0, {}}}) {
        SCOPED_TRACE(bad.Q);
        PortModel model = EditedPort();
        PortParts parts;
        parts[S::C] = library;
        EXPECT_EQ(ChooseElementSource(model, parts, capacitor, ElementSource::LossAsQ, bad, 3.3e-12),
                  "Q and f_Q must be numbers above 0");
        EXPECT_EQ(parts[S::C], library);
        EXPECT_EQ(model, EditedPort());
    }
}

} // namespace
} // namespace zemra
