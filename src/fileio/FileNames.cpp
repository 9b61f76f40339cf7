/*
 * Carries file names between paths and 8-bit text, and opens files by path. On Windows each
 * conversion goes through the ANSI code page, measuring first and filling second; elsewhere a path
 * already holds 8-bit text and passes through unchanged.
 */
#include "fileio/FileNames.h"

#ifdef _WIN32
#include "fileio/CodePage.h"

#include <windows.h>
#endif

namespace zemra {

#ifdef _WIN32

std::filesystem::path PathFromNative(const std::string& name) {
    // A zero length makes the system call fail, so an empty name is answered here.
    if (name.empty())
        return {};
    const int size = static_cast<int>(name.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), length);
    return std::filesystem::path(std::move(wide));
}

// Passing no used-default flag means replaced characters go unnoticed: the result suits a message,
// while NativeNameOf is the one that refuses.
std::string NativeFromPath(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string name(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, name.data(), length, nullptr, nullptr);
    return name;
}

std::optional<std::string> NativeNameOf(const std::filesystem::path& path) {
    return NativeFromWide(path.native());
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
    std::wstring wideMode;
    // Widening character by character is enough for modes such as "wb", which are plain ASCII.
    for (const char* c = mode; *c != '\0'; ++c)
        wideMode.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    std::FILE* file = nullptr;
    if (_wfopen_s(&file, path.c_str(), wideMode.c_str()) != 0)
        return nullptr;
    return file;
}

#else

std::filesystem::path PathFromNative(const std::string& name) {
    return std::filesystem::path(name);
}

std::string NativeFromPath(const std::filesystem::path& path) {
    return path.native();
}

std::optional<std::string> NativeNameOf(const std::filesystem::path& path) {
    // Never nullopt here, as nothing is converted; callers still have to handle it for Windows.
    return path.native();
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

#endif

} // namespace zemra
