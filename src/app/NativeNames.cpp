#include "app/NativeNames.h"

#include "fileio/CodePage.h"

#include <string_view>

namespace zemra {

std::optional<std::string> NativeName(const QString& text) {
    return NativeFromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
}

const QString UnnamedText = QStringLiteral("it has characters that the system's code page cannot hold");

QString FromLocal8Bit(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
}

} // namespace zemra
