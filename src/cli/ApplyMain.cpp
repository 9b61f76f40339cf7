/*
 * Fixes at build time which analyzer edition the tool carries, then passes the arguments, that
 * edition, the program's own directory and both standard streams to RunApplyCommand through
 * RunTool, whose result becomes the exit status.
 */
#include "cli/ApplyCommand.h"
#include "cli/CommandLine.h"
#include "cli/ToolMain.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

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
        argc, argv, "zemra-apply",
        [](const std::vector<std::string>& arguments) {
            return zemra::RunApplyCommand(arguments, Edition, zemra::ProgramDirectory(), stdout, stderr);
        },
        zemra::ApplyDriverFailed);
}
