#include "cli/ApplyCommand.h"
#include "cli/ToolMain.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include "fileio/CodePage.h"

#include <optional>
#include <string_view>
#include <windows.h>
#endif

namespace {

// The directory of this program's file, 8-bit text in the system code page; empty when unknown or
// when the code page cannot name it (the narrow call would answer with '?' in place of a character).
std::string ProgramDirectory() {
#ifdef _WIN32
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    if (length == 0 || length >= sizeof path / sizeof path[0])
        return {};
    const std::optional<std::string> named = zemra::NativeFromWide(std::wstring_view(path, length));
    if (!named)
        return {};
    const std::string& file = *named;
#else
    std::error_code error;
    const std::string file = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error)
        return {};
#endif
    const std::size_t end = file.find_last_of("\\/");
    return end == std::string::npos ? std::string() : file.substr(0, end + 1);
}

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
            return zemra::RunApplyCommand(arguments, Edition, ProgramDirectory(), stdout, stderr);
        },
        zemra::ApplyDriverFailed);
}
