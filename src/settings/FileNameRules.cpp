#include "settings/FileNameRules.h"

#include "text/Strings.h"

#ifdef _WIN32
#include "fileio/CodePage.h"

#include <optional>
#endif

#include <algorithm>
#include <array>

namespace zemra {

namespace {

bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), IsControl);
}

#ifdef _WIN32
// Windows opens a device for a name whose part before the first "." is one of these, in any case and
// with trailing spaces. The numbered ports count with the superscript digits 1-3 too, which the
// names hold in the code page's bytes.
bool IsDeviceName(std::string_view stem) {
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    static constexpr std::array<std::string_view, 6> Plain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::any_of(Plain.begin(), Plain.end(),
                    [&](std::string_view name) { return EqualsNoCase(stem, name); }))
        return true;
    const std::string_view port = stem.substr(0, 3);
    if (!EqualsNoCase(port, "COM") && !EqualsNoCase(port, "LPT"))
        return false;
    const std::string_view number = stem.substr(3);
    if (number.size() == 1 && number[0] >= '1' && number[0] <= '9')
        return true;
    static const std::array<std::optional<std::string>, 3> Superscripts = {
        NativeFromWide(L"\u00b9"), NativeFromWide(L"\u00b2"), NativeFromWide(L"\u00b3")};
    return std::find(Superscripts.begin(), Superscripts.end(), std::string(number)) != Superscripts.end();
}
#endif

} // namespace

std::string PrefixProblem(std::string_view prefix) {
#ifdef _WIN32
    constexpr std::string_view Forbidden = "/\\<>:\"|?*";
#else
    constexpr std::string_view Forbidden = "/\\";
#endif
    if (HasControl(prefix) || prefix.find_first_of(Forbidden) != std::string_view::npos)
        return "it must not contain a path separator or a character that file names cannot hold";
#ifdef _WIN32
    // The file name is the prefix followed by "Port"; only a "." in the prefix ends the device part.
    if (const auto dot = prefix.find('.');
        dot != std::string_view::npos && IsDeviceName(prefix.substr(0, dot)))
        return "it must not start with a device name such as CON or NUL";
#endif
    return {};
}

std::string DirectoryProblem(std::string_view directory) {
    if (HasControl(directory))
        return "it must not contain a control character such as a line break";
    return {};
}

} // namespace zemra
