#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zemra {

// An error reading or writing an INI file; the message names the file and the reason.
class EIniFileError : public std::runtime_error {
public:
    EIniFileError(std::filesystem::path fileName, std::string reason);
    const std::filesystem::path& FileName() const { return FFileName; }
    const std::string& Reason() const { return FReason; }

private:
    std::filesystem::path FFileName;
    std::string FReason;
};

// Bytes with a current position, as the binary-stream operations read and write them.
struct TMemoryStream {
    std::vector<std::uint8_t> Bytes;
    std::size_t Position = 0;
};

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

// The value texts of the typed operations. They never depend on the process locale: the decimal
// separator is always ".", and the readers accept "," as well.
//
// Integers: leading spaces, an optional sign, then decimal digits within the signed 32-bit range, or
// hexadecimal digits after "$", "x", "X" or a leading "0x"/"0X" (up to FFFFFFFF, taken as the 32-bit
// pattern).
std::optional<std::int32_t> ParseIniInteger(std::string_view text);
// Floats: an optional sign, digits with at most one decimal separator, an optional exponent with "E"
// or "e". Infinities, NaNs, hexadecimal floats and magnitudes the double range cannot hold are not
// numbers.
std::optional<double> ParseIniFloat(std::string_view text);
// At most 15 significant digits, trailing zeros dropped; plain notation from 0.0001 to below 1E15,
// otherwise scientific with an upper-case "E" and an unsigned exponent unless negative (1.5E-12).
std::string FormatIniFloat(double value);

// The abstract INI file: a file name and the typed operations, all built on ReadString and
// WriteString. Section and key names are matched exactly.
class TCustomIniFile {
public:
    explicit TCustomIniFile(std::filesystem::path fileName) : FFileName(std::move(fileName)) {}
    virtual ~TCustomIniFile() = default;
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    const std::filesystem::path& FileName() const { return FFileName; }

    virtual bool SectionExists(std::string_view section) const = 0;
    virtual std::string ReadString(std::string_view section, std::string_view ident,
                                   std::string_view defaultValue) const = 0;
    virtual void WriteString(std::string_view section, std::string_view ident, std::string_view value) = 0;
    virtual void WriteRawString(std::string_view section, std::string_view value) = 0;

    virtual std::int32_t ReadInteger(std::string_view section, std::string_view ident,
                                     std::int32_t defaultValue) const;
    virtual void WriteInteger(std::string_view section, std::string_view ident, std::int32_t value);
    virtual bool ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const;
    virtual void WriteBool(std::string_view section, std::string_view ident, bool value);
    // Decodes the hexadecimal text (two digits per byte, up to the first pair that is not one) into
    // the stream at its position, which stays where it was; returns the bytes from there to the end.
    // An empty text leaves the stream alone and returns 0.
    virtual std::size_t ReadBinaryStream(std::string_view section, std::string_view name,
                                         TMemoryStream& stream) const;
    // Dates, times and both are written as YYYY-MM-DD, HH:MM:SS and YYYY-MM-DD HH:MM:SS.
    virtual TDateTime ReadDate(std::string_view section, std::string_view name, TDateTime defaultValue) const;
    virtual TDateTime ReadDateTime(std::string_view section, std::string_view name,
                                   TDateTime defaultValue) const;
    virtual double ReadFloat(std::string_view section, std::string_view name, double defaultValue) const;
    virtual TDateTime ReadTime(std::string_view section, std::string_view name, TDateTime defaultValue) const;
    // Writes the bytes from the stream's position to its end as upper-case hexadecimal.
    virtual void WriteBinaryStream(std::string_view section, std::string_view name,
                                   const TMemoryStream& stream);
    virtual void WriteDate(std::string_view section, std::string_view name, TDateTime value);
    virtual void WriteDateTime(std::string_view section, std::string_view name, TDateTime value);
    virtual void WriteFloat(std::string_view section, std::string_view name, double value);
    virtual void WriteTime(std::string_view section, std::string_view name, TDateTime value);

    // The names of the section's lines in order; a line without "=" gives an empty name.
    virtual std::vector<std::string> ReadSection(std::string_view section) const = 0;
    // The section names in order, repeated names included.
    virtual std::vector<std::string> ReadSections() const = 0;
    // The section's lines as stored.
    virtual std::vector<std::string> ReadSectionValues(std::string_view section) const = 0;
    virtual void EraseSection(std::string_view section) = 0;
    virtual void DeleteKey(std::string_view section, std::string_view ident) = 0;
    // Throws EIniFileError when the file cannot be written.
    virtual void UpdateFile() = 0;
    virtual bool ValueExists(std::string_view section, std::string_view ident) const = 0;

protected:
    std::filesystem::path FFileName;
};

} // namespace zemra
