#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zemra {

// What a UTF-16 decoding does with a surrogate without its partner (and, for bytes, an odd last
// byte): refuse the whole text, or put U+FFFD in (and drop the byte).
enum class BrokenUtf16 { Refuse, Replace };

// UTF-16 code units as UTF-8.
std::optional<std::string> Utf8FromUtf16(std::u16string_view units, BrokenUtf16 broken);
// UTF-16 as bytes in either order, as files hold it, as UTF-8.
std::optional<std::string> Utf8FromUtf16Bytes(std::string_view bytes, bool bigEndian, BrokenUtf16 broken);

void AppendUtf8(std::string& out, char32_t codePoint);

} // namespace zemra
