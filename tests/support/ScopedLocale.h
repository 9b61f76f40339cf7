#pragma once

#include <clocale>
#include <string>

namespace zemra::testing {

// Switches the whole process to a locale for the life of the object.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : Saved(std::setlocale(LC_ALL, nullptr)) {
        Active = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, Saved.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    bool Active = false;

private:
    std::string Saved;
};

// The comma-decimal locale the formatting tests also run under; test.sh generates it on Linux.
#ifdef _WIN32
inline constexpr const char* CommaLocale = "German_Germany.1252";
#else
inline constexpr const char* CommaLocale = "de_DE.UTF-8";
#endif

} // namespace zemra::testing
