#include "touchstone/Touchstone.h"

#include "fileio/FileReplacement.h"
#include "model/ElementModels.h"
#include "model/ValueRanges.h"
#include "text/Numbers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>

namespace zemra {

namespace {

// ---- Powers of ten ---------------------------------------------------------------------------------
//
// 10^k for MinPower <= k <= MaxPower as a 64-bit mantissa in [2^63, 2^64), truncated, and a binary
// exponent: 10^k = (mantissa + delta) * 2^exponent with 0 <= delta < 1; delta is 0 exactly for
// 0 <= k <= 27, where 5^k fits in 64 bits. The range covers the powers of ten within the normal
// doubles and every scaling that brings a normal double to nine integer digits.

struct PowerOfTen {
    std::uint64_t mantissa;
    int exponent;
};

constexpr int MinPower = -307;
constexpr int MaxPower = 316;

// A literal table: computing it at compile time takes more steps than some compilers allow.
constexpr PowerOfTen PowersOfTen[] = {
#include "touchstone/PowersOfTenTable.inc"
};
static_assert(std::size(PowersOfTen) == MaxPower - MinPower + 1);
static_assert(PowersOfTen[-MinPower].mantissa == std::uint64_t{1} << 63 &&
              PowersOfTen[-MinPower].exponent == -63);
static_assert(PowersOfTen[1 - MinPower].mantissa == 0xA000000000000000 &&
              PowersOfTen[1 - MinPower].exponent == -60);

// ---- Binary exponents ------------------------------------------------------------------------------
//
// Per binary exponent of a normal double (its biased exponent field) the two decimal exponents its
// values can have, the fraction field from which on the higher one holds, and for each a power of ten
// that scales the value to nine integer digits with exactly 32 fraction bits:
// value * 10^(8 - decimal) = (mantissa64 * scale + e) * 2^-96 with 0 <= e < 2^64, where mantissa64 is
// the value's 53-bit significand shifted to the top of 64 bits.

struct Binade {
    std::uint64_t threshold; // fraction field from which the value reaches 10^(decimal + 1)
    std::uint64_t scale[2];  // for decimal and decimal + 1
    int decimal;
};

constexpr int FractionBits = 32;

// floor(log10(2^(biased - 1023)))
constexpr int DecimalBelow(int biased) {
    return ((biased - 1023) * 78913) >> 18;
}

// The bits below 2^-FractionBits that a power of ten's truncated mantissa gives up for this scale.
constexpr int ScaleShift(int biased, const PowerOfTen& p) {
    return -(biased - 1086 + p.exponent + 64) - FractionBits;
}

constexpr std::array<Binade, 2047> MakeBinades() {
    constexpr std::uint64_t Never = std::uint64_t{1} << 52; // above every fraction field
    std::array<Binade, 2047> binades{};
    for (int biased = 1; biased <= 2046; ++biased) {
        Binade& b = binades[biased];
        b.decimal = DecimalBelow(biased);
        b.threshold = Never;
        const PowerOfTen& next = PowersOfTen[b.decimal + 1 - MinPower];
        if (next.exponent + 63 == biased - 1023) {
            // The smallest double not below 10^(decimal + 1).
            const bool exact = b.decimal + 1 >= 0 && b.decimal + 1 <= 27 && (next.mantissa & 0x7ff) == 0;
            const std::uint64_t significand = (next.mantissa >> 11) + (exact ? 0 : 1);
            if (significand < (std::uint64_t{1} << 53))
                b.threshold = significand - (std::uint64_t{1} << 52);
        }
        for (int up = 0; up < 2; ++up) {
            const PowerOfTen& p = PowersOfTen[8 - b.decimal - up - MinPower];
            const int shift = ScaleShift(biased, p);
            b.scale[up] = shift >= 0 && shift < 64 ? p.mantissa >> shift : 0;
        }
    }
    return binades;
}

constexpr auto Binades = MakeBinades();

// The scaled values have at most 30 integer bits and the mantissas 64 bits, so every scale drops only a
// few low bits of its power of ten, never a high one.
constexpr bool EveryScaleFits() {
    for (int biased = 1; biased <= 2046; ++biased) {
        const Binade& b = Binades[biased];
        for (int up = 0; up < (b.threshold < (std::uint64_t{1} << 52) ? 2 : 1); ++up) {
            const int shift = ScaleShift(biased, PowersOfTen[8 - b.decimal - up - MinPower]);
            if (shift < 0 || shift > 8)
                return false;
        }
    }
    return true;
}
static_assert(EveryScaleFits());
static_assert(Binades[1023].threshold == std::uint64_t{1} << 52); // [1, 2) holds no power of ten
static_assert(Binades[1026].threshold == std::uint64_t{1} << 50); // 10 = 1.25 * 2^3

// ---- Number text -----------------------------------------------------------------------------------

inline std::uint64_t HighProduct(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(a) * b) >> 64);
#else
    const std::uint64_t aLo = a & 0xffffffff, aHi = a >> 32, bLo = b & 0xffffffff, bHi = b >> 32;
    const std::uint64_t mid = ((aLo * bLo) >> 32) + (aLo * bHi & 0xffffffff) + (aHi * bLo & 0xffffffff);
    return aHi * bHi + (aLo * bHi >> 32) + (aHi * bLo >> 32) + (mid >> 32);
#endif
}

constexpr std::uint64_t NineDigitLow = 100'000'000;
constexpr std::uint64_t NineDigitHigh = 1'000'000'000;
constexpr std::uint64_t InfinityBits = 0x7ff0000000000000;

// A positive normal double rounded to nine significant digits: value ~ digits * 10^(exponent - 8)
// with 10^8 <= digits < 10^9. Returns false when the scaled value lies too near a rounding boundary
// to be decided from 64 bits; the caller then formats exactly.
inline bool NineDigits(std::uint64_t magnitude, std::uint32_t& digits, int& exponent) {
    const Binade& b = Binades[magnitude >> 52];
    const std::uint64_t fraction = magnitude & ((std::uint64_t{1} << 52) - 1);
    const int up = fraction >= b.threshold ? 1 : 0;
    // The scaled value lies in [10^8, 10^9) and is (hi + e) * 2^-32 with 0 <= e < 2.
    const std::uint64_t hi = HighProduct((magnitude << 11) | (std::uint64_t{1} << 63), b.scale[up]);
    const std::uint64_t whole = hi >> FractionBits;
    const std::uint32_t rest = static_cast<std::uint32_t>(hi);
    constexpr std::uint32_t Half = std::uint32_t{1} << (FractionBits - 1);
    // Below 10^8 only for an exact power of ten scaled by a power of ten that is not exact.
    if (whole - NineDigitLow >= NineDigitHigh - NineDigitLow || rest - (Half - 1) <= 1)
        return false; // out of the expected range, or a tie or too near one to tell
    // With the tie excluded, the top bit of the fraction says whether to round up.
    std::uint64_t rounded = whole + (rest >> (FractionBits - 1));
    // rounded <= 10^9 < 2^32: bit 32 of the sum says whether it reached 10^9.
    const std::uint64_t carry = (rounded + ((std::uint64_t{1} << 32) - NineDigitHigh)) >> 32;
    rounded -= carry * (NineDigitHigh - NineDigitLow);
    digits = static_cast<std::uint32_t>(rounded);
    exponent = b.decimal + up + static_cast<int>(carry);
    return true;
}

// The four-digit texts "0000" to "9999", one after the other.
constexpr std::array<char, 40'000> MakeFourDigitTexts() {
    std::array<char, 40'000> texts{};
    for (int i = 0; i < 10'000; ++i) {
        texts[4 * i] = static_cast<char>('0' + i / 1000);
        texts[4 * i + 1] = static_cast<char>('0' + i / 100 % 10);
        texts[4 * i + 2] = static_cast<char>('0' + i / 10 % 10);
        texts[4 * i + 3] = static_cast<char>('0' + i % 10);
    }
    return texts;
}
constexpr auto FourDigitTexts = MakeFourDigitTexts();

// "E+09", "E-308" and the like for every decimal exponent a normal double can have.
constexpr int MinExponent = -308;
constexpr int MaxExponent = 308;
struct ExponentText {
    char text[8];
    std::size_t length;
};

constexpr std::array<ExponentText, MaxExponent - MinExponent + 1> MakeExponentTexts() {
    std::array<ExponentText, MaxExponent - MinExponent + 1> table{};
    for (int e = MinExponent; e <= MaxExponent; ++e) {
        ExponentText& t = table[e - MinExponent];
        const int a = e < 0 ? -e : e;
        t.text[0] = 'E';
        t.text[1] = e < 0 ? '-' : '+';
        t.length = 2;
        if (a >= 100)
            t.text[t.length++] = static_cast<char>('0' + a / 100);
        t.text[t.length++] = static_cast<char>('0' + a / 10 % 10);
        t.text[t.length++] = static_cast<char>('0' + a % 10);
    }
    return table;
}
constexpr auto ExponentTexts = MakeExponentTexts();

inline char* WriteScientific(char* out, std::uint32_t digits, int exponent) {
    const std::uint32_t lead = digits / 100'000'000;
    out[0] = static_cast<char>('0' + lead);
    out[1] = '.';
    const std::uint32_t rest = digits - lead * 100'000'000;
    const std::uint32_t upper = rest / 10'000;
    std::memcpy(out + 2, &FourDigitTexts[4 * upper], 4);
    std::memcpy(out + 6, &FourDigitTexts[4 * (rest - upper * 10'000)], 4);
    const ExponentText& e = ExponentTexts[exponent - MinExponent];
    std::memcpy(out + 10, e.text, sizeof e.text);
    return out + 10 + e.length;
}

// The exact conversion, with the upper-case letters of "%E".
char* FormatExactly(char* out, double value) {
    const auto result = std::to_chars(out, out + 32, value, std::chars_format::scientific, 8);
    for (char* p = out; p != result.ptr; ++p) {
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
    }
    return result.ptr;
}

inline char* FormatNumber(char* out, double value) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
    std::uint32_t digits = 0;
    int exponent = 0;
    // Zero, subnormal and non-finite values take the slow path.
    if (magnitude - (std::uint64_t{1} << 52) < InfinityBits - (std::uint64_t{1} << 52) &&
        NineDigits(magnitude, digits, exponent)) {
        *out = '-';
        out += bits >> 63;
        return WriteScientific(out, digits, exponent);
    }
    if (magnitude == 0) {
        std::memcpy(out, "0.00000000E+00", 14);
        return out + 14;
    }
    return FormatExactly(out, value);
}

// ---- File ------------------------------------------------------------------------------------------

// "-1.23456789E+308"; the exponent text is copied as 8 bytes, so room is kept for its tail.
constexpr std::size_t LongestNumber = 16;
constexpr std::size_t CopySlack = 8;
constexpr std::size_t LongestDataLine = LongestNumber + 8 * (2 + LongestNumber) + 2;
constexpr int TitleWidth = 31;

std::string HeaderText(std::string_view dateText) {
    std::string header = "! Date: ";
    header += dateText;
    header += "\r\n! Frequency     ";
    for (int column = 0; column < 4; ++column) {
        std::string title = SParameterName(column) + ": RI";
        title.resize(TitleWidth, ' ');
        header += '\t';
        header += title;
    }
    header += "\r\n# Hz S RI R 50\r\n";
    return header;
}

inline char* WriteField(char* out, double value) {
    out[0] = '\t';
    out[1] = ' ';
    out += value < 0.0 ? 1 : 2;
    return FormatNumber(out, value);
}

// The text is formatted a piece at a time into a buffer that stays in the processor's cache and
// is written a piece at a time: faster than one buffer for the whole file, and the memory stays small.
constexpr std::size_t PieceSize = 1 << 18;

bool WriteAll(FileReplacement& file, const char* first, const char* last) {
    return file.Write(std::string_view(first, static_cast<std::size_t>(last - first)));
}

// Formats data lines into a cache-sized buffer and writes it out a piece at a time.
class LineWriter {
public:
    LineWriter(FileReplacement& file, char* buffer) : file_(file), buffer_(buffer), out_(buffer) {
        // The pieces are large: stdio's own buffer would only copy them once more.
        std::setvbuf(file.File(), nullptr, _IONBF, 0);
    }

    // Lines [0, n) of the given columns.
    bool Lines(const double* f, const TComplex* s11, const TComplex* s21, const TComplex* s12,
               const TComplex* s22, std::size_t n) {
        // Local copies: the characters written cannot change them, so they stay in registers.
        char* out = out_;
        char* const full = buffer_ + PieceSize - LongestDataLine - CopySlack;
        for (std::size_t i = 0; i < n; ++i) {
            if (out > full) {
                if (!WriteAll(file_, buffer_, out))
                    return false;
                file_.StartWriteback();
                out = buffer_;
            }
            out = FormatNumber(out, f[i]);
            for (const TComplex* column : {s11, s21, s12, s22}) {
                out = WriteField(out, column[i].real());
                out = WriteField(out, column[i].imag());
            }
            out[0] = '\r';
            out[1] = '\n';
            out += 2;
        }
        out_ = out;
        return true;
    }

    bool Finish() { return WriteAll(file_, buffer_, out_); }

private:
    FileReplacement& file_;
    char* const buffer_;
    char* out_;
};

// The shared frame of the writers: the header, then `body` gets a LineWriter; the file is finished
// but not put in place.
template <class Body>
bool WriteContent(FileReplacement& file, std::string_view dateText, std::string& reason, Body body) {
    std::unique_ptr<char[]> buffer;
    std::string header;
    try {
        header = HeaderText(dateText);
        buffer = std::make_unique_for_overwrite<char[]>(PieceSize);
    } catch (const std::exception& e) {
        reason = e.what();
        return false;
    }
    bool written = file.File() != nullptr;
    if (written) {
        LineWriter lines(file, buffer.get());
        written = file.Write(header) && body(lines) && lines.Finish() && file.Finish();
    }
    if (!written && reason.empty())
        reason = file.Reason().empty() ? "cannot write file" : file.Reason();
    return written;
}

// Replaces `fileName` with what `content` writes into the replacement and finishes.
template <class Content> bool WriteFile(const std::string& fileName, std::string& reason, Content content) {
    std::optional<FileReplacement> file;
    try {
        file.emplace(fileName);
    } catch (const std::exception& e) {
        reason = e.what(); // no memory, or no random source for the temporary name
        return false;
    }
    if (!content(*file))
        return false;
    if (file->Commit())
        return true;
    reason = file->Reason();
    return false;
}

// The first of points [0, n) with a part that is not a finite number; n when there is none.
std::size_t FirstNonFinite(const PortSParameters& s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        for (const std::vector<TComplex>* column : {&s.S11, &s.S21, &s.S12, &s.S22}) {
            if (!std::isfinite((*column)[i].real()) || !std::isfinite((*column)[i].imag()))
                return i;
        }
    }
    return n;
}

// Computes and writes the port's lines a block of points at a time; stops early, failing, once `stop`
// is set.
bool WritePortLines(LineWriter& lines, std::int32_t topology, const std::array<double, SlotCount>& values,
                    const ElementModels* elements, const std::vector<double>& frequencies,
                    std::vector<double>& block, PortSParameters& s, const std::atomic<bool>* stop,
                    std::string& reason) {
    for (std::size_t first = 0; first < frequencies.size(); first += StreamBlockPoints) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed))
            return false;
        const std::size_t n = std::min(StreamBlockPoints, frequencies.size() - first);
        block.assign(frequencies.begin() + static_cast<std::ptrdiff_t>(first),
                     frequencies.begin() + static_cast<std::ptrdiff_t>(first + n));
        // Each point is computed on its own, so a block gives the same numbers as the whole sweep.
        ComputePortSParameters(topology, values, elements, block, s);
        // The value ranges keep every result finite; should one still not be, the file is given up
        // rather than handed to the analyzer with NaN in it.
        if (const std::size_t bad = FirstNonFinite(s, n); bad < n) {
            reason = "the circuit gives S-parameters that are not finite numbers at " +
                     NumberText(block[bad]) + " Hz";
            return false;
        }
        if (!lines.Lines(block.data(), s.S11.data(), s.S21.data(), s.S12.data(), s.S22.data(), n))
            return false;
    }
    return true;
}

} // namespace

std::string PortCircuitProblem(std::int32_t topology, const std::array<double, SlotCount>& values,
                               const ElementModels* elements, const std::vector<double>& frequencies) {
    std::string problem = PortComputationProblem(topology, values, frequencies);
    if (problem.empty() && elements != nullptr)
        problem = elements->ComputationProblem(topology, values, frequencies);
    return problem;
}

std::string SParameterName(int column) {
    switch (column) {
    case 0:
        return "S11";
    case 1:
        return "S21";
    case 2:
        return "S12";
    case 3:
        return "S22";
    default:
        return {};
    }
}

char* FormatTouchstoneNumber(char* out, double value) {
    return FormatNumber(out, value);
}

std::string DateText(std::time_t when) {
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &when) != 0)
        return {};
#else
    if (localtime_r(&when, &local) == nullptr)
        return {};
#endif
    const bool midnight = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
    char text[256];
    const std::size_t length = std::strftime(text, sizeof text, midnight ? "%x" : "%x %X", &local);
    return std::string(text, length);
}

std::string CurrentDateText() {
    return DateText(std::time(nullptr));
}

bool WriteTouchstoneFile(const std::string& fileName, const std::vector<double>& frequencies,
                         const PortSParameters& s, std::string_view dateText) {
    std::string reason;
    return WriteTouchstoneFile(fileName, frequencies, s, dateText, reason);
}

bool WriteTouchstoneFile(const std::string& fileName, const std::vector<double>& frequencies,
                         const PortSParameters& s, std::string_view dateText, std::string& reason) {
    reason.clear();
    const std::size_t n = frequencies.size();
    // Short arrays are a caller's error; writing past them would read out of bounds.
    if (s.S11.size() < n || s.S21.size() < n || s.S12.size() < n || s.S22.size() < n) {
        reason = "fewer S-parameters than frequencies";
        return false;
    }
    if (const std::size_t bad = FirstNonFinite(s, n); bad < n) {
        reason = "S-parameters that are not finite numbers at frequency " + std::to_string(bad + 1);
        return false;
    }
    return WriteFile(fileName, reason, [&](FileReplacement& file) {
        return WriteContent(file, dateText, reason, [&](LineWriter& lines) {
            return lines.Lines(frequencies.data(), s.S11.data(), s.S21.data(), s.S12.data(), s.S22.data(), n);
        });
    });
}

bool WritePortTouchstoneFile(const std::string& fileName, std::int32_t topology,
                             const std::array<double, SlotCount>& values,
                             const std::vector<double>& frequencies, std::string_view dateText,
                             std::string& reason, const ElementModels* elements) {
    reason = PortCircuitProblem(topology, values, elements, frequencies);
    if (!reason.empty())
        return false;
    return WriteFile(fileName, reason, [&](FileReplacement& file) {
        return WritePortTouchstoneContent(file, topology, values, frequencies, dateText, reason, nullptr, elements);
    });
}

bool WritePortTouchstoneContent(FileReplacement& file, std::int32_t topology,
                                const std::array<double, SlotCount>& values,
                                const std::vector<double>& frequencies, std::string_view dateText,
                                std::string& reason, const std::atomic<bool>* stop,
                                const ElementModels* elements) {
    reason = PortCircuitProblem(topology, values, elements, frequencies);
    if (!reason.empty())
        return false;
    std::vector<double> block;
    PortSParameters s;
    // All memory is taken up front, so the blocks allocate nothing.
    try {
        const std::size_t capacity = std::min(frequencies.size(), StreamBlockPoints);
        block.reserve(capacity);
        for (std::vector<TComplex>* column : {&s.S11, &s.S21, &s.S12, &s.S22})
            column->reserve(capacity);
    } catch (const std::exception& e) {
        reason = e.what();
        return false;
    }
    return WriteContent(file, dateText, reason, [&](LineWriter& lines) {
        return WritePortLines(lines, topology, values, elements, frequencies, block, s, stop, reason);
    });
}

} // namespace zemra
