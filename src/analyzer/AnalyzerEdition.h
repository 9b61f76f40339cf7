#pragma once

namespace zemra {

// The analyzer the program is built for: what the port list offers and what Apply does.
enum class AnalyzerEdition { FourPort, TwoPort, Unconfigured };

// The ports Apply sends to the analyzer: 1 to 4, 1 and 2, or none.
constexpr int AppliedPortCount(AnalyzerEdition edition) {
    return edition == AnalyzerEdition::FourPort ? 4 : edition == AnalyzerEdition::TwoPort ? 2 : 0;
}

} // namespace zemra
