#include "CommandLine.h"

#ifdef _WIN32
#include "CodePage.h"

#include <windows.h>
// After windows.h, whose declarations it needs.
#include <shellapi.h>
#endif

namespace zemra {

#ifdef _WIN32

std::optional<std::vector<std::string>> CommandArguments(int, char**, const char* tool, std::FILE* err) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        std::fprintf(err, "%s: cannot read the command line (system error %lu)\n", tool, GetLastError());
        return std::nullopt;
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        std::optional<std::string> argument = NativeFromWide(wide[i]);
        if (!argument) {
            std::fprintf(err,
                         "%s: argument %d has characters that code page %u cannot hold; a name with them "
                         "would be taken for another, so it is not used\n",
                         tool, i, NativeCodePage());
            LocalFree(wide);
            return std::nullopt;
        }
        arguments.push_back(std::move(*argument));
    }
    LocalFree(wide);
    return arguments;
}

#else

std::optional<std::vector<std::string>> CommandArguments(int argc, char** argv, const char*, std::FILE*) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

#endif

} // namespace zemra
