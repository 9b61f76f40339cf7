#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace zemra {

// The program holds a file name as a path, wide on Windows, from the dialog or the command line to
// the file call. Only where a name is stored as text (inside settings and model files, which are
// 8-bit files, and the Touchstone name the driver takes) is it 8-bit text in the system's code page:
// UTF-8 on Linux, the ANSI code page on Windows. These functions are that edge.

// The path a name stored as 8-bit text names, read the way the operating system reads it, so the
// file written is the file read.
std::filesystem::path PathFromNative(const std::string& name);
// The 8-bit text that stores a path, or nullopt where the code page cannot hold it exactly: a plain
// conversion would put in look-alikes ("Łukasz" as "Lukasz") or '?', which name another file.
std::optional<std::string> NativeNameOf(const std::filesystem::path& path);
// A path as 8-bit text for a message; on Windows, characters the code page cannot hold become '?'.
std::string NativeFromPath(const std::filesystem::path& path);

// std::fopen for a path (binary modes only mean something on Windows).
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

} // namespace zemra
