#pragma once

#include "FastIni/TCustomIniFile.h"
#include "FastIni/THashedStringList.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zemra {

// An INI file held in memory: the constructor reads the whole file, reads and writes work on the
// memory image, and only UpdateFile writes the file back, whole. Writing appends a line without
// searching, so a key written twice is stored twice; reading finds the last section and the last key
// of a name.
//
// File syntax on reading: a UTF-8, UTF-16 LE or UTF-16 BE byte-order mark selects that encoding
// (UTF-16 is converted to our 8-bit text, UTF-8), otherwise the bytes are 8-bit text; lines end at
// CR LF, LF or CR. See SetStrings for the lines.
class TFastIni : public TCustomIniFile {
public:
    // The largest file the constructor reads; a larger one raises EIniFileError. A settings or model
    // file holds about 1.3 kB.
    static constexpr std::uintmax_t MaxFileSize = 1024 * 1024;

    // Reads the file when it exists; a missing file or an empty name gives an empty store.
    // Throws EIniFileError when the file exists but cannot be read or is larger than MaxFileSize.
    explicit TFastIni(std::filesystem::path fileName);
    ~TFastIni() override;

    bool SectionExists(std::string_view section) const override;
    std::string ReadString(std::string_view section, std::string_view ident,
                           std::string_view defaultValue) const override;
    // Both writers raise EIniFileError, and store nothing, for text that would not read back as the
    // one line written: a CR, LF or NUL anywhere, an "=" in the key, or a line that would read as a
    // comment or a section header.
    void WriteString(std::string_view section, std::string_view ident, std::string_view value) override;
    void WriteRawString(std::string_view section, std::string_view value) override;
    std::vector<std::string> ReadSection(std::string_view section) const override;
    std::vector<std::string> ReadSections() const override;
    std::vector<std::string> ReadSectionValues(std::string_view section) const override;
    void EraseSection(std::string_view section) override;
    // Removes the last line of that name; a section left without lines goes too.
    void DeleteKey(std::string_view section, std::string_view ident) override;
    // Writes the file image (each line ended by CR LF, no byte-order mark) to a new file in the same
    // directory and renames it over FileName, so a failed write leaves the previous file as it was.
    // With no section at all the file is deleted instead (a failed deletion is ignored).
    void UpdateFile() override;
    bool ValueExists(std::string_view section, std::string_view ident) const override;

    void Clear();
    // Appends a new empty section, even when one of that name exists; a name with a CR, LF or NUL
    // raises EIniFileError.
    THashedStringList& AddSection(std::string_view section);
    // Appends the file image: per section its header line, its lines as stored, one empty line.
    void GetStrings(std::vector<std::string>& list) const;
    // Replaces the content by the lines: each trimmed of codes 32 and below; empty lines and lines
    // starting with ";" skipped; "[name]" starts a section; lines before the first section dropped;
    // name=value stored with both sides trimmed; a line without "=" kept as it is.
    void SetStrings(const std::vector<std::string>& list);
    void Rename(std::filesystem::path fileName, bool reload);
    void LoadValues();
    // Replaces the content by the lines of a file's bytes, read as LoadValues reads the file, for a
    // caller that has read the file itself.
    void LoadText(std::string_view bytes);

private:
    THashedStringList* FindSection(std::string_view section) const;
    THashedStringList& AppendSection(std::string_view section);

    THashedStringList FSections;
};

} // namespace zemra
