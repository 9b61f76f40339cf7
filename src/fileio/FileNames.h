#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace zemra {

// A file name as the program holds it (in settings, model files, on the command line) is 8-bit text
// in the system's code page: UTF-8 on Linux, the ANSI code page on Windows. These functions turn such
// a name into a path the operating system reads the same way, so the file written is the file read.
std::filesystem::path PathFromNative(const std::string& name);
// The reverse, for a path that came from the file system (a directory listing, a resolved link).
// On Windows, characters the code page cannot hold become '?'.
std::string NativeFromPath(const std::filesystem::path& path);

// std::fopen for a name in the system's code page (binary modes only mean something on Windows).
std::FILE* OpenFile(const std::string& name, const char* mode);
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

} // namespace zemra
