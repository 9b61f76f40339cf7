#include "fileio/CodePage.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zemra {
namespace {

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Every surrogate has its partner.
bool IsUtf16(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsLowSurrogate(text[i]))
            return false;
        if (IsHighSurrogate(text[i]) && (++i == text.size() || !IsLowSurrogate(text[i])))
            return false;
    }
    return true;
}

} // namespace

#ifdef _WIN32

std::optional<std::string> NativeFromWide(std::wstring_view wide) {
    if (wide.empty())
        return std::string();
    const int size = static_cast<int>(wide.size());
    // Without WC_NO_BEST_FIT_CHARS the used-default flag stays clear for a best-fit look-alike.
    BOOL usedDefault = FALSE;
    const int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &usedDefault);
    if (length <= 0 || usedDefault)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, text.data(), length, nullptr,
                        &usedDefault);
    if (usedDefault)
        return std::nullopt;
    return text;
}

unsigned NativeCodePage() {
    return GetACP();
}

std::optional<std::string> NativeFromUtf16(std::u16string_view text) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    if (!IsUtf16(text))
        return std::nullopt;
    return NativeFromWide(std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size()));
}

#else

std::optional<std::string> NativeFromUtf16(std::u16string_view text) {
    if (!IsUtf16(text))
        return std::nullopt;
    std::string utf8;
    utf8.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (IsHighSurrogate(text[i]))
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[++i]) - 0xDC00);
        if (c < 0x80) {
            utf8 += char(c);
        } else if (c < 0x800) {
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += char(0xE0 | (c >> 12));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        } else {
            utf8 += char(0xF0 | (c >> 18));
            utf8 += char(0x80 | ((c >> 12) & 0x3F));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

#endif

} // namespace zemra
