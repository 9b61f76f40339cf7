#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <string>

namespace zemra {

// A name from a dialog or a box as the path the file calls take, every character kept: from the wide
// text on Windows, from UTF-8 elsewhere. nullopt where the text is not UTF-16 at all (a surrogate
// without its partner), for which a plain conversion writes U+FFFD, another name.
std::optional<std::filesystem::path> PathFromName(const QString& name);
// A path as the windows show it.
QString NameFromPath(const std::filesystem::path& path);

// A name stored as text (the prefix and the output directory in settings and model files, which the
// driver is handed as well) as the 8-bit text in the system's code page the files hold (see
// FileNames.h), or nullopt where the code page cannot hold the text exactly: a plain conversion would
// put in look-alikes ("Łukasz" as "Lukasz") and name another file.
std::optional<std::string> NativeName(const QString& text);
// Why a name refused by NativeName or PathFromName is refused, to follow "is refused: ".
extern const QString UnnamedText;

// 8-bit text in the system's code page, as the core holds texts and stored names, for the windows.
QString FromLocal8Bit(const std::string& text);

} // namespace zemra
