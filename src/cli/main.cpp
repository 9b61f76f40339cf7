#include "cli/CommandLine.h"
#include "cli/S2pCommand.h"
#include "fileio/TemporaryFiles.h"

#include <clocale>
#include <cstdio>
#include <exception>
#include <new>

int main(int argc, char** argv) {
    // The date comment follows the user's date and time format, as in the window.
    std::setlocale(LC_TIME, "");
    // An interrupted write leaves no hidden temporary file behind.
    zemra::InstallTemporaryFileCleanup();
    const auto arguments = zemra::CommandArguments(argc, argv, "zemra-s2p", stderr);
    if (!arguments)
        return 2;
    try {
        return zemra::RunS2p(*arguments, stdout);
    } catch (const zemra::S2pError& e) {
        zemra::WriteText(stderr, std::string("zemra-s2p: ") + e.what() + "\n");
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zemra-s2p: not enough memory\n");
    } catch (const std::exception& e) {
        zemra::WriteText(stderr, std::string("zemra-s2p: ") + e.what() + "\n");
    }
    return 2;
}
