#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zemra {

// Text reaches the program as the system's wide text on Windows (the command line, the program's own
// file name, known folders, the registry); where it is held as text (see FileNames.h) it is 8-bit
// text in the ANSI code page. A plain conversion puts look-alikes in for characters the code page
// lacks ("Łukasz" becomes "Lukasz"), which then name another file. This conversion refuses them
// instead: nullopt when any character cannot be held exactly.
#ifdef _WIN32
std::optional<std::string> NativeFromWide(std::wstring_view wide);
// The number of the ANSI code page, for messages.
unsigned NativeCodePage();
#endif

// The same for UTF-16 text from the window: the ANSI code page on Windows, UTF-8 elsewhere. Refused
// (nullopt) also where the text is not UTF-16 at all, a surrogate without its partner, for which a
// plain conversion writes '?' or U+FFFD, again another name.
std::optional<std::string> NativeFromUtf16(std::u16string_view text);

} // namespace zemra
