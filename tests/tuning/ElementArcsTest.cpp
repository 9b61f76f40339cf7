#include "tuning/ElementArcs.h"

#include "model/ElementScales.h"
#include "model/SParameters.h"
#include "model/Topology.h"

#include <cmath>
#include <gtest/gtest.h>

namespace zemra {
namespace {

// A port of the topology with lossless elements of a few nH and pF.
PortModel Lossless(std::int32_t topology) {
    PortModel model = DefaultPortModel();
    model.Circuit = topology;
    model.Mode = static_cast<std::int32_t>(ValueMode::Smooth);
    const TopologyLayout& layout = *TopologyOf(topology);
    for (const CircuitElement* element : layout.Elements()) {
        model.Base(element->Value) = element->Kind == ElementKind::Inductor ? 3.3e-9 : 1.5e-12;
        model.Base(element->Loss) = 0;
    }
    return model;
}

DutData ConstantLoad(TComplex g, double around) {
    DutData dut;
    dut.Ports = 1;
    dut.Frequencies = {around * 0.9, around * 1.1};
    dut.S.S11 = {g, g};
    return dut;
}

// From the load through each element to the test port: the path ends where the circuit embeds the
// load, each series arc keeps its resistance and each shunt arc its conductance, and each arc's end
// gives back the element's value.
TEST(ElementArcs, ThePathRunsFromTheLoadToTheTestPortElementByElement) {
    const double f = 1.8e9;
    const TComplex load = std::polar(0.45, 2.2);
    const DutData dut = ConstantLoad(load, f);
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology) {
        SCOPED_TRACE(std::string(TopologyName(topology)));
        const PortModel model = Lossless(topology);
        const std::vector<ElementArc> arcs = ElementArcs(model, &dut, f);
        ASSERT_EQ(arcs.size(), 2u);
        const TopologyLayout& layout = *TopologyOf(topology);
        EXPECT_EQ(arcs[0].Element.Value, layout.Second.Value) << "the element at the load first";
        EXPECT_EQ(arcs[1].Element.Value, layout.First.Value);

        PortSParameters s;
        ComputePortSParameters(topology, EffectiveValues(model), {f}, s);
        const TComplex embedded = s.S11[0] + s.S12[0] * s.S21[0] * load / (1.0 - s.S22[0] * load);
        EXPECT_NEAR(std::abs(arcs.front().Path.front() - load), 0, 1e-12);
        // The S-parameters hold the link between two shunts as a thru of 1 nanoohm, the path as a wire.
        EXPECT_NEAR(std::abs(arcs.back().Path.back() - embedded), 0,
                    layout.Arrangement == Layout::TwoShunts ? 2e-6 : 1e-9);
        // Between shunt elements the thru changes nothing: the second arc starts where the first ends.
        EXPECT_NEAR(std::abs(arcs[1].Path.front() - arcs[0].Path.back()), 0, 1e-12);

        for (const ElementArc& arc : arcs) {
            const bool series = arc.Element.Where == Position::Series;
            const auto kept = [&](TComplex g) {
                const TComplex w = series ? ImpedanceOf(g) : AdmittanceOf(g);
                return w.real();
            };
            for (const TComplex& g : arc.Path)
                EXPECT_NEAR(kept(g), kept(arc.Path.front()), 1e-9 * std::max(1.0, std::fabs(kept(g))));
            const std::optional<double> value = ArcValueAt(arc, arc.Path.back(), f);
            ASSERT_TRUE(value.has_value());
            EXPECT_NEAR(*value, arc.Value, arc.Value * 1e-9);
            EXPECT_TRUE(arc.Tunable);
        }
    }
    // Without a DUT the load is 50 ohm; outside the DUT there is no path.
    EXPECT_NEAR(std::abs(ElementArcs(Lossless(0), nullptr, f).front().Path.front()), 0, 1e-15);
    EXPECT_TRUE(ElementArcs(Lossless(0), &dut, 5e9).empty());
}

// A point an element of its kind cannot reach gives no value; one it can gives the value that gets
// there, and the slider position that shows the nearest value.
TEST(ElementArcs, AnArcsEndGivesTheValueAndTheSliderPositionThatReachIt) {
    const double f = 1e9, w = 2 * 3.14159265358979323846 * f;
    const PortModel model = Lossless(0); // Series L - Shunt C: the L at the test port
    const std::vector<ElementArc> arcs = ElementArcs(model, nullptr, f);
    ASSERT_EQ(arcs.size(), 2u);
    const ElementArc& coil = arcs[1];
    ASSERT_EQ(coil.Element.Kind, ElementKind::Inductor);
    ASSERT_EQ(coil.Element.Where, Position::Series);
    // 10 ohm more reactance than before the coil: L = 10 / omega.
    const TComplex before = coil.Before;
    const std::optional<double> l = ArcValueAt(coil, ReflectionOf(before + TComplex(0, 10)), f);
    ASSERT_TRUE(l.has_value());
    EXPECT_NEAR(*l, 10 / w, 1e-21);
    EXPECT_FALSE(ArcValueAt(coil, ReflectionOf(before - TComplex(0, 10)), f).has_value())
        << "a coil adds no negative reactance";

    // The slider position whose value lies nearest, within the sliders' range.
    PortModel at = model;
    at.Track(coil.Element.Value) = 7;
    const double seven = EffectiveValue(at, coil.Element.Value);
    EXPECT_EQ(SliderPositionFor(model, coil.Element.Value, seven), 7);
    EXPECT_EQ(SliderPositionFor(model, coil.Element.Value, seven * 1.01), 7);
    EXPECT_EQ(SliderPositionFor(model, coil.Element.Value, 1), SliderLimit);
    EXPECT_EQ(SliderPositionFor(model, coil.Element.Value, 1e-30), -SliderLimit);
    EXPECT_EQ(SliderPositionFor(model, coil.Element.Value, -1), model.Track(coil.Element.Value));
}

} // namespace
} // namespace zemra
