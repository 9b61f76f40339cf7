/*
 * Checks the edits a user makes to a port and the footprint text that a port's topology stands
 * for. SetBaseValue, StoreMatch and ChooseElementSource each act on a fresh EditedPort(), and the
 * outcome is compared with a second one changed by hand, so a side effect on another slot shows.
 * Refused input has to leave the model as it was. The last test goes from a model and its parts
 * through FootprintOfTopology and compares the result with a parsed text.
 */
#include "model/PortEditing.h"

#include "model/Footprint.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace zemra {
namespace {

using S = ElementSlot;

// A port away from its defaults: circuit 2, Embed, L typed and moved by its slider, C moved.
PortModel EditedPort() {
    // The tests of edits start here and not at the defaults, so that an edit which resets
    // something it should keep is noticed.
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
    // The bounds from both sides. Around the present 4.7 nH a change of 5e-17 still counts as Same
    // and one of 2e-16 is Taken; 1000 is the last value in range. Infinity is Refused like a
    // negative value or NaN, while the finite 1e300 is OutOfRange.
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
        // Only Taken touches the model. Same leaves the slider at 3 as well, so retyping the base
        // value does not move it back to 0.
        if (c.Result == ValueEdit::Taken) {
            expected.Base(S::L) = c.Value;
            expected.Track(S::L) = 0;
        }
        EXPECT_EQ(model, expected);
    }
}

TEST(PortEditing, AMatchIsStoredAsTheCircuitAndItsTwoBaseValues) {
    PortModel model = EditedPort();
    // An empty string means success; otherwise the string is the problem to show. A base value of
    // 0 is accepted.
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
        // All or nothing: with a valid topology 0 and a bad L, the circuit must still be 2.
        EXPECT_EQ(kept, EditedPort());
    }
}

TEST(PortEditing, AnElementsSourceReplacesWhatItHadAndALibraryKeepsItsPartsValue) {
    // Its value sits in slot C and its loss in slot G, which is why Ideal below clears G.
    const CircuitElement capacitor{S::C, S::G, ElementKind::Capacitor, Position::Shunt};
    // The first three numbers are Q, the frequency it holds at and its law, 1 or 2.
    const SlotParts q{40, 2e9, 2, {}, 0, {}};
    const SlotParts part{0, 0, 0, "/parts/C.s2p", 1, {}};
    const SlotParts library{0, 0, 0, {}, 1, "/parts/caps"};
    using Edit = std::function<void(PortModel&)>;
    const Edit none = [](PortModel&) {};
    // Before is what the capacitor's slot holds, Source and Chosen are what is asked for, and
    // After is what the slot must hold then. LibraryValue is the value of the library's present
    // part, 0 while that is not known. Model makes the expected change to the base values and
    // sliders.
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
        // A second element with a source of its own, to show that the choice reaches only the
        // capacitor's slot.
        parts[S::L] = q;
        EXPECT_EQ(ChooseElementSource(model, parts, capacitor, c.Source, c.Chosen, c.LibraryValue), "");
        EXPECT_EQ(parts[S::C], c.After);
        EXPECT_EQ(parts[S::L], q) << "the other element keeps its own";
        PortModel expected = EditedPort();
        c.Model(expected);
        EXPECT_EQ(model.Circuit, expected.Circuit);
        // Slot by slot instead of model == expected, because a base value rounded from 1.1025 pF
        // may differ from the literal 1.1e-12 in its last bits. Sliders are whole steps and
        // compared exactly.
        for (int code = 0; code < SlotCount; ++code) {
            EXPECT_DOUBLE_EQ(model.BaseValue[std::size_t(code)], expected.BaseValue[std::size_t(code)]) << code;
            EXPECT_EQ(model.TrackPosition[std::size_t(code)], expected.TrackPosition[std::size_t(code)]) << code;
        }
    }

    // A Q that is not a finite number above 0 with a law 1 or 2 changes nothing.
    const double inf = std::numeric_limits<double>::infinity();
    // One fault at a time: Q of 0, below 0 and infinite, then the frequency of 0 and infinite,
    // then a law of 3. The same message answers them all.
    for (const SlotParts& bad : {SlotParts{0, 1e9, 1, {}, 0, {}}, SlotParts{-5, 1e9, 1, {}, 0, {}},
                                 SlotParts{inf, 1e9, 1, {}, 0, {}}, SlotParts{50, 0, 1, {}, 0, {}},
                                 SlotParts{50, inf, 1, {}, 0, {}}, SlotParts{50, 1e9, 3, {}, 0, {}}}) {
        SCOPED_TRACE(bad.Q);
        PortModel model = EditedPort();
        PortParts parts;
        parts[S::C] = library;
        // The slot holds a library with a known part of 3.3 pF, which a valid choice would store
        // as the base value. The check therefore has to come before anything of the library is
        // given up.
        EXPECT_EQ(ChooseElementSource(model, parts, capacitor, ElementSource::LossAsQ, bad, 3.3e-12),
                  "Q and f_Q must be numbers above 0");
        EXPECT_EQ(parts[S::C], library);
        EXPECT_EQ(model, EditedPort());
    }
}

} // namespace
} // namespace zemra

namespace zemra {
namespace {

// A topology written as a footprint, pad for pad from the test port, as the footprint's text says it.
TEST(FootprintOfTopology, EachElementBecomesAPadAsItsSlotHoldsIt) {
    struct Case {
        const char* Name;
        std::int32_t Circuit;
        std::function<void(PortModel&, PortParts&)> Edit;
        const char* Expected;
    };
    // Pads are listed from the test port. A loss of 0 is left out of the text, and so is the
    // default R of 50 ohm once a Q or a library takes its place. Code 17 is outside 0..8 and gives
    // a plain thru.
    const Case cases[] = {
        {"values and losses, the slider moved", 0,
         [](PortModel& m, PortParts&) {
             // In this mode the footprint gets values rounded to the E12 series, not the ones the
             // sliders show.
             m.Mode = 1;
             m.Base(S::L) = 2.2e-9;
             m.Track(S::L) = 4; // 2.2n * 1.2 = 2.64n, 2.7n in E12
             m.Base(S::R) = 0.5; // 0.47 in E12
             m.Base(S::G) = 0;
         },
         "series L 2.7n R=0.47; shunt C 1p"},
        {"two shunts with the thru between them", 4, [](PortModel&, PortParts&) {},
         "shunt L 1n R=50; series thru; shunt C 1p G=20m"},
        {"a Q, a part file and a library", 1,
         [](PortModel& m, PortParts& p) {
             // The part stands for value and loss together, so its pad names just the file and the
             // way it is mounted.
             p[S::C] = SlotParts{0, 0, 0, "parts/c.s2p", 1, {}};
             p[S::L] = SlotParts{0, 0, 0, {}, 0, "lib"};
             // A library pad still carries a value, taken from the slot's base value.
             m.Base(S::L) = 3.3e-9;
         },
         "shunt part:parts/c.s2p@shunt; series library:lib@series L 3.3n"},
        {"a Q by the skin effect", 7,
         [](PortModel&, PortParts& p) { p[S::L1] = SlotParts{40, 2.4e9, 2, {}, 0, {}}; },
         "series L 1n Q=40@2.4G,skin; shunt L 1n R=50"},
        {"a code outside the topologies", 17, [](PortModel&, PortParts&) {}, "series thru"},
    };
    for (const Case& c : cases) {
        // The circuit is set before Edit runs, so an Edit sees the port with its topology in
        // place.
        PortModel model = DefaultPortModel();
        model.Circuit = c.Circuit;
        PortParts parts;
        c.Edit(model, parts);
        Footprint expected;
        // The text is parsed and the footprints are compared, so the spelling of a number, such as
        // 2.7n, does not matter. ASSERT ends the test here, since a text that fails to parse
        // leaves nothing to compare with.
        ASSERT_EQ(ParseFootprint(c.Expected, expected), "") << c.Name;
        EXPECT_EQ(FootprintOfTopology(model, parts), expected) << c.Name << ": " << FootprintText(FootprintOfTopology(model, parts));
    }
}

} // namespace
} // namespace zemra
