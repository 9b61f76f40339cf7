#pragma once

#include <QString>
#include <optional>
#include <string>

namespace zemra {

// The 8-bit name the file calls take, or nullopt where the system's code page cannot hold the text
// exactly: a plain conversion would put in look-alikes ("Łukasz" as "Lukasz") and name another file.
std::optional<std::string> NativeName(const QString& text);
// Why such a name is refused, to follow "is refused: ".
extern const QString UnnamedText;

// 8-bit text in the system's code page, as the core holds it, for the windows.
QString FromLocal8Bit(const std::string& text);

} // namespace zemra
