#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zemra {

// Sets keys of the model section of a settings or model file in place, as zemra-match --write stores a
// match: in the section the settings reader takes (the last one), each key's last line keeps all but
// the text after its '='; a missing key goes after the section's last line that is not blank, a missing
// section to the end of the file, with the line end the file uses. Every other byte stays as it was. A
// UTF-16 file (little- or big-endian, with its byte-order mark) is edited as text in its own encoding,
// so its mark, comments and line ends stay too; one that is not valid UTF-16 is refused, since its
// bytes could not be kept. The new file replaces the old one whole or not at all. Throws
// SettingsFileError naming the file.
void EditModelFileKeys(const std::filesystem::path& resolvedPath,
                       const std::vector<std::pair<std::string, std::string>>& values);

// Whether a file's bytes hold no text: nothing, or white space and control codes only, after a
// byte-order mark if any. Such a file is a new model file, not some other file that lacks the section.
bool HoldsNoText(std::string_view bytes);

} // namespace zemra
