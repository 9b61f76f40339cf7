#include "cli/ToolMain.h"

#include "cli/CommandLine.h"
#include "fileio/TemporaryFiles.h"

#include <clocale>
#include <cstddef>
#include <exception>
#include <new>
#include <optional>
#include <string>

namespace zemra {

int RunTool(int argc, char** argv, const char* tool, ToolRun run, int failedStatus) {
    std::setlocale(LC_TIME, "");
    // Installed before anything is written: --write and every file a tool puts in place replace the
    // old file through a temporary one, which an interrupt would otherwise leave behind.
    InstallTemporaryFileCleanup();
    std::string problem;
    const std::optional<std::vector<std::string>> arguments = CommandArguments(argc, argv, problem);
    if (!arguments) {
        PrintToolError(stderr, tool, problem);
        return ToolBadInput;
    }
    try {
        return run(*arguments);
    } catch (const std::bad_alloc&) {
        PrintToolError(stderr, tool, "not enough memory");
    } catch (const std::exception& e) {
        PrintToolError(stderr, tool, e.what());
    }
    return failedStatus;
}

void PrintToolError(std::FILE* err, std::string_view tool, std::string_view message) {
    std::string lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = message.find('\n', start);
        lines.append(tool).append(": ").append(message.substr(start, end - start)).append("\n");
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    WriteText(err, lines);
}

} // namespace zemra
