#include "CodePage.h"

#ifdef _WIN32
#include <windows.h>

namespace zemra {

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

} // namespace zemra
#endif
