/*
 * Turns UTF-16, given as code units or as raw bytes in either order, into UTF-8. Both entry points
 * wrap their input in a function that yields unit k, so one loop does the surrogate pairing for
 * both and hands each code point to AppendUtf8.
 */
#include "text/Unicode.h"

#include <cstddef>

namespace zemra {
namespace {

template <typename Unit> std::optional<std::string> Decode(std::size_t units, Unit unit, BrokenUtf16 broken) {
    std::string out;
    out.reserve(units * 2);
    for (std::size_t k = 0; k < units; ++k) {
        char32_t cp = unit(k);
        // A high surrogate in the last place has no unit k + 1 to read, so it stays unpaired.
        if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < units) {
            const char32_t low = unit(k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++k;
            }
        }
        // A joined pair is at least 0x10000, so a value still in this range is a lone surrogate;
        // the unit after it is decoded on its own.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (broken == BrokenUtf16::Refuse)
                return std::nullopt;
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

} // namespace

std::optional<std::string> Utf8FromUtf16(std::u16string_view units, BrokenUtf16 broken) {
    return Decode(
        units.size(), [&](std::size_t k) -> char32_t { return units[k]; }, broken);
}

std::optional<std::string> Utf8FromUtf16Bytes(std::string_view bytes, bool bigEndian, BrokenUtf16 broken) {
    if (bytes.size() % 2 != 0 && broken == BrokenUtf16::Refuse)
        return std::nullopt;
    const auto unit = [&](std::size_t k) -> char32_t {
        // Without the unsigned cast, a byte from 0x80 up could sign-extend over the other half.
        const auto first = static_cast<unsigned char>(bytes[2 * k]);
        const auto second = static_cast<unsigned char>(bytes[2 * k + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    return Decode(bytes.size() / 2, unit, broken);
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace zemra
