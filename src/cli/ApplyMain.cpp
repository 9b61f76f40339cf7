#include "cli/ApplyCommand.h"
#include "cli/CommandLine.h"
#include "fileio/TemporaryFiles.h"

#include <clocale>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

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
    // The date comment follows the user's date and time format, as in the window.
    std::setlocale(LC_TIME, "");
    // An interrupted write leaves no hidden temporary file behind.
    zemra::InstallTemporaryFileCleanup();
    const auto arguments = zemra::CommandArguments(argc, argv, "zemra-apply", stderr);
    if (!arguments)
        return zemra::ApplyBadInput;
    try {
        return zemra::RunApplyCommand(*arguments, Edition,
                                      zemra::ProgramDirectory(), stdout, stderr);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zemra-apply: not enough memory\n");
    } catch (const std::exception& e) {
        zemra::WriteText(stderr, std::string("zemra-apply: ") + e.what() + "\n");
    }
    return zemra::ApplyDriverFailed;
}
