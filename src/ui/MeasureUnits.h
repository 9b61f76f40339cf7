#pragma once

#include "model/PortModel.h"

#include <string>
#include <vector>

namespace zemra {

// One unit of one quantity.
struct TMeasureUnit {
    double Factor;      // size of the unit in base units: 1e-9 for nH
    std::string Name;   // the abbreviation shown; "u" stands for micro
    std::string NameRu; // the Russian abbreviation, UTF-8; shown nowhere
};

// Largest Factor first; never empty.
using TMeasureUnits = std::vector<TMeasureUnit>;

const TMeasureUnits& InductanceUnits();  // H .. pH
const TMeasureUnits& CapacitanceUnits(); // F .. pF
const TMeasureUnits& ResistanceUnits();  // MOhm .. nOhm
const TMeasureUnits& ConductanceUnits(); // kS .. nS
const TMeasureUnits& UnitsOf(ElementSlot slot);

// The value in the first unit of which it is more than one (or one within 1e-12), else in the last
// unit; the number with at most four decimals, halves away from zero, no trailing zeros, "." as the
// decimal separator whatever the locale; then a space and the unit's Name: "1 nH", "1.2346 nH".
// Throws std::invalid_argument for an empty table.
std::string FormatWithUnit(const TMeasureUnits& units, double value);

} // namespace zemra
