#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace zemra::fuzz {

// A check the code under test must pass: a failure aborts, which the fuzzer reports as a crash.
inline void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// A directory of this process's own for the files an input becomes, removed at exit.
inline const std::filesystem::path& WorkDirectory() {
    static const struct Directory {
        Directory() {
            Path = std::filesystem::temp_directory_path() / ("zemra-fuzz-" + std::to_string(::getpid()));
            std::filesystem::create_directories(Path);
        }
        ~Directory() {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
        std::filesystem::path Path;
    } directory;
    return directory.Path;
}

inline void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace zemra::fuzz
