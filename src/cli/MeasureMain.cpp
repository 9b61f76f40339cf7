/*
 * Starts zemra-measure: main passes RunTool a call of RunMeasureCommand with the edition chosen at
 * compile time and the program's directory.
 */
#include "cli/CommandLine.h"
#include "cli/MeasureCommand.h"
#include "cli/ToolMain.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Exactly one branch completes this declaration; FourPort wins if both macros are defined.
constexpr zemra::AnalyzerEdition Edition =
#if defined(ZEMRA_EDITION_FourPort)
    zemra::AnalyzerEdition::FourPort;
#elif defined(ZEMRA_EDITION_TwoPort)
    zemra::AnalyzerEdition::TwoPort;
#else
    zemra::AnalyzerEdition::Unconfigured;
#endif

} // namespace

int main(int argc, char** argv) {
    return zemra::RunTool(
        argc, argv, "zemra-measure",
        [](const std::vector<std::string>& arguments) {
            return zemra::RunMeasureCommand(arguments, Edition, zemra::ProgramDirectory(), stdout, stderr);
        },
        zemra::MeasureFailed);
}
