#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zemra::testing {

// Runs a program with arguments (passed as they are, no shell; UTF-8, which on Windows goes onto the
// wide command line) in a working directory, its standard output and error going to files; returns
// its exit status, or -1 when it did not exit normally.
inline int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& workingDirectory, const std::filesystem::path& out,
                      const std::filesystem::path& err) {
#ifdef _WIN32
    // The command line as the C runtime splits it again: quotes around each argument, backslashes
    // doubled before a quote, quotes escaped.
    auto quote = [](const std::wstring& text) {
        std::wstring quoted = L"\"";
        std::size_t backslashes = 0;
        for (wchar_t c : text) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
            backslashes = 0;
            quoted += c;
        }
        quoted.append(2 * backslashes, L'\\');
        return quoted + L"\"";
    };
    auto wide = [](const std::string& text) {
        const int length =
            MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring result(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
        return result;
    };
    std::wstring commandLine = quote(program.wstring());
    for (const std::string& a : arguments)
        commandLine += L" " + quote(wide(a));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    auto create = [&](const std::filesystem::path& file) {
        return CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE outHandle = create(out), errHandle = create(err);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outHandle;
    startup.hStdError = errHandle;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        workingDirectory.c_str(), &startup, &process);
    DWORD status = static_cast<DWORD>(-1);
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(outHandle);
    CloseHandle(errHandle);
    return started ? static_cast<int>(status) : -1;
#else
    const pid_t child = fork();
    if (child == 0) {
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0 ||
            chdir(workingDirectory.c_str()) != 0)
            _exit(127);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// The platform's path separator as text, for expected paths.
inline const std::string PathSeparator(1, static_cast<char>(std::filesystem::path::preferred_separator));

// A program's output as text: Windows ends its lines with CR LF.
inline std::string TextOf(std::string bytes) {
#ifdef _WIN32
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
#endif
    return bytes;
}

// A program's output cut at a separator (lines at '\n', columns at '\t'); no empty last part.
inline std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    if (start < text.size())
        parts.push_back(text.substr(start));
    return parts;
}

// A number as a tool prints it ("inf" included); NaN for anything else.
inline double Parsed(const std::string& text) {
    if (text == "inf")
        return INFINITY;
    double value = NAN;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A tool's table: its header line checked, then the rows after it, cut into columns.
inline std::vector<std::vector<std::string>> Rows(const std::string& out, const std::string& header) {
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> lines = Split(out, '\n');
    EXPECT_EQ(lines.at(0), header);
    for (std::size_t i = 1; i < lines.size(); ++i)
        rows.push_back(Split(lines[i], '\t'));
    return rows;
}

} // namespace zemra::testing
