#include "cli/CommandLine.h"

#include <filesystem>

#ifdef _WIN32
#include "fileio/CodePage.h"

#include <io.h>
#include <windows.h>
// After windows.h, whose declarations it needs.
#include <shellapi.h>
#endif

namespace zemra {

std::string ProgramDirectory() {
#ifdef _WIN32
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    if (length == 0 || length >= sizeof path / sizeof path[0])
        return {};
    const std::optional<std::string> named = NativeFromWide(std::wstring_view(path, length));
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

#ifdef _WIN32

std::optional<std::vector<std::string>> CommandArguments(int, char**, std::string& problem) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        problem = "cannot read the command line (system error " + std::to_string(GetLastError()) + ")";
        return std::nullopt;
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        std::optional<std::string> argument = NativeFromWide(wide[i]);
        if (!argument) {
            problem = "argument " + std::to_string(i) + " has characters that code page " +
                      std::to_string(NativeCodePage()) +
                      " cannot hold; a name with them would be taken for another, so it is not used";
            LocalFree(wide);
            return std::nullopt;
        }
        arguments.push_back(std::move(*argument));
    }
    LocalFree(wide);
    return arguments;
}

void WriteText(std::FILE* stream, std::string_view text) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        std::fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    const int size = static_cast<int>(text.size());
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    // What went through the stream before comes first.
    std::fflush(stream);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

#else

std::optional<std::vector<std::string>> CommandArguments(int argc, char** argv, std::string&) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

void WriteText(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

#endif

} // namespace zemra
