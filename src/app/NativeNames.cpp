/*
 * Converts names between Qt's UTF-16 strings, file system paths and the system's code page, with
 * wide strings for paths on Windows and UTF-8 bytes elsewhere.
 */
#include "app/NativeNames.h"

#include "fileio/CodePage.h"

#include <string_view>

namespace zemra {

std::optional<std::filesystem::path> PathFromName(const QString& name) {
    // An unpaired surrogate has no valid UTF-8 form, and converting it would put another character
    // in its place and so name another file; the caller gets nullopt instead.
    if (!name.isValidUtf16())
        return std::nullopt;
#ifdef _WIN32
    return std::filesystem::path(name.toStdWString());
#else
    return std::filesystem::path(name.toStdString());
#endif
}

QString NameFromPath(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QString::fromStdString(path.native());
#endif
}

std::optional<std::string> NativeName(const QString& text) {
    // The view shares the QString's own buffer, which is valid here because text outlives the
    // call.
    return NativeFromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
}

const QString UnnamedText = QStringLiteral("it has characters that the system's code page cannot hold");

QString FromLocal8Bit(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
}

} // namespace zemra
