/*
 * Sets keys in a settings file by changing bytes at computed offsets instead of parsing and
 * rewriting the file, so comments, order and spacing stay. EditModelFileKeys reads the file whole,
 * decodes UTF-16 to UTF-8 when its mark asks for it, and hands the text to EditText. EditText cuts
 * the text into lines, finds the section's range, and turns the values into replacements and one
 * insertion, all measured on the unchanged text. The result is encoded back where needed and goes
 * to disk through a FileReplacement. Nothing is written before the whole edit has succeeded in
 * memory.
 */
#include "settings/ModelFileEdit.h"

#include "FastIni/TFastIni.h"
#include "fileio/FileReplacement.h"
#include "fileio/ReadFile.h"
#include "settings/ModelFile.h"
#include "text/Strings.h"
#include "text/Unicode.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace zemra {

namespace {

// The lengths matter as well as the bytes: the UTF-8 mark stays in the text and is skipped by its
// 3 bytes, while a UTF-16 mark is cut off as 2 bytes before decoding and put back afterwards.
constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LittleMark = "\xFF\xFE";
constexpr std::string_view Utf16BigMark = "\xFE\xFF";

// The whole model file, or an error naming it.
std::string ReadWholeFile(const std::filesystem::path& name) {
    // Turns the reader's error into the SettingsFileError that callers of this module expect; a
    // fault while reading leaves the switch and gets the general reason below it.
    try {
        return ReadFile(name, TFastIni::MaxFileSize);
    } catch (const ReadFileError& e) {
        switch (e.Problem) {
        case ReadFileError::Fault::Open:
        case ReadFileError::Fault::NotRegular:
            throw SettingsFileError(name, "cannot open file");
        case ReadFileError::Fault::TooLarge:
            throw SettingsFileError(name, "file is larger than the limit of " + e.Detail);
        case ReadFileError::Fault::Read:
            break;
        }
        throw SettingsFileError(name, "cannot read file");
    }
}

// The reverse of an exact decoding (Utf8FromUtf16Bytes), of text edited with ASCII only.
std::string EncodeUtf16(std::string_view text, bool bigEndian) {
    // Needs complete, valid UTF-8: the lead byte alone gives the length, and the bytes after it
    // are read without a bounds check. Two bytes of output per byte of input is the most that can
    // arise, reached by ASCII, so the reserve is enough.
    std::string bytes;
    bytes.reserve(2 * text.size());
    const auto put = [&](char32_t unit) {
        const auto high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits tell the length, and the mask below keeps its payload; each
        // following byte adds 6 bits. C3 A9 gives 0x03 << 6 | 0x29 = U+00E9.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = length == 1   ? lead
                      : length == 2 ? lead & 0x1F
                      : length == 3 ? lead & 0x0F
                                    : lead & 0x07;
        for (std::size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        // Beyond U+FFFF a code point needs a surrogate pair, 10 bits in each half: U+1F600 leaves
        // 0xF600, so the units are D83D and DE00.
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return bytes;
}

// A line of the text: where it starts, its text without the line end, and where the next begins.
struct FileLine {
    // Next equals End only for a last line without a line end; EditText relies on this to tell
    // such a line.
    std::size_t Begin, End, Next;
};

// CR LF counts as one line end, a lone CR or LF as one too: "a=1\r\nb" gives {0, 3, 5} and {5, 6,
// 6}. Text that ends with a line end gets no empty line after it.
std::vector<FileLine> LinesOf(std::string_view text, std::size_t from) {
    std::vector<FileLine> lines;
    std::size_t start = from;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        const std::size_t end = i;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        lines.push_back({start, end, i + 1});
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back({start, text.size(), text.size()});
    return lines;
}

// The edit on 8-bit or UTF-8 text, from byte `from` on (after a byte-order mark).
void EditText(std::string& text, std::size_t from,
              const std::vector<std::pair<std::string, std::string>>& values) {
    const std::vector<FileLine> lines = LinesOf(text, from);
    const auto lineText = [&](const FileLine& line) {
        return std::string_view(text).substr(line.Begin, line.End - line.Begin);
    };
    // The first line's own end is the pattern for all added lines; a text that is empty or has a
    // single unended line gets CR LF.
    std::string newline = "\r\n";
    if (!lines.empty() && lines.front().Next > lines.front().End)
        newline = text.substr(lines.front().End, lines.front().Next - lines.front().End);

    // The section's lines, [first, last).
    std::optional<std::size_t> first;
    std::size_t last = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = TrimControl(lineText(lines[i]));
        if (line.size() < 2 || line.front() != '[' || line.back() != ']')
            continue;
        // A later header of the same name starts the range anew, so the last such section wins.
        // While `last` equals the line count no end has been seen, and the next other header sets
        // it: for [Zemra], A=1, [Other] the range is [1, 2).
        if (TrimControl(line.substr(1, line.size() - 2)) == ModelFileSection) {
            first = i + 1;
            last = lines.size();
        } else if (first && last == lines.size() && i >= *first) {
            last = i;
        }
    }

    // Edits as (offset, length to replace, new bytes), applied from the end.
    struct Edit {
        std::size_t At, Length;
        std::string Bytes;
    };
    std::vector<Edit> edits;
    std::string missing;
    for (const auto& [key, value] : values) {
        std::optional<std::size_t> found;
        // Without a section the range is empty, so every key counts as missing. The search does
        // not stop at a match, because the last line of a key is the one to change.
        for (std::size_t i = first.value_or(lines.size()); i < last; ++i) {
            const std::string_view line = lineText(lines[i]);
            const std::size_t eq = line.find('=');
            const std::string_view trimmed = TrimControl(line);
            if (eq != std::string_view::npos && !trimmed.starts_with(';') &&
                TrimControl(line.substr(0, eq)) == key)
                found = i;
        }
        if (found) {
            const FileLine& line = lines[*found];
            // Only what follows the first '=' is replaced, blanks included: "L0 = 4.7n" set to 5n
            // becomes "L0 =5n".
            const std::size_t valueStart = line.Begin + lineText(line).find('=') + 1;
            edits.push_back({valueStart, line.End - valueStart, value});
        } else {
            missing += key + "=" + value + newline;
        }
    }
    if (!missing.empty()) {
        if (first) {
            // Starts just after the header, so a section with no lines or only blank ones gets its
            // keys directly below the header. The header precedes *first, hence after - 1 is a
            // valid index.
            std::size_t after = *first;
            for (std::size_t i = *first; i < last; ++i)
                if (!TrimControl(lineText(lines[i])).empty())
                    after = i + 1;
            std::size_t at = lines[after - 1].Next;
            if (after > 0 && lines[after - 1].Next == lines[after - 1].End) {
                // The section's last line ends the file without a line end.
                missing = newline + missing;
                at = lines[after - 1].End;
            }
            edits.push_back({at, 0, missing});
        } else {
            // Measured from `from`, so a file with nothing but a byte-order mark does not get a
            // line end before the new header.
            const bool open = text.size() > from && text.back() != '\n' && text.back() != '\r';
            edits.push_back(
                {text.size(), 0,
                 (open ? newline : "") + "[" + std::string(ModelFileSection) + "]" + newline + missing});
        }
    }
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& x, const Edit& y) { return x.At > y.At; });
    for (const Edit& edit : edits)
        text.replace(edit.At, edit.Length, edit.Bytes);
}

} // namespace

// At most one mark is removed. Empty input, or a mark alone, counts as no text. The bytes are
// compared as unsigned, since a byte above 127 could otherwise be negative and pass as a control
// code.
bool HoldsNoText(std::string_view bytes) {
    for (const std::string_view mark : {Utf8Mark, Utf16LittleMark, Utf16BigMark})
        if (bytes.starts_with(mark)) {
            bytes.remove_prefix(mark.size());
            break;
        }
    // In UTF-16 too, white space and control codes are units of bytes of 32 and below.
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

// Keys and values go in byte for byte, without quoting, so neither may hold a line end.
void EditModelFileKeys(const std::filesystem::path& resolvedPath,
                       const std::vector<std::pair<std::string, std::string>>& values) {
    std::string bytes = ReadWholeFile(resolvedPath);
    const bool little = bytes.starts_with(Utf16LittleMark), big = bytes.starts_with(Utf16BigMark);
    if (little || big) {
        // Decoding has to be exact, because the whole file is encoded again afterwards: a broken
        // unit replaced by a substitute would change bytes far from the edited keys.
        std::optional<std::string> text =
            Utf8FromUtf16Bytes(std::string_view(bytes).substr(2), big, BrokenUtf16::Refuse);
        if (!text)
            throw SettingsFileError(resolvedPath,
                                    "the file is not valid UTF-16 (an odd number of bytes or an unpaired "
                                    "surrogate), so it cannot be edited keeping its bytes; nothing written");
        EditText(*text, 0, values);
        bytes = bytes.substr(0, 2) + EncodeUtf16(*text, big);
    } else {
        EditText(bytes, bytes.starts_with(Utf8Mark) ? Utf8Mark.size() : 0, values);
    }
    FileReplacement file(resolvedPath);
    // Commit is tried only after Write succeeded; either failure reports the reason the
    // replacement gives.
    if (!file.Write(bytes) || !file.Commit())
        throw SettingsFileError(resolvedPath, file.Reason());
}

} // namespace zemra
