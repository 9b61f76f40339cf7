/*
 * Turns the text of a Touchstone file (version 1 or 2.0) into a DutData whose S-parameters are all
 * referred to 50 ohm, and answers queries on it. ReadTouchstoneFile takes the port count from the
 * extension, reads the file and hands the text to ParseTouchstone, which runs a single-use Parser.
 * The Parser feeds trimmed lines to a section-driven state machine, gathers numbers into one
 * record per frequency, and converts, renormalises, checks and stores each record once it is full.
 * Faults leave as TouchstoneReadError with a line number, or 0 where no line applies. The Dut
 * functions at the end rely on the strictly rising frequencies the Parser enforces.
 */
#include "touchstone/TouchstoneReader.h"

#include "fileio/FileNames.h"
#include "fileio/ReadFile.h"
#include "text/Numbers.h"
#include "text/Quoting.h"
#include "text/Strings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace zemra {

namespace {

// The resistance all stored S-parameters are referred to, and also the one assumed where the file
// names none.
constexpr double ReferenceResistance = 50.0;
constexpr std::size_t NoiseLineSize = 5;
constexpr double DegreesToRadians = 3.14159265358979323846 / 180.0;

enum class Format { RealImaginary, MagnitudeAngle, DecibelAngle };

// The initial values stand for whatever the option line leaves out, and for the whole line where a
// file has none: a frequency written as 5 then means 5e9 Hz, its pairs magnitude and angle, at 50
// ohm.
struct Options {
    double FrequencyScale = 1e9;
    Format Pairs = Format::MagnitudeAngle;
    double Resistance = ReferenceResistance;
};

// A token is shown in a message with at most this many bytes.
constexpr std::size_t ShownLength = 40;

// Takes the text after the #. Tokens may come in any order and a later one overrides an earlier
// one of the same kind, so "MHz S DB R 75" gives a scale of 1e6, decibel pairs and 75 ohm. An
// empty text gives the defaults.
Options ParseOptionLine(std::string_view text, int line) {
    Options options;
    const std::vector<std::string_view> tokens = Fields(text);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string token = AsciiLower(tokens[i]);
        if (const std::optional<double> scale = FrequencyUnitScale(token))
            options.FrequencyScale = *scale;
        else if (token == "s")
            continue;
        else if (token == "y" || token == "z" || token == "h" || token == "g")
            throw TouchstoneReadError(line, std::string(1, static_cast<char>(token[0] - 'a' + 'A')) +
                                                " parameters are not supported, only S parameters");
        else if (token == "ri")
            options.Pairs = Format::RealImaginary;
        else if (token == "ma")
            options.Pairs = Format::MagnitudeAngle;
        else if (token == "db")
            options.Pairs = Format::DecibelAngle;
        else if (token == "r") {
            // R as the last token has no value to read; it takes the same error path as a value
            // that is not a number.
            const std::optional<double> r =
                i + 1 < tokens.size() ? ParseNumber(tokens[i + 1], LeadingPlus::Allowed) : std::nullopt;
            // Written as a negated comparison so that NaN is refused along with zero and negative
            // values.
            if (!r || !(*r > 0))
                throw TouchstoneReadError(line, "R must be followed by a reference resistance above 0 ohm");
            options.Resistance = *r;
            // Steps over the resistance, which the loop would otherwise reject as an unknown
            // option.
            ++i;
        } else
            throw TouchstoneReadError(line, "unknown option " + Quoted(tokens[i], ShownLength));
    }
    return options;
}

// Angles are in degrees. In decibel form -20 and 90 give a magnitude of 10^(-20/20) = 0.1 and so
// the value 0 + 0.1i, up to rounding. Nothing is range-checked here: an overflow to infinity is
// left to the final check in FinishRecord.
TComplex PairValue(Format format, double first, double second) {
    switch (format) {
    case Format::RealImaginary:
        return {first, second};
    case Format::MagnitudeAngle:
        return {first * std::cos(second * DegreesToRadians), first * std::sin(second * DegreesToRadians)};
    case Format::DecibelAngle:
        break;
    }
    const double magnitude = std::pow(10.0, first / 20.0);
    return {magnitude * std::cos(second * DegreesToRadians), magnitude * std::sin(second * DegreesToRadians)};
}

bool IsFinite(TComplex z) {
    return std::isfinite(z.real()) && std::isfinite(z.imag());
}

// A pivot or determinant the renormalisation cannot divide by: a test of the matrix, not the
// circuit computation's zero test.
bool TooSmallToInvert(TComplex z) {
    // A NaN compares false and passes; the finite check that ends FinishRecord is what deals with
    // values that are not numbers.
    return std::abs(z) <= 1e-15;
}

// Moves one frequency's S-parameters (S11, S21, S12, S22; a one-port uses S11) from a real reference
// resistance, the same at both ports, to 50 ohm: S' = (S - rI)(I - rS)^-1 with r = (50 - R) / (50 + R).
void Renormalise(std::array<TComplex, 4>& s, int ports, double resistance, int line) {
    // For 75 ohm r is (50 - 75) / (50 + 75) = -0.2. A matched 75 ohm load, S11 = 0, then becomes
    // (0 + 0.2) / 1 = 0.2, the reflection of 75 ohm seen from 50 ohm. A short, S11 = -1, stays at
    // -0.8 / 0.8 = -1.
    const double r = (ReferenceResistance - resistance) / (ReferenceResistance + resistance);
    // The names are references into the caller's array, so assigning to them changes it. S21 comes
    // before S12 here, unlike in a PortMatrix.
    auto& [s11, s21, s12, s22] = s;
    if (ports == 1) {
        const TComplex denominator = 1.0 - r * s11;
        if (TooSmallToInvert(denominator))
            throw TouchstoneReadError(line, "these S-parameters have no equivalent at 50 ohm");
        s11 = (s11 - r) / denominator;
        return;
    }
    // The determinant of I - rS; dividing by it is what inverts the two-by-two matrix in closed
    // form.
    const TComplex det = (1.0 - r * s11) * (1.0 - r * s22) - r * r * s12 * s21;
    if (TooSmallToInvert(det))
        throw TouchstoneReadError(line, "these S-parameters have no equivalent at 50 ohm");
    // Both diagonal results are worked out before anything is overwritten: each needs the old S11,
    // S22, S12 and S21. The off-diagonal entries need only their own old value and the
    // determinant, so they can be updated in place.
    const TComplex n11 = ((s11 - r) * (1.0 - r * s22) + r * s12 * s21) / det;
    const TComplex n22 = ((s22 - r) * (1.0 - r * s11) + r * s12 * s21) / det;
    s21 = s21 * (1 - r * r) / det;
    s12 = s12 * (1 - r * r) / det;
    s11 = n11;
    s22 = n22;
}

// Which entries of the matrix the file lists. For Lower and Upper the diagonal is included and
// FinishRecord fills the other triangle by symmetry.
enum class MatrixFormat { Full, Lower, Upper };

// The matrix entry (row, column) of each pair of a frequency's data, in the order of the file: row by
// row, of the whole matrix or of one triangle; a two-port's columns first (S11 S21 S12 S22) where
// its data order says so.
std::vector<std::pair<int, int>> PairOrder(int ports, MatrixFormat format, bool columnsFirst) {
    // Rows and columns count from 0 here. A three-port's lower triangle gives (0,0) (1,0) (1,1)
    // (2,0) (2,1) (2,2), six pairs.
    std::vector<std::pair<int, int>> order;
    for (int row = 0; row < ports; ++row)
        for (int column = 0; column < ports; ++column)
            if (format == MatrixFormat::Full ||
                (format == MatrixFormat::Lower ? column <= row : column >= row))
                order.emplace_back(row, column);
    // Row by row a full two-port is S11 S12 S21 S22; exchanging the middle two gives S11 S21 S12
    // S22. Other port counts ignore the flag.
    if (columnsFirst && ports == 2 && format == MatrixFormat::Full)
        std::swap(order[1], order[2]);
    return order;
}

using PortMatrix = std::array<TComplex, LargestDutPorts * LargestDutPorts>; // row by row

// Moves an n-port from real reference resistances z_i to 50 ohm at every port. The waves at a port
// of reference z are a = (V + zI) / (2 sqrt z), b = (V - zI) / (2 sqrt z); for real references these
// power waves and pseudo-waves are the same. At 50 ohm they become a' = k (a - g b), b' = k (b - g a)
// with g = (50 - z) / (50 + z) and k = (50 + z) / (2 sqrt(50 z)), so with G = diag(g), K = diag(k):
//     S' = K (S - G) (I - G S)^-1 K^-1.
void RenormalisePorts(PortMatrix& s, int n, const std::array<double, LargestDutPorts>& z, int line) {
    std::array<double, LargestDutPorts> g{}, k{};
    // A port at 75 ohm gets g = -0.2 and k = 125 / (2 sqrt 3750), about 1.02; a port already at 50
    // ohm gets g = 0 and k = 1. The square root and the divisions need z above 0, which the
    // parsing of R and [Reference] ensures.
    for (int i = 0; i < n; ++i) {
        g[i] = (ReferenceResistance - z[i]) / (ReferenceResistance + z[i]);
        k[i] = (ReferenceResistance + z[i]) / (2 * std::sqrt(ReferenceResistance * z[i]));
    }
    // Rows are n entries apart, not LargestDutPorts, so the matrix fills the first n * n entries
    // without gaps. FinishRecord uses the same spacing when it fills, checks and stores the
    // matrix.
    const auto at = [n](PortMatrix& m, int row, int column) -> TComplex& { return m[row * n + column]; };
    // (I - G S)^-1 by Gauss-Jordan elimination with partial pivoting.
    PortMatrix a{}, inverse{};
    // Every row operation below is applied to both matrices, so while a is reduced to the
    // identity, inverse grows from the identity into the inverse of I - G S.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            at(a, i, j) = (i == j ? 1.0 : 0.0) - g[i] * at(s, i, j);
            at(inverse, i, j) = i == j ? 1.0 : 0.0;
        }
    for (int column = 0; column < n; ++column) {
        // The largest entry left in the column becomes the pivot, which limits rounding errors and
        // avoids a zero on the diagonal while another row could still serve.
        int pivot = column;
        for (int row = column + 1; row < n; ++row)
            if (std::abs(at(a, row, column)) > std::abs(at(a, pivot, column)))
                pivot = row;
        // The pivot is the largest candidate, so if it is too small no remaining row can be used
        // and the matrix counts as singular.
        if (TooSmallToInvert(at(a, pivot, column)))
            throw TouchstoneReadError(line, "these S-parameters have no equivalent at 50 ohm");
        for (int j = 0; j < n; ++j) {
            std::swap(at(a, pivot, j), at(a, column, j));
            std::swap(at(inverse, pivot, j), at(inverse, column, j));
        }
        // Kept in a variable because the loop below overwrites the diagonal entry it comes from.
        const TComplex scale = 1.0 / at(a, column, column);
        for (int j = 0; j < n; ++j) {
            at(a, column, j) *= scale;
            at(inverse, column, j) *= scale;
        }
        // Clears the column above the diagonal as well as below it, so no back substitution is
        // needed afterwards.
        for (int row = 0; row < n; ++row) {
            // A copy, not a reference: the inner loop changes this very entry when j reaches the
            // column, and the remaining entries of the row still need the old factor.
            const TComplex factor = at(a, row, column);
            if (row == column || factor == 0.0)
                continue;
            for (int j = 0; j < n; ++j) {
                at(a, row, j) -= factor * at(a, column, j);
                at(inverse, row, j) -= factor * at(inverse, column, j);
            }
        }
    }
    // Built apart from s because each entry of the product reads a whole row of the old s.
    PortMatrix result{};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            TComplex sum = 0;
            for (int m = 0; m < n; ++m)
                sum += ((i == m ? -g[i] : 0.0) + at(s, i, m)) * at(inverse, m, j);
            // K is diagonal, so multiplying by K on the left and its inverse on the right only
            // scales entry (i, j) by k[i] / k[j]. The factor is 1 on the diagonal and between
            // ports of equal resistance.
            at(result, i, j) = k[i] * sum / k[j];
        }
    s = result;
}

// A keyword's name as written between its brackets, in lower case with single blanks.
std::string KeywordName(std::string_view inside) {
    // Makes spacing and case irrelevant when keywords are compared: "Number  of Ports" becomes
    // "number of ports".
    std::string name;
    for (const std::string_view word : Fields(inside)) {
        if (!name.empty())
            name += ' ';
        name += AsciiLower(word);
    }
    return name;
}

// The name of the keyword a line begins with; empty without its closing bracket.
std::string NameOf(std::string_view line) {
    const std::size_t close = line.find(']');
    // Expects a line that begins with [, which the substring steps over without looking: "[End]"
    // has its bracket at 4 and gives the three characters from 1, "end".
    return close == std::string_view::npos ? std::string() : KeywordName(line.substr(1, close - 1));
}

// A count given to a keyword: a whole number above 0; nullopt otherwise.
std::optional<int> ParseCount(const std::vector<std::string_view>& tokens) {
    const std::optional<int> value = tokens.size() == 1 ? ParseInteger<int>(tokens[0]) : std::nullopt;
    // An absent value, several values, text that is not an integer, zero and negative numbers all
    // end as nullopt, so the caller needs one message for them.
    return value && *value >= 1 ? value : std::nullopt;
}

// The ports a file name's extension (in lower case) gives: 0 for a .ts file, whose data gives them.
std::optional<int> PortsOfExtension(const std::string& extension) {
    // Zero is a valid answer, "ask the file", and must be kept apart from nullopt, which means the
    // extension is not one that is read.
    if (extension == ".ts")
        return 0;
    for (int ports = 1; ports <= LargestDutPorts; ++ports)
        if (extension == ".s" + std::to_string(ports) + "p")
            return ports;
    return std::nullopt;
}

std::string PortsText(int ports) {
    return std::to_string(ports) + "-port";
}

// The keywords of a version 2.0 file's header, each given at most once, before [Network Data].
constexpr std::array<std::string_view, 6> HeaderKeywords = {
    "number of ports", "two-port data order", "number of frequencies", "number of noise frequencies",
    "reference",       "matrix format"};

// Reads one text and is then spent, since Parse moves the result out. The stored string views
// point into that text, so it must stay alive until Parse returns or throws.
class Parser {
public:
    // `ports` from the file name's extension, or 0 for a file whose [Number of Ports] gives them.
    explicit Parser(int ports) : fileNamePorts_(ports) {}

    DutData Parse(std::string_view text);

private:
    // Start turns into Version1 or Header on the first line with content. Version1 lasts to the
    // end of the text; Header may enter Information and come back, then goes on to NetworkData,
    // perhaps NoiseData, and Ended.
    enum class Section { Start, Version1, Header, Information, NetworkData, NoiseData, Ended };

    void Content(std::string_view line);
    void OptionLine(std::string_view line);
    void Keyword(std::string_view line);
    void HeaderKeyword(const std::string& name, const std::string& shown,
                       const std::vector<std::string_view>& args);
    void ReferenceValues(const std::vector<std::string_view>& tokens);
    void CheckReferenceComplete() const;
    void StartNetworkData();
    void EndNetworkData();
    // Must run before the first number is added: it sets the record size by which AddNumber knows
    // that a frequency is complete.
    void SetLayout(int ports, MatrixFormat format, bool columnsFirst);
    void NetworkNumbers(std::string_view line);
    // Returns true when it has dealt with the line as noise parameters, and the caller must then
    // not read it as network data.
    bool Version1Noise(const std::vector<std::string_view>& tokens);
    void Version1Rows(const std::vector<std::string_view>& tokens);
    void AddNumber(std::string_view token);
    void FinishRecord();
    [[noreturn]] void ShortRecord() const;

    const int fileNamePorts_;
    Section section_ = Section::Start;
    int lineNumber_ = 0;
    // Empty until an option line is met; readers fall back on a default Options.
    std::optional<Options> options_;
    DutData dut_;

    // The version 2.0 header.
    std::vector<std::string> given_; // header keywords met
    // Left empty where the keyword has not been met. In a version 1 file declaredFrequencies_
    // stays empty, which turns off the limit on the number of frequencies in FinishRecord.
    std::optional<int> declaredPorts_, declaredFrequencies_, noiseFrequencies_;
    // This and the other stored line numbers let a fault found later be reported where it was
    // written. Lines count from 1, so 0 means not met.
    int frequenciesLine_ = 0;
    std::optional<bool> columnsFirst_;
    int dataOrderLine_ = 0;
    MatrixFormat matrixFormat_ = MatrixFormat::Full;
    // One resistance per port in port order. While empty, the option line's resistance holds for
    // all ports.
    std::vector<double> references_;
    int referenceLine_ = 0;
    int informationLine_ = 0;

    // How a frequency's numbers fill the matrix.
    int ports_ = 0;
    std::vector<std::pair<int, int>> order_;
    // The count of numbers per frequency, the frequency itself included.
    std::size_t recordSize_ = 0;

    // The frequency followed by its pairs as written, not yet scaled or converted. Not being empty
    // means that a frequency has begun and still lacks numbers.
    std::vector<double> record_;
    std::string_view recordStart_; // the first number's text, for messages
    int recordLine_ = 0;
    int finishedLine_ = 0; // a frequency's data ends its line

    // A version 1 two-port's noise parameters.
    bool noise_ = false;
    int noiseLines_ = 0;
    int noiseStartLine_ = 0;
    std::string_view noiseStart_;
};

// Splits the text into lines, cuts comments and blanks, and passes what is left to Content. The
// section reached at the end of the text then decides whether the file was complete.
DutData Parser::Parse(std::string_view text) {
    if (fileNamePorts_ < 0 || fileNamePorts_ > LargestDutPorts)
        throw TouchstoneReadError(0, "only files of 1 to " + std::to_string(LargestDutPorts) +
                                         " ports are read");
    // A byte order mark is not part of the text; editors on Windows write one.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    for (std::size_t position = 0; position < text.size();) {
        // Lines end in LF, CR LF, or CR alone, as old Macintosh tools write them.
        std::size_t end = text.find_first_of("\r\n", position);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(position, end - position);
        // At the end of the text the substring is empty and the position moves one past the size,
        // which ends the loop. CR LF is stepped over as one ending, so that line numbers match
        // those of an editor.
        position = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
        ++lineNumber_;

        // Runs before the comment is cut off, so a control byte inside a comment is refused too.
        for (const char c : line) {
            if (IsControl(c) && !IsSpace(c)) {
                // Made unsigned first, so that the shift cannot give a negative index on platforms
                // where char is signed. Byte 27 gives digits 1 and 11, shown as 0x1B.
                const auto code = static_cast<unsigned char>(c);
                constexpr char Digits[] = "0123456789ABCDEF";
                const std::string hex{'0', 'x', Digits[code >> 4], Digits[code & 15]};
                throw TouchstoneReadError(lineNumber_, "not a text file (byte " + hex + ")");
            }
        }
        // Without a ! the find gives npos and the substring keeps the whole line. Lines with only
        // a comment are dropped here but have already been counted.
        line = Trim(line.substr(0, line.find('!')));
        if (!line.empty())
            Content(line);
    }
    switch (section_) {
    case Section::Start:
        throw TouchstoneReadError(0, "the file holds no data");
    case Section::Version1:
        // Comes before the test for no data, so a file cut off within its first frequency is told
        // which frequency is short.
        if (!record_.empty())
            ShortRecord();
        // Reached by a file with nothing but an option line, for instance: that line is enough to
        // enter Version1.
        if (dut_.Frequencies.empty())
            throw TouchstoneReadError(0, "the file holds no data");
        break;
    case Section::Header:
        // An unfinished [Reference] is the more precise fault, so it gets the first chance to
        // throw.
        CheckReferenceComplete();
        throw TouchstoneReadError(0, "the file has no [Network Data]");
    case Section::Information:
        throw TouchstoneReadError(informationLine_, "[Begin Information] is not closed by [End Information]");
    case Section::NetworkData:
        // Throws first if the last frequency is short or too few were given; only complete data
        // falls through to the missing [End].
        EndNetworkData();
        [[fallthrough]];
    case Section::NoiseData:
        throw TouchstoneReadError(0, "the file ends without [End]");
    case Section::Ended:
        break;
    }
    // A member is not moved by a plain return, so without std::move the whole data set would be
    // copied.
    return std::move(dut_);
}

// Expects a trimmed line that is not empty, as front() requires. The section is looked at first,
// since it can settle the line alone; what remains goes by its first character to OptionLine,
// Keyword or the numbers.
void Parser::Content(std::string_view line) {
    const bool keyword = line.front() == '[';
    switch (section_) {
    case Section::Start:
        if (keyword && NameOf(line) == "version") {
            const std::vector<std::string_view> args = Fields(line.substr(line.find(']') + 1));
            if (args.empty())
                throw TouchstoneReadError(lineNumber_, "[Version] must be followed by the version, 2.0");
            if (args.size() != 1 || args[0] != "2.0")
                throw TouchstoneReadError(lineNumber_, "Touchstone version " + Quoted(args[0], ShownLength) +
                                                           " is not read, only version 1 and 2.0 files");
            section_ = Section::Header;
            return;
        }
        if (fileNamePorts_ == 0)
            throw TouchstoneReadError(lineNumber_, "a .ts file must begin with [Version] 2.0");
        // Any first line other than [Version] makes this a version 1 file. The switch is then left
        // without returning, because this same line still has to be read as an option line or
        // data. Two-ports of this version list S11 S21 S12 S22, hence the true.
        section_ = Section::Version1;
        SetLayout(fileNamePorts_, MatrixFormat::Full, true);
        break;
    case Section::Information:
        // Until the closing keyword, everything is skipped, option lines and other keywords
        // included.
        if (keyword && NameOf(line) == "end information")
            section_ = Section::Header;
        return;
    case Section::NoiseData:
        // Noise parameters say nothing about the load: everything up to the next keyword is skipped.
        if (!keyword)
            return;
        break;
    case Section::Ended:
        throw TouchstoneReadError(lineNumber_, "nothing but comments may follow [End]");
    case Section::Version1:
    case Section::Header:
    case Section::NetworkData:
        break;
    }
    if (line.front() == '#')
        return OptionLine(line);
    if (keyword)
        return Keyword(line);
    if (section_ == Section::Header) {
        // Resistances may run on over several lines, so plain numbers in the header are accepted
        // while the list is short. The port count can be dereferenced because [Reference] is
        // refused before [Number of Ports].
        if (referenceLine_ > 0 && references_.size() < static_cast<std::size_t>(*declaredPorts_))
            return ReferenceValues(Fields(line));
        throw TouchstoneReadError(lineNumber_, "data must follow [Network Data]");
    }
    NetworkNumbers(line);
}

// The first option line counts. Later ones are ignored without being parsed, even after the data
// has begun.
void Parser::OptionLine(std::string_view line) {
    if (section_ == Section::Header)
        CheckReferenceComplete();
    if (options_)
        return;
    // Frequencies are scaled and pairs converted as each record fills, so a first option line
    // after that would leave earlier records read by the defaults.
    if (section_ == Section::NetworkData || !dut_.Frequencies.empty() || !record_.empty())
        throw TouchstoneReadError(lineNumber_, "the option line must come before the data");
    options_ = ParseOptionLine(line.substr(1), lineNumber_);
}

// Checks run from general to particular: closing bracket, known name, file version, then whether
// the section allows the keyword. Header keywords go on to HeaderKeyword; the others only change
// the section.
void Parser::Keyword(std::string_view line) {
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        throw TouchstoneReadError(lineNumber_,
                                  "the keyword " + Quoted(line, ShownLength) + " has no closing ]");
    const std::string name = NameOf(line);
    // The sanitised spelling from the file is for messages; name is the normalised form used for
    // comparing.
    const std::string shown = SanitizedText(line.substr(0, close + 1));
    const std::vector<std::string_view> args = Fields(line.substr(close + 1));
    const bool header = std::find(HeaderKeywords.begin(), HeaderKeywords.end(), name) != HeaderKeywords.end();
    const bool known = header || name == "version" || name == "mixed-mode order" ||
                       name == "begin information" || name == "end information" || name == "network data" ||
                       name == "noise data" || name == "end";
    if (!known)
        throw TouchstoneReadError(lineNumber_, "unknown keyword " + shown);
    if (section_ == Section::Version1) {
        if (name == "version")
            throw TouchstoneReadError(lineNumber_, "[Version] must be the first line that is not a comment");
        throw TouchstoneReadError(lineNumber_,
                                  shown + " belongs to version 2.0 files, which begin with [Version] 2.0");
    }
    if (name == "mixed-mode order")
        throw TouchstoneReadError(
            lineNumber_, "mixed-mode data ([Mixed-Mode Order]) is not read, only single-ended S-parameters");
    if (section_ == Section::Header)
        CheckReferenceComplete();
    // The opening [Version] is consumed by Content, so one that arrives here is a repeat.
    if (name == "version")
        throw TouchstoneReadError(lineNumber_, "[Version] is given twice");
    if (header)
        return HeaderKeyword(name, shown, args);
    if (!args.empty())
        throw TouchstoneReadError(lineNumber_, shown + " takes no value on its line");
    // The first branches accept a keyword in the section it belongs to. What falls past them is
    // misplaced, and the later branches only choose the message.
    if (name == "begin information" && section_ == Section::Header) {
        section_ = Section::Information;
        informationLine_ = lineNumber_;
    } else if (name == "network data" && section_ == Section::Header) {
        StartNetworkData();
    } else if (name == "noise data" && section_ == Section::NetworkData) {
        // Called ahead of the checks on noise data, so that an unfinished frequency is reported
        // first.
        EndNetworkData();
        if (ports_ != 2)
            throw TouchstoneReadError(lineNumber_,
                                      "noise data belongs to two-port files, not to a " + PortsText(ports_));
        if (!noiseFrequencies_)
            throw TouchstoneReadError(
                lineNumber_, "[Noise Data] needs [Number of Noise Frequencies] before [Network Data]");
        section_ = Section::NoiseData;
    } else if (name == "end" && (section_ == Section::NetworkData || section_ == Section::NoiseData)) {
        // Coming from the noise data, the network data was already closed at [Noise Data].
        if (section_ == Section::NetworkData)
            EndNetworkData();
        section_ = Section::Ended;
    } else if (name == "end information") {
        // Inside an information block Content handles the closing keyword itself, so here it has
        // no opening one.
        throw TouchstoneReadError(lineNumber_, "[End Information] has no [Begin Information] before it");
    } else if (section_ == Section::Header) {
        // Within the header only [Noise Data] and [End] are left at this point.
        throw TouchstoneReadError(lineNumber_, shown + " comes before [Network Data]");
    } else if (name == "begin information") {
        throw TouchstoneReadError(lineNumber_, shown + " must come before [Network Data]");
    } else {
        // What remains is a second [Network Data], or a second [Noise Data].
        throw TouchstoneReadError(lineNumber_, shown + " is given twice");
    }
}

void Parser::HeaderKeyword(const std::string& name, const std::string& shown,
                           const std::vector<std::string_view>& args) {
    // Needed because Keyword passes header keywords on from the data sections too; a change to the
    // layout there would disagree with records already read.
    if (section_ != Section::Header)
        throw TouchstoneReadError(lineNumber_, shown + " must come before [Network Data]");
    if (std::find(given_.begin(), given_.end(), name) != given_.end())
        throw TouchstoneReadError(lineNumber_, shown + " is given twice");
    given_.push_back(name);
    // Empty unless exactly one value was given, so a missing value and surplus values fail the
    // comparisons below alike.
    const std::string value = args.size() == 1 ? AsciiLower(args[0]) : std::string();
    // Called only by the keywords that take a number, and throws in their name.
    const auto count = [&] {
        const std::optional<int> n = ParseCount(args);
        if (!n)
            throw TouchstoneReadError(lineNumber_, shown + " must be followed by a whole number above 0");
        return *n;
    };
    if (name == "number of ports") {
        const int ports = count();
        if (ports > LargestDutPorts)
            throw TouchstoneReadError(lineNumber_, "the file has " + std::to_string(ports) +
                                                       " ports; files of 1 to " +
                                                       std::to_string(LargestDutPorts) + " ports are read");
        // A .ts file has 0 here and accepts the declared count; an .s2p file that declares 3 ports
        // is refused.
        if (fileNamePorts_ != 0 && ports != fileNamePorts_)
            throw TouchstoneReadError(lineNumber_, "[Number of Ports] " + std::to_string(ports) +
                                                       " does not match the file name's .s" +
                                                       std::to_string(fileNamePorts_) + "p");
        declaredPorts_ = ports;
    } else if (name == "two-port data order") {
        if (value != "12_21" && value != "21_12")
            throw TouchstoneReadError(lineNumber_, shown + " must be followed by 12_21 or 21_12");
        columnsFirst_ = value == "21_12";
        dataOrderLine_ = lineNumber_;
    } else if (name == "number of frequencies") {
        declaredFrequencies_ = count();
        frequenciesLine_ = lineNumber_;
    } else if (name == "number of noise frequencies") {
        noiseFrequencies_ = count();
    } else if (name == "reference") {
        // The number of ports tells where the list of resistances ends, so it has to be known
        // first. The other header keywords may come in any order.
        if (!declaredPorts_)
            throw TouchstoneReadError(lineNumber_, "[Reference] must follow [Number of Ports]");
        // Set before the values are read: a nonzero line is what marks the list as begun, even
        // when the keyword's own line holds no value and the resistances follow below.
        referenceLine_ = lineNumber_;
        ReferenceValues(args);
    } else {
        if (value != "full" && value != "lower" && value != "upper")
            throw TouchstoneReadError(lineNumber_, shown + " must be followed by Full, Lower or Upper");
        matrixFormat_ = value == "full"    ? MatrixFormat::Full
                        : value == "lower" ? MatrixFormat::Lower
                                           : MatrixFormat::Upper;
    }
}

// Takes the values on the keyword's own line and those of each following line, appending to one
// list.
void Parser::ReferenceValues(const std::vector<std::string_view>& tokens) {
    for (const std::string_view token : tokens) {
        const std::optional<double> r = ParseNumber(token, LeadingPlus::Allowed);
        if (!r)
            throw TouchstoneReadError(lineNumber_, Quoted(token, ShownLength) + " is not a number");
        if (!(*r > 0))
            throw TouchstoneReadError(lineNumber_, "a reference resistance must be above 0 ohm");
        // Tested before each append, so the list cannot outgrow the ports. For two ports, "50 75
        // 50" fails at its third value.
        if (references_.size() == static_cast<std::size_t>(*declaredPorts_))
            throw TouchstoneReadError(lineNumber_, "[Reference] takes one resistance per port, " +
                                                       std::to_string(*declaredPorts_) + " in all");
        references_.push_back(*r);
    }
}

// [Reference]'s resistances end with the line before the next keyword or option line.
void Parser::CheckReferenceComplete() const {
    if (referenceLine_ > 0 && references_.size() < static_cast<std::size_t>(*declaredPorts_))
        throw TouchstoneReadError(referenceLine_, "[Reference] gives " + std::to_string(references_.size()) +
                                                      " of the " + std::to_string(*declaredPorts_) +
                                                      " resistances it takes, one per port");
}

// The header is judged as a whole here, since its keywords may come in any order. Afterwards the
// layout is fixed and numbers may be added.
void Parser::StartNetworkData() {
    if (!declaredPorts_)
        throw TouchstoneReadError(lineNumber_, "[Number of Ports] must come before [Network Data]");
    if (!declaredFrequencies_)
        throw TouchstoneReadError(lineNumber_, "[Number of Frequencies] must come before [Network Data]");
    if (*declaredPorts_ == 2 && !columnsFirst_)
        throw TouchstoneReadError(lineNumber_,
                                  "a two-port file needs [Two-Port Data Order] before [Network Data]");
    // Reported at the line of the data order keyword, which is where the file has to be changed.
    if (*declaredPorts_ != 2 && columnsFirst_)
        throw TouchstoneReadError(dataOrderLine_,
                                  "[Two-Port Data Order] belongs to two-port files, not to a " +
                                      PortsText(*declaredPorts_));
    SetLayout(*declaredPorts_, matrixFormat_, columnsFirst_.value_or(false));
    section_ = Section::NetworkData;
}

// The network data ends: at [Noise Data] or [End], or where the file ends.
void Parser::EndNetworkData() {
    if (!record_.empty())
        ShortRecord();
    // Only too few can be found here; FinishRecord already refuses a frequency beyond the declared
    // number.
    if (dut_.Frequencies.size() < static_cast<std::size_t>(*declaredFrequencies_))
        throw TouchstoneReadError(
            frequenciesLine_, "[Number of Frequencies] is " + std::to_string(*declaredFrequencies_) +
                                  ", but the network data holds " + std::to_string(dut_.Frequencies.size()));
}

void Parser::SetLayout(int ports, MatrixFormat format, bool columnsFirst) {
    ports_ = ports;
    dut_.Ports = ports;
    order_ = PairOrder(ports, format, columnsFirst);
    // One frequency and two numbers per pair: 1 + 2 * 4 = 9 for a full two-port, 1 + 2 * 10 = 21
    // for one triangle of a four-port.
    recordSize_ = 1 + 2 * order_.size();
}

// Call it only with a record begun: the message quotes its first number, and the row count
// subtracts 1 from its size.
void Parser::ShortRecord() const {
    if (section_ == Section::Version1 && ports_ > 2) {
        // Takes off the frequency and divides by the numbers in a row: a three-port's record
        // holding 13 numbers has (13 - 1) / 6 = 2 rows.
        const std::size_t rows = (record_.size() - 1) / (2 * static_cast<std::size_t>(ports_));
        throw TouchstoneReadError(recordLine_, "the frequency " + Quoted(recordStart_, ShownLength) +
                                                   " has " + std::to_string(rows) + " of the " +
                                                   std::to_string(ports_) + " rows of a " +
                                                   PortsText(ports_));
    }
    throw TouchstoneReadError(recordLine_, "the frequency " + Quoted(recordStart_, ShownLength) + " has " +
                                               std::to_string(record_.size()) + " of the " +
                                               std::to_string(recordSize_) + " numbers it takes");
}

// Except for version 1 files of more than two ports, a record may be broken over lines anywhere,
// but a new one may not begin on the line where another ended.
void Parser::NetworkNumbers(std::string_view line) {
    const std::vector<std::string_view> tokens = Fields(line);
    if (Version1Noise(tokens))
        return;
    if (section_ == Section::Version1 && ports_ > 2)
        return Version1Rows(tokens);
    // A record that runs on from an earlier line and leaves numbers over on this one was short:
    // the fault lies where it began, and this line holds the next frequency.
    const std::size_t heldBefore = record_.size();
    const int heldLine = recordLine_;
    const std::string_view heldStart = recordStart_;
    for (const std::string_view token : tokens) {
        // With 9 numbers to a record, a line of 8 followed by a full line of 9 completes the first
        // record with the second line's frequency. The next token then lands here, and the message
        // names the earlier line and its 8 numbers.
        if (record_.empty() && finishedLine_ == lineNumber_ && heldBefore > 0)
            throw TouchstoneReadError(heldLine, "the frequency " + Quoted(heldStart, ShownLength) + " has " +
                                                    std::to_string(heldBefore) + " of the " +
                                                    std::to_string(recordSize_) + " numbers it takes");
        // Nothing was held over from before, so this line alone has too many numbers.
        if (record_.empty() && finishedLine_ == lineNumber_)
            throw TouchstoneReadError(lineNumber_, "more numbers than a frequency takes (" +
                                                       std::to_string(recordSize_) + " with the frequency)");
        AddNumber(token);
    }
}

// Two-port files may end in noise parameters, five numbers a line, which begin with a frequency that
// does not rise; they say nothing about the load and are checked, not kept.
bool Parser::Version1Noise(const std::vector<std::string_view>& tokens) {
    if (section_ != Section::Version1 || ports_ != 2)
        return false;
    // Looked at only between records, since five numbers within one may be its continuation. After
    // data up to 10 GHz, a line of five beginning with 2 starts the noise parameters; one
    // beginning with 11 is a wrapped record.
    if (record_.empty() && tokens.size() == NoiseLineSize && !dut_.Frequencies.empty()) {
        const std::optional<double> first = ParseNumber(tokens[0], LeadingPlus::Allowed);
        // Once set it stays set, so later noise lines may rise again without being taken for
        // network data. The scale is applied because the stored frequencies are already in hertz.
        noise_ = noise_ ||
                 (first && !(*first * options_.value_or(Options{}).FrequencyScale > dut_.Frequencies.back()));
    }
    if (!noise_)
        return false;
    // The first noise line is remembered in case the next one shows it to be the start of a
    // wrapped record.
    if (noiseLines_++ == 0) {
        noiseStartLine_ = lineNumber_;
        noiseStart_ = tokens[0];
    }
    // One line of five followed by a shorter one is a wrapped record whose frequency falls, not noise
    // parameters.
    if (tokens.size() != NoiseLineSize && noiseLines_ == 2)
        throw TouchstoneReadError(noiseStartLine_, "the frequency " + Quoted(noiseStart_, ShownLength) +
                                                       " is not above the one before; frequencies must rise");
    // The first line has five numbers by the test above and the second was judged just before, so
    // this concerns the third line onwards.
    if (tokens.size() != NoiseLineSize)
        throw TouchstoneReadError(lineNumber_, "noise parameters take 5 numbers a line");
    for (const std::string_view token : tokens)
        if (!ParseNumber(token, LeadingPlus::Allowed))
            throw TouchstoneReadError(lineNumber_, Quoted(token, ShownLength) + " is not a number");
    return true;
}

// A version 1 file of 3 or 4 ports holds each matrix row on a line of its own, the first after the
// frequency.
void Parser::Version1Rows(const std::vector<std::string_view>& tokens) {
    // The numbers in a row without the frequency: 6 for three ports, 8 for four.
    const std::size_t row = 2 * static_cast<std::size_t>(ports_);
    // A line one number longer than a row starts a new frequency, so the open record has lost rows
    // and is reported at its own first line.
    if (!record_.empty() && tokens.size() == row + 1)
        ShortRecord();
    if (record_.empty() && tokens.size() != row + 1)
        throw TouchstoneReadError(lineNumber_,
                                  "a " + PortsText(ports_) + "'s frequency and its first row take " +
                                      std::to_string(row + 1) + " numbers on their line, this line has " +
                                      std::to_string(tokens.size()));
    // A three-port's record holding 7 numbers waits for row (7 - 1) / 6 + 1 = 2.
    if (!record_.empty() && tokens.size() != row)
        throw TouchstoneReadError(
            lineNumber_, "row " + std::to_string((record_.size() - 1) / row + 1) + " of a " +
                             PortsText(ports_) + " takes " + std::to_string(row) +
                             " numbers on a line of its own, this line has " + std::to_string(tokens.size()));
    // The line's length is settled by now, so a record can only fill up at the end of a line: 7 +
    // 6 + 6 = 19 numbers for three ports.
    for (const std::string_view token : tokens)
        AddNumber(token);
}

void Parser::AddNumber(std::string_view token) {
    const std::optional<double> number = ParseNumber(token, LeadingPlus::Allowed);
    if (!number)
        throw TouchstoneReadError(lineNumber_, Quoted(token, ShownLength) + " is not a number");
    // The first number of a record is its frequency. Its line and text are kept for messages, as
    // the record may end several lines later.
    if (record_.empty()) {
        recordLine_ = lineNumber_;
        recordStart_ = token;
    }
    record_.push_back(*number);
    if (record_.size() == recordSize_) {
        FinishRecord();
        // Lets NetworkNumbers notice further numbers on the same line.
        finishedLine_ = lineNumber_;
    }
}

// Turns the full record into matrix entries at 50 ohm and appends them to the result. Everything
// is checked before the first push_back, so the lists that share an index never differ in length.
void Parser::FinishRecord() {
    const Options options = options_.value_or(Options{});
    const double frequency = record_[0] * options.FrequencyScale;
    // Zero is allowed as a frequency. The finite test catches a product with the unit scale that
    // overflows.
    if (!std::isfinite(frequency) || frequency < 0)
        throw TouchstoneReadError(recordLine_,
                                  "the frequency " + Quoted(recordStart_, ShownLength) + " is not valid");
    // Equal frequencies are refused too. DutLoadAt searches the list as sorted and DutLoadBetween
    // divides by the difference of neighbours, which must not be 0.
    if (!dut_.Frequencies.empty() && !(frequency > dut_.Frequencies.back()))
        throw TouchstoneReadError(recordLine_, "the frequency " + Quoted(recordStart_, ShownLength) +
                                                   " is not above the one before; frequencies must rise");
    if (declaredFrequencies_ && dut_.Frequencies.size() == static_cast<std::size_t>(*declaredFrequencies_))
        throw TouchstoneReadError(
            recordLine_, "the frequency " + Quoted(recordStart_, ShownLength) + " is one more than the " +
                             std::to_string(*declaredFrequencies_) + " of [Number of Frequencies]");
    const int n = ports_;
    PortMatrix s{};
    for (std::size_t p = 0; p < order_.size(); ++p) {
        const auto [row, column] = order_[p];
        // Index 0 holds the frequency, so pair p lies at 2p + 1 and 2p + 2: the second pair, p =
        // 1, is numbers 3 and 4.
        s[row * n + column] = PairValue(options.Pairs, record_[2 * p + 1], record_[2 * p + 2]);
        // One triangle of a symmetric matrix.
        if (matrixFormat_ != MatrixFormat::Full)
            s[column * n + row] = s[row * n + column];
    }
    // Resistances from [Reference] take precedence over the R of the option line.
    std::array<double, LargestDutPorts> z{};
    for (int i = 0; i < n; ++i)
        z[i] = references_.empty() ? options.Resistance : references_[i];
    const auto each = [&](auto test) { return std::all_of(z.begin(), z.begin() + n, test); };
    // Data already at 50 ohm skips the arithmetic and keeps its values free of added rounding.
    if (!each([](double r) { return r == ReferenceResistance; })) {
        // The closed form covers one resistance shared by at most two ports; different resistances
        // or more ports need the general elimination.
        if (n <= 2 && each([&](double r) { return r == z[0]; })) {
            // s runs row by row, so S12 is at 1 and S21 at 2, while Renormalise wants S21 first;
            // the indices cross here and again on the way back. For a one-port only the first
            // entry matters.
            std::array<TComplex, 4> one{s[0], s[2], s[1], s[3]}; // S11 S21 S12 S22
            Renormalise(one, n, z[0], recordLine_);
            s[0] = one[0];
            s[2] = one[1];
            s[1] = one[2];
            s[3] = one[3];
        } else {
            RenormalisePorts(s, n, z, recordLine_);
        }
    }
    // Checked last: renormalising multiplies values, which can overflow where each was finite.
    if (!std::all_of(s.begin(), s.begin() + n * n, IsFinite))
        throw TouchstoneReadError(recordLine_, "a value lies outside the range of numbers");
    // Entry k of these lists belongs to the same frequency. S11 is filled for any number of ports,
    // the other three lists for two-ports, and Matrix, with n * n entries per frequency, above two
    // ports.
    dut_.Frequencies.push_back(frequency);
    dut_.Lines.push_back(recordLine_);
    dut_.S.S11.push_back(s[0]);
    if (n == 2) {
        dut_.S.S21.push_back(s[2]);
        dut_.S.S12.push_back(s[1]);
        dut_.S.S22.push_back(s[3]);
    }
    if (n > 2)
        dut_.Matrix.insert(dut_.Matrix.end(), s.begin(), s.begin() + n * n);
    // The empty record makes the next number a frequency again.
    record_.clear();
}

} // namespace

// The ports are those of the extension, 0 where [Number of Ports] is to give them. Errors raised
// here carry no file name.
DutData ParseTouchstone(std::string_view text, int ports) {
    return Parser(ports).Parse(text);
}

// The extension is checked before the file is opened, so a wrong type fails without reading
// anything.
DutData ReadTouchstoneFile(const std::filesystem::path& file) {
    const std::string fileName = NativeFromPath(file);
    const std::string last = NativeFromPath(file.filename());
    // Searched in the last path component only, so a dot in a directory name is not taken for an
    // extension. A name without a dot gives an empty extension, which is refused below.
    const std::size_t dot = last.find_last_of('.');
    const std::string extension = dot == std::string::npos ? "" : AsciiLower(last.substr(dot));
    const std::optional<int> ports = PortsOfExtension(extension);
    if (!ports)
        throw TouchstoneReadError(0, "a DUT file must end in .s1p, .s2p, .s3p, .s4p or .ts", fileName);

    std::string text;
    try {
        text = ReadFile(file, LargestDutFile);
    } catch (const ReadFileError& e) {
        // Other reading faults pass on unchanged as ReadFileError; only the size limit is reworded
        // as a fault of the DUT file.
        if (e.Problem != ReadFileError::Fault::TooLarge)
            throw;
        throw TouchstoneReadError(0, "larger than " + e.Detail + ", which is more than a DUT file holds",
                                  fileName);
    }
    try {
        return ParseTouchstone(text, *ports);
    } catch (const TouchstoneReadError& e) {
        // Thrown anew with the same line and reason to add the file name, which the parser does
        // not know.
        throw TouchstoneReadError(e.Line, e.Reason, fileName);
    }
}

// Gives S11 at a frequency in hertz, and nullopt outside the measured range: nothing is
// extrapolated.
std::optional<TComplex> DutLoadAt(const DutData& dut, double frequency) {
    const std::vector<double>& f = dut.Frequencies;
    // The negated comparisons also turn away a NaN frequency, which would break the search below.
    if (f.empty() || !(frequency >= f.front()) || !(frequency <= f.back()))
        return std::nullopt;
    // Finds the first point above the frequency. With points at 1, 2 and 3, a frequency of 2.5
    // gives index 2, so the load lies between points 1 and 2. The index is at least 1, as the
    // first point is not above the frequency; the end is reached only at exactly the last point.
    const auto upper = std::upper_bound(f.begin(), f.end(), frequency);
    if (upper == f.end())
        return dut.S.S11.back();
    return DutLoadBetween(dut, static_cast<std::size_t>(upper - f.begin()), frequency);
}

// Needs 1 <= k < the number of points, with frequency between points k - 1 and k; none of this is
// checked here.
TComplex DutLoadBetween(const DutData& dut, std::size_t k, double frequency) {
    const std::vector<double>& f = dut.Frequencies;
    // On a measured point the stored value is returned as it is.
    if (f[k - 1] == frequency)
        return dut.S.S11[k - 1];
    // From 2 to 3, a frequency of 2.5 gives t = 0.5. Real and imaginary parts are interpolated
    // separately, along a straight line in the complex plane.
    const double t = (frequency - f[k - 1]) / (f[k] - f[k - 1]);
    // std::lerp, unlike a + t(b - a), does not overflow between values of opposite sign.
    const TComplex a = dut.S.S11[k - 1];
    const TComplex b = dut.S.S11[k];
    return TComplex{std::lerp(a.real(), b.real(), t), std::lerp(a.imag(), b.imag(), t)};
}

// Rows and columns count from 1, as in the name S21, while k counts frequencies from 0. A bad port
// or a k past the end throws std::out_of_range.
TComplex DutSParameter(const DutData& dut, std::size_t k, int row, int column) {
    if (row < 1 || row > dut.Ports || column < 1 || column > dut.Ports)
        throw std::out_of_range("S" + std::to_string(row) + std::to_string(column) + " of a " +
                                PortsText(dut.Ports));
    // Skips k whole matrices, then whole rows: for three ports, k = 2 and S23 the index is (2 * 3
    // + 1) * 3 + 2 = 23.
    if (dut.Ports > 2)
        return dut.Matrix.at((k * std::size_t(dut.Ports) + std::size_t(row - 1)) * std::size_t(dut.Ports) +
                             std::size_t(column - 1));
    // For a one-port the range check above has left only S11, so the lists that stay empty are not
    // reached.
    const std::vector<TComplex>& entries =
        row == 1 ? (column == 1 ? dut.S.S11 : dut.S.S12) : (column == 1 ? dut.S.S21 : dut.S.S22);
    return entries.at(k);
}

// Makes a one-port of the port's own reflection Sii. As the data is referred to 50 ohm, this is
// what the port shows with the other ports ended in 50 ohm. The result suits DutLoadAt, which
// reads S11.
DutData DutSeenAtPort(const DutData& dut, int port) {
    if (port < 1 || port > dut.Ports)
        throw std::out_of_range("port " + std::to_string(port) + " of a " + PortsText(dut.Ports));
    DutData seen;
    seen.Ports = 1;
    seen.Frequencies = dut.Frequencies;
    seen.Lines = dut.Lines;
    // S11 has its own list whatever the number of ports, so port 1 is a plain copy; other ports
    // are picked out frequency by frequency.
    if (port == 1) {
        seen.S.S11 = dut.S.S11;
    } else {
        seen.S.S11.reserve(dut.Frequencies.size());
        for (std::size_t k = 0; k < dut.Frequencies.size(); ++k)
            seen.S.S11.push_back(DutSParameter(dut, k, port, port));
    }
    return seen;
}

} // namespace zemra
