#include "model/Ladder.h"

#include <optional>

namespace zemra {

namespace {

const TComplex Z0{ReferenceOhms, 0.0};

constexpr TwoPortS IdealThru{{0.0, 0.0}, {1.0, 0.0}, {1.0, 0.0}, {0.0, 0.0}};

// The admittance a shunt or series section puts in its position; a link's is the thru.
TComplex PositionalAdmittance(const LadderSection& section) {
    if (section.Kind == SectionKind::Link)
        return {ThruAdmittance, 0.0};
    return section.ByImpedance ? 1.0 / section.Value : section.Value;
}

// The admittances at the test port (ya), between the ports (yb) and at the load (yc) of a ladder of
// at most a shunt, then a series section or link, then a shunt; nothing for any other ladder.
struct PiNetwork {
    TComplex Ya, Yb, Yc;
};

std::optional<PiNetwork> PiOf(std::span<const LadderSection> sections) {
    const auto shunt = [](const LadderSection& s) { return s.Kind == SectionKind::Shunt; };
    const auto between = [](const LadderSection& s) {
        return s.Kind == SectionKind::Series || s.Kind == SectionKind::Link;
    };
    std::size_t k = 0;
    PiNetwork pi{};
    if (k < sections.size() && shunt(sections[k]))
        pi.Yc = PositionalAdmittance(sections[k++]);
    if (k == sections.size() || !between(sections[k]))
        return std::nullopt;
    pi.Yb = PositionalAdmittance(sections[k++]);
    if (k < sections.size() && shunt(sections[k]))
        pi.Ya = PositionalAdmittance(sections[k++]);
    if (k != sections.size())
        return std::nullopt;
    return pi;
}

// From the admittance matrix of the pi network, every product and quotient in this order: Apply's
// files depend on it to the bit.
TwoPortS PiSParameters(const PiNetwork& pi) {
    const TComplex one{1.0, 0.0};
    const TComplex minusTwo{-2.0, 0.0};
    const TComplex rootZ0 = std::sqrt(Z0 * Z0);

    const TComplex y11 = pi.Ya + pi.Yb;
    const TComplex y12 = -pi.Yb;
    const TComplex y21 = -pi.Yb;
    const TComplex y22 = pi.Yb + pi.Yc;

    const TComplex a = one + y11 * Z0;
    const TComplex b = one + y22 * Z0;
    const TComplex cross = y12 * y21 * Z0 * Z0;
    const TComplex delta = a * b - cross;
    if (CountsAsZero(delta))
        return IdealThru;
    return {((one - y11 * Z0) * b + cross) / delta, minusTwo * y21 * rootZ0 / delta,
            minusTwo * y12 * rootZ0 / delta, (a * (one - y22 * Z0) + cross) / delta};
}

ChainMatrix operator*(const ChainMatrix& x, const ChainMatrix& y) {
    return {x.A * y.A + x.B * y.C, x.A * y.B + x.B * y.D, x.C * y.A + x.D * y.C, x.C * y.B + x.D * y.D};
}

ChainMatrix ChainOf(const LadderSection& section) {
    switch (section.Kind) {
    case SectionKind::Shunt:
        return {1.0, {}, PositionalAdmittance(section), 1.0};
    case SectionKind::Series:
        return {1.0, section.ByImpedance ? section.Value : 1.0 / section.Value, {}, 1.0};
    case SectionKind::Link:
        return {1.0, 1.0 / ThruAdmittance, {}, 1.0};
    case SectionKind::TwoPort:
        break;
    }
    return *section.Chain;
}

// The section's chain matrix times m. A shunt or series section changes one row of m, which is
// the whole product of its matrix without the factors of 1 and 0.
ChainMatrix Through(const LadderSection& section, const ChainMatrix& m) {
    switch (section.Kind) {
    case SectionKind::Shunt: {
        const TComplex y = PositionalAdmittance(section);
        return {m.A, m.B, m.C + y * m.A, m.D + y * m.B};
    }
    case SectionKind::Series:
    case SectionKind::Link: {
        const TComplex z = ChainOf(section).B;
        return {m.A + z * m.C, m.B + z * m.D, m.C, m.D};
    }
    case SectionKind::TwoPort:
        break;
    }
    return *section.Chain * m;
}

TwoPortS ChainSParameters(std::span<const LadderSection> sections) {
    ChainMatrix m;
    for (const LadderSection& section : sections)
        m = Through(section, m);
    const TComplex b = m.B / ReferenceOhms;
    const TComplex c = m.C * ReferenceOhms;
    const TComplex denominator = m.A + b + c + m.D;
    if (CountsAsZero(denominator))
        return IdealThru;
    return {(m.A + b - c - m.D) / denominator, 2.0 / denominator, 2.0 * (m.A * m.D - m.B * m.C) / denominator,
            (b - c - m.A + m.D) / denominator};
}

} // namespace

TwoPortS LadderSParameters(std::span<const LadderSection> sections) {
    if (const std::optional<PiNetwork> pi = PiOf(sections))
        return PiSParameters(*pi);
    return ChainSParameters(sections);
}

void LadderSParameters(std::span<const LadderSection> ladders, std::size_t length, TComplex* s11,
                       TComplex* s21, TComplex* s12, TComplex* s22) {
    for (std::size_t k = 0; length > 0 && k < ladders.size() / length; ++k) {
        const TwoPortS s = LadderSParameters(ladders.subspan(k * length, length));
        s11[k] = s.S11;
        s21[k] = s.S21;
        s12[k] = s.S12;
        s22[k] = s.S22;
    }
}

} // namespace zemra
