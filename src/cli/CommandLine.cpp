/*
 * Carries text between the system and the tools. Arguments come in as UTF-8 on Windows and as
 * plain bytes elsewhere, and are turned into a path, into code-page text or into text for a
 * message as the use requires. On the way out, the Windows half first asks whether the stream is a
 * console and leaves the C stream for the wide console call only then. Both halves define the same
 * functions, so callers need no platform test.
 */
#include "cli/CommandLine.h"

#include "text/Quoting.h"

#include <filesystem>

#ifdef _WIN32
#include "fileio/CodePage.h"
#include "fileio/FileNames.h"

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
    // A result equal to the buffer size means the path was cut off, so it counts as unknown just
    // like the 0 of a failed call.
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

namespace {

std::wstring WideFromUtf8(const std::string& text) {
    // MultiByteToWideChar fails on a length of 0, so empty text is answered before the call.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // The first call has no buffer and just returns the number of wide characters needed; the
    // second fills a string of that size.
    std::wstring wide(
        static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

// nullopt for text that is not UTF-16.
std::optional<std::string> Utf8FromWide(std::wstring_view wide) {
    if (wide.empty())
        return std::string();
    const int size = static_cast<int>(wide.size());
    // With WC_ERR_INVALID_CHARS a lone surrogate makes the call fail with 0 instead of becoming a
    // replacement character. That 0 turns into nullopt, which is why empty text had to leave
    // earlier.
    const int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, text.data(), length, nullptr,
                        nullptr);
    return text;
}

} // namespace

std::optional<std::vector<std::string>> CommandArguments(int, char**, std::string& problem) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        problem = "cannot read the command line (system error " + std::to_string(GetLastError()) + ")";
        return std::nullopt;
    }
    std::vector<std::string> arguments;
    // Index 0 is the program name, so the number in the message counts the arguments from 1 as the
    // user typed them.
    for (int i = 1; i < count; ++i) {
        std::optional<std::string> argument = Utf8FromWide(wide[i]);
        if (!argument) {
            problem = "argument " + std::to_string(i) +
                      " is not valid UTF-16 text (a surrogate without its partner)";
            // CommandLineToArgvW returns one block holding the array and its strings, so a single
            // LocalFree releases it, on this early return as well as after the loop.
            LocalFree(wide);
            return std::nullopt;
        }
        arguments.push_back(std::move(*argument));
    }
    LocalFree(wide);
    return arguments;
}

std::filesystem::path PathFromArgument(const std::string& argument) {
    return std::filesystem::path(WideFromUtf8(argument));
}

std::optional<std::string> TextFromArgument(const std::string& argument) {
    return NativeFromWide(WideFromUtf8(argument));
}

std::string ShownArgument(const std::string& argument) {
    return NativeFromPath(PathFromArgument(argument));
}

std::string UnheldArgumentText() {
    return "has characters that code page " + std::to_string(NativeCodePage()) +
           " cannot hold; a text with them would be taken for another, so it is not used";
}

namespace {

// The console a stream writes to, or nullptr for a file or a pipe.
HANDLE ConsoleOf(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    // GetConsoleMode fails for a handle that is not a console, which is how a redirected stream
    // ends up as nullptr here.
    DWORD mode = 0;
    return handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode) ? nullptr : handle;
}

void ToConsole(std::FILE* stream, HANDLE console, const std::wstring& wide) {
    // What went through the stream before comes first.
    std::fflush(stream);
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

} // namespace

void WriteText(std::FILE* stream, std::string_view text) {
    const HANDLE console = ConsoleOf(stream);
    if (console == nullptr) {
        std::fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    const int size = static_cast<int>(text.size());
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    ToConsole(stream, console, wide);
}

void WritePathLine(std::FILE* stream, const std::filesystem::path& path) {
    const HANDLE console = ConsoleOf(stream);
    if (console == nullptr) {
        WriteText(stream, EscapeControlCharacters(NativeFromPath(path)) + "\n");
        return;
    }
    // The path goes to the console without passing through the code page; control characters are
    // escaped in the UTF-8 form, before it is widened again.
    const std::u8string utf8 = path.u8string();
    ToConsole(stream, console,
              WideFromUtf8(EscapeControlCharacters(std::string(utf8.begin(), utf8.end())) + "\n"));
}

#else

std::optional<std::vector<std::string>> CommandArguments(int argc, char** argv, std::string&) {
    // Leaves out argv[0], so argc must be at least 1. These bytes are not checked, and the problem
    // text stays untouched.
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::filesystem::path PathFromArgument(const std::string& argument) {
    return std::filesystem::path(argument);
}

std::optional<std::string> TextFromArgument(const std::string& argument) {
    return argument;
}

std::string ShownArgument(const std::string& argument) {
    return argument;
}

std::string UnheldArgumentText() {
    return "has characters that the system's code page cannot hold; a text with them would be taken for "
           "another, so it is not used";
}

void WriteText(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

void WritePathLine(std::FILE* stream, const std::filesystem::path& path) {
    WriteText(stream, EscapeControlCharacters(path.native()) + "\n");
}

#endif

} // namespace zemra
