#include "settings/FileNameRules.h"

#ifdef _WIN32
#include "fileio/CodePage.h"

#include <optional>
#endif

#include <algorithm>
#include <array>
#include <cctype>

namespace zemra {

namespace {

bool IsControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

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
    std::string upper(stem);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static constexpr std::array<std::string_view, 6> Plain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(Plain.begin(), Plain.end(), upper) != Plain.end())
        return true;
    if (!upper.starts_with("COM") && !upper.starts_with("LPT"))
        return false;
    const std::string_view number = std::string_view(upper).substr(3);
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

std::string EscapeControlCharacters(std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (!IsControl(c)) {
            escaped += c;
            continue;
        }
        switch (c) {
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\t':
            escaped += "\\t";
            break;
        default: {
            const auto u = static_cast<unsigned char>(c);
            escaped += "\\x";
            escaped += Hex[u >> 4];
            escaped += Hex[u & 15];
        }
        }
    }
    return escaped;
}

std::string Quoted(std::string_view text, std::size_t longest) {
    std::string shown = "\"" + EscapeControlCharacters(text.substr(0, longest));
    if (text.size() > longest)
        shown += "...";
    return shown + "\"";
}

} // namespace zemra
