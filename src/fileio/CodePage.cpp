/*
 * Converts UTF-16 or wide text to the 8-bit text the system uses, and gives nullopt rather than a
 * changed name. On Windows the UTF-16 entry first checks the surrogates, then shares the wide
 * conversion; elsewhere the UTF-8 conversion does both.
 */
#include "fileio/CodePage.h"

#include "text/Unicode.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zemra {

#ifdef _WIN32

std::optional<std::string> NativeFromWide(std::wstring_view wide) {
    // The system call fails for a length of 0, which would read as text that cannot be held.
    if (wide.empty())
        return std::string();
    const int size = static_cast<int>(wide.size());
    // Without WC_NO_BEST_FIT_CHARS the used-default flag stays clear for a best-fit look-alike.
    BOOL usedDefault = FALSE;
    // Without an output buffer the call only measures, and already tells whether a character had
    // to be replaced.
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
    // WideCharToMultiByte would put a replacement in for a surrogate without its partner.
    if (!Utf8FromUtf16(text, BrokenUtf16::Refuse))
        return std::nullopt;
    // The cast relies on the equal sizes asserted above.
    return NativeFromWide(std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size()));
}

#else

std::optional<std::string> NativeFromUtf16(std::u16string_view text) {
    return Utf8FromUtf16(text, BrokenUtf16::Refuse);
}

#endif

} // namespace zemra
