#include "FastIni/TFastIni.h"

#include "fileio/FileNames.h"
#include "fileio/FileReplacement.h"
#include "fileio/ReadFile.h"
#include "text/Quoting.h"
#include "text/Strings.h"
#include "text/Unicode.h"

#include <filesystem>
#include <system_error>

namespace zemra {

namespace fs = std::filesystem;

namespace {

std::string DecodeText(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return std::string(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE"))
        return *Utf8FromUtf16Bytes(bytes.substr(2), false, BrokenUtf16::Replace);
    if (bytes.starts_with("\xFE\xFF"))
        return *Utf8FromUtf16Bytes(bytes.substr(2), true, BrokenUtf16::Replace);
    return std::string(bytes);
}

// CR, LF and CR LF each end a line, and the pair counts once. Empty lines are kept, but a break at
// the very end adds none: "a\r\n\nb\n" gives a, an empty line and b.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::string ReadWholeFile(const fs::path& fileName) {
    try {
        return ReadFile(fileName, TFastIni::MaxFileSize);
    } catch (const ReadFileError& e) {
        switch (e.Problem) {
        case ReadFileError::Fault::Open:
        case ReadFileError::Fault::NotRegular:
            throw EIniFileError(fileName, "cannot open file (" + e.Detail + ")");
        case ReadFileError::Fault::TooLarge:
            throw EIniFileError(fileName, "file is larger than the limit of " + e.Detail);
        case ReadFileError::Fault::Read:
            break;
        }
        throw EIniFileError(fileName, "cannot read file");
    }
}

bool BreaksLines(std::string_view text) {
    // The explicit length 3 is needed to include the NUL; built from the literal alone, the view
    // would end before it and only CR and LF would be found.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A line as it reads back: trimmed, and neither a comment nor a section header.
bool ReadsAsALine(std::string_view line) {
    const std::string_view trimmed = TrimControl(line);
    return trimmed.empty() || (trimmed.front() != ';' && !(trimmed.front() == '[' && trimmed.back() == ']'));
}

// Writes bytes to a new file beside fileName and renames it over fileName. On any failure the new
// file is removed, fileName is left as it was and EIniFileError is raised.
void ReplaceFile(const fs::path& fileName, std::string_view bytes) {
    FileReplacement file(fileName);
    if (!file.Write(bytes) || !file.Commit())
        throw EIniFileError(fileName, file.Reason());
}

} // namespace

TFastIni::TFastIni(std::filesystem::path fileName) : TCustomIniFile(std::move(fileName)) {
    LoadValues();
}

TFastIni::~TFastIni() = default;

void TFastIni::LoadValues() {
    std::error_code ec;
    if (FFileName.empty() || !fs::is_regular_file(FFileName, ec)) {
        Clear();
        return;
    }
    LoadText(ReadWholeFile(FFileName));
}

void TFastIni::LoadText(std::string_view bytes) {
    SetStrings(SplitLines(DecodeText(bytes)));
}

void TFastIni::Rename(std::filesystem::path fileName, bool reload) {
    FFileName = std::move(fileName);
    if (reload)
        LoadValues();
}

void TFastIni::Clear() {
    FSections.Clear();
}

THashedStringList& TFastIni::AddSection(std::string_view section) {
    if (BreaksLines(section))
        throw EIniFileError(FFileName, "cannot store the section \"" + EscapeControlCharacters(section) +
                                           "\": a section name holds no line break or NUL");
    return AppendSection(section);
}

THashedStringList& TFastIni::AppendSection(std::string_view section) {
    auto lines = std::make_unique<THashedStringList>();
    // The reference must be taken before the move gives the list away.
    THashedStringList& result = *lines;
    FSections.AddObject(std::string(section), std::move(lines));
    return result;
}

// Returns null for an unknown section. The list belongs to FSections, so the pointer must not be
// used after that section is deleted.
THashedStringList* TFastIni::FindSection(std::string_view section) const {
    const int index = FSections.IndexOf(section);
    return index < 0 ? nullptr : FSections.Objects(index);
}

void TFastIni::SetStrings(const std::vector<std::string>& list) {
    Clear();
    THashedStringList* current = nullptr;
    for (const auto& raw : list) {
        const std::string_view line = TrimControl(raw);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            current = &AppendSection(TrimControl(line.substr(1, line.size() - 2)));
            continue;
        }
        if (!current)
            continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            current->Add(std::string(line));
        } else {
            std::string stored(TrimControl(line.substr(0, eq)));
            stored += '=';
            stored += TrimControl(line.substr(eq + 1));
            current->Add(std::move(stored));
        }
    }
}

// Appends to list without clearing it. The blank line after each section is only for the reader of
// the file; SetStrings skips it.
void TFastIni::GetStrings(std::vector<std::string>& list) const {
    for (int i = 0; i < FSections.Count(); ++i) {
        list.push_back("[" + FSections.Strings(i) + "]");
        const THashedStringList& lines = *FSections.Objects(i);
        for (int k = 0; k < lines.Count(); ++k)
            list.push_back(lines.Strings(k));
        list.emplace_back();
    }
}

void TFastIni::UpdateFile() {
    std::vector<std::string> image;
    GetStrings(image);
    if (image.empty()) {
        std::error_code ignored;
        fs::remove(FFileName, ignored);
        return;
    }
    std::string bytes;
    for (const auto& line : image) {
        bytes += line;
        bytes += "\r\n";
    }
    ReplaceFile(FFileName, bytes);
}

bool TFastIni::SectionExists(std::string_view section) const {
    return FindSection(section) != nullptr;
}

std::string TFastIni::ReadString(std::string_view section, std::string_view ident,
                                 std::string_view defaultValue) const {
    if (const THashedStringList* lines = FindSection(section)) {
        const int index = lines->IndexOfName(ident);
        // The offset skips the key and its equals sign: for Width=10 the text from position 6 is
        // 10. A key with nothing after the sign gives an empty text, not the default.
        if (index >= 0)
            return lines->Strings(index).substr(ident.size() + 1);
    }
    return std::string(defaultValue);
}

void TFastIni::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
    if (ident.find('=') != std::string_view::npos || BreaksLines(ident) || BreaksLines(value))
        throw EIniFileError(FFileName, "cannot store key \"" + EscapeControlCharacters(ident) +
                                           "\" in section \"" + EscapeControlCharacters(section) +
                                           "\": a key holds no \"=\", and no text holds a line break or NUL");
    std::string line(ident);
    line += '=';
    line += value;
    WriteRawString(section, line);
}

void TFastIni::WriteRawString(std::string_view section, std::string_view value) {
    if (BreaksLines(section) || BreaksLines(value) || !ReadsAsALine(value))
        throw EIniFileError(FFileName, "cannot store the line \"" + EscapeControlCharacters(value) +
                                           "\" in section \"" + EscapeControlCharacters(section) +
                                           "\": it would not read back as one line of that section");
    THashedStringList* lines = FindSection(section);
    if (!lines)
        lines = &AddSection(section);
    lines->Add(std::string(value));
}

std::vector<std::string> TFastIni::ReadSection(std::string_view section) const {
    std::vector<std::string> names;
    if (const THashedStringList* lines = FindSection(section)) {
        for (int i = 0; i < lines->Count(); ++i)
            names.emplace_back(THashedStringList::NameOf(lines->Strings(i)));
    }
    return names;
}

std::vector<std::string> TFastIni::ReadSections() const {
    std::vector<std::string> names;
    for (int i = 0; i < FSections.Count(); ++i)
        names.push_back(FSections.Strings(i));
    return names;
}

std::vector<std::string> TFastIni::ReadSectionValues(std::string_view section) const {
    std::vector<std::string> values;
    if (const THashedStringList* lines = FindSection(section)) {
        for (int i = 0; i < lines->Count(); ++i)
            values.push_back(lines->Strings(i));
    }
    return values;
}

// Deletes the one section that IndexOf finds; others of the same name stay.
void TFastIni::EraseSection(std::string_view section) {
    const int index = FSections.IndexOf(section);
    if (index >= 0)
        FSections.Delete(index);
}

void TFastIni::DeleteKey(std::string_view section, std::string_view ident) {
    const int sectionIndex = FSections.IndexOf(section);
    if (sectionIndex < 0)
        return;
    THashedStringList& lines = *FSections.Objects(sectionIndex);
    const int index = lines.IndexOfName(ident);
    if (index < 0)
        return;
    lines.Delete(index);
    // A section that loses its last line goes too, and SectionExists then turns false. After that
    // Delete the reference lines is no longer valid.
    if (lines.Count() == 0)
        FSections.Delete(sectionIndex);
}

// True also for a key with an empty value, which ReadString with an empty default cannot tell from
// a missing one.
bool TFastIni::ValueExists(std::string_view section, std::string_view ident) const {
    const THashedStringList* lines = FindSection(section);
    return lines && lines->IndexOfName(ident) >= 0;
}

} // namespace zemra
