/*
 * Checks the Touchstone reader against matrices whose 50 ohm form is worked out here by separate
 * mathematics. Matrices draws random S-parameters, WriteFile turns them into text as a Writing
 * describes, ParseTouchstone reads that text, and At50Ohm supplies the expected result from the
 * same matrices. Two tables of hand-written files add what the generator does not produce: unusual
 * but valid layouts, and faults with the line and message they must give. The last test goes
 * through files on disk, where the file name takes part in the decision. Helpers must stay
 * independent of the reader, or a shared mistake would go unnoticed.
 */
#include "TestFiles.h"
#include "touchstone/TouchstoneReader.h"

#include <charconv>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace zemra {
namespace {

using testing::TempDir;
using testing::WriteBytes;

using Matrix = std::vector<std::vector<TComplex>>;

// The inner vectors start out as zeros, so only the diagonal has to be set.
Matrix Identity(std::size_t n) {
    Matrix m(n, std::vector<TComplex>(n));
    for (std::size_t i = 0; i < n; ++i)
        m[i][i] = 1;
    return m;
}

// Takes square matrices of one size; the size of a is used for both. The elements of p start at
// zero and collect the sum over k.
Matrix Product(const Matrix& a, const Matrix& b) {
    Matrix p(a.size(), std::vector<TComplex>(a.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < a.size(); ++j)
            for (std::size_t k = 0; k < a.size(); ++k)
                p[i][j] += a[i][k] * b[k][j];
    return p;
}

// A sign of 1 adds and -1 subtracts, so At50Ohm gets both I + S and I - S from here.
Matrix Sum(const Matrix& a, const Matrix& b, double sign) {
    Matrix s = a;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < a.size(); ++j)
            s[i][j] += sign * b[i][j];
    return s;
}

// The minor of a square matrix: everything but one row and one column. A 1 x 1 matrix leaves no
// rows at all, which is why Inverse treats that size separately.
Matrix Without(const Matrix& m, std::size_t row, std::size_t column) {
    Matrix minor;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (i == row)
            continue;
        minor.emplace_back();
        for (std::size_t j = 0; j < m.size(); ++j)
            if (j != column)
                minor.back().push_back(m[i][j]);
    }
    return minor;
}

// By cofactors, unlike the reader's elimination.
TComplex Determinant(const Matrix& m) {
    // Ends the recursion. Each level expands along the first row with alternating signs, so a 2 x
    // 2 matrix gives m00 * m11 - m01 * m10. The work grows with the factorial of the size, which
    // is no burden at the four ports used here.
    if (m.size() == 1)
        return m[0][0];
    TComplex sum = 0;
    for (std::size_t j = 0; j < m.size(); ++j)
        sum += (j % 2 == 0 ? 1.0 : -1.0) * m[0][j] * Determinant(Without(m, 0, j));
    return sum;
}

// The transposed cofactors divided by the determinant, which must not be zero; there is no check
// for it.
Matrix Inverse(const Matrix& m) {
    const TComplex det = Determinant(m);
    Matrix inverse(m.size(), std::vector<TComplex>(m.size()));
    for (std::size_t i = 0; i < m.size(); ++i)
        for (std::size_t j = 0; j < m.size(); ++j)
            inverse[j][i] =
                ((i + j) % 2 == 0 ? 1.0 : -1.0) * (m.size() == 1 ? 1.0 : Determinant(Without(m, i, j))) / det;
    return inverse;
}

// Through the impedance matrix: Z = R^1/2 (I + S) (I - S)^-1 R^1/2 at the file's references R, then
// S = (Z - 50) (Z + 50)^-1.
Matrix At50Ohm(const Matrix& s, const std::vector<double>& references) {
    // Needs one positive reference per port, and I - S must be invertible: a one-port with S = 1
    // has no finite impedance. With S = 0 at 75 ohm, Z is 75 and the result is (75 - 50) / (75 +
    // 50) = 0.2.
    const std::size_t n = s.size();
    Matrix root(n, std::vector<TComplex>(n));
    // The square root of a diagonal matrix is taken element by element. Multiplying by it on both
    // sides keeps a symmetric S symmetric in Z, even when the ports have different references.
    for (std::size_t i = 0; i < n; ++i)
        root[i][i] = std::sqrt(references[i]);
    const Matrix I = Identity(n);
    const Matrix z = Product(Product(root, Product(Sum(I, s, 1), Inverse(Sum(I, s, -1)))), root);
    // Scaling the identity leaves 50 on the diagonal and zeros elsewhere, the matrix form of 50
    // ohm at each port.
    Matrix fifty = I;
    for (auto& row : fifty)
        for (auto& x : row)
            x *= 50.0;
    return Product(Sum(z, fifty, -1), Inverse(Sum(z, fifty, 1)));
}

// to_chars without a precision writes the shortest text that reads back as the same double,
// whatever the locale. That is why the frequencies can be compared exactly after parsing. 32
// characters are enough for any double in this form.
std::string Text(double x) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, x).ptr);
}

// Where the line breaks fall within one frequency: after each matrix row, nowhere, or before each
// parameter number, which leaves the frequency alone on its line.
enum class Spread { Rows, OneLine, OnePerLine };

// How the generator writes a file.
struct Writing {
    const char* Name;
    int Version;
    int Ports;
    const char* Format;             // RI, MA or DB
    const char* MatrixFormat;       // Full, Lower or Upper (version 2.0)
    bool ColumnsFirst;              // a two-port's 21_12 order (version 1 always)
    std::vector<double> References; // version 1: all the same, written as R
    Spread Layout;
    const char* OptionR = nullptr; // version 2.0: an R that [Reference] supersedes
};

// Gives the two numbers of one parameter, with angles in degrees. -0.5j becomes 0.5 and -90 in MA,
// and 0.1 becomes -20 and 0 in DB. Formats other than RI and MA are treated as DB, where a zero
// parameter would have no finite logarithm.
std::vector<std::string> Pair(const char* format, TComplex s) {
    const double angle = std::arg(s) * 180 / std::numbers::pi;
    if (std::string(format) == "RI")
        return {Text(s.real()), Text(s.imag())};
    if (std::string(format) == "MA")
        return {Text(std::abs(s)), Text(angle)};
    return {Text(20 * std::log10(std::abs(s))), Text(angle)};
}

// A file of the given matrices, written by the rules of its version and not by the reader's code.
std::string WriteFile(const Writing& w, const std::vector<double>& frequencies,
                      const std::vector<Matrix>& s) {
    const int n = w.Ports;
    std::string text = "! written by the test's generator\n";
    if (w.Version == 2) {
        // The R of the option line is written only when OptionR is set. The expected values come
        // from References alone, so a reader that preferred R would fail the comparison.
        text += "[Version] 2.0\n# Hz S " + std::string(w.Format) +
                (w.OptionR ? std::string(" R ") + w.OptionR : "") + "\n";
        text += "[Number of Ports] " + std::to_string(n) + "\n";
        if (n == 2)
            text += std::string("[Two-Port Data Order] ") + (w.ColumnsFirst ? "21_12" : "12_21") + "\n";
        text += "[Number of Frequencies] " + std::to_string(frequencies.size()) + "\n";
        // The resistances over as many lines as there are ports, with a comment in between.
        text += "[Reference]";
        // Each resistance after the first is preceded by a comment and a line break, for example
        // "50 ! port 1" and then 75 on the next line. The reader has to carry the list on over
        // both.
        for (int i = 0; i < n; ++i)
            text += (i == 0 ? std::string(" ") : " ! port " + std::to_string(i) + "\n") +
                    Text(w.References[std::size_t(i)]);
        text += "\n[Matrix Format] " + std::string(w.MatrixFormat) + "\n[Network Data]\n";
    } else {
        // Version 1 has a single R for the whole file, so only the first reference is written.
        // At50Ohm still reads one per port, and they must be equal for the two to agree.
        text += "# Hz S " + std::string(w.Format) + " R " + Text(w.References[0]) + "\n";
    }
    const std::string format = w.MatrixFormat;
    for (std::size_t k = 0; k < frequencies.size(); ++k) {
        // Collects the numbers by written row first, so that the layout can be applied afterwards
        // without regard to format or triangle.
        std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // Lower keeps the elements with j <= i and Upper those with j >= i. A three-port
                // in Lower therefore writes rows of 1, 2 and 3 pairs.
                if ((format == "Lower" && j > i) || (format == "Upper" && j < i))
                    continue;
                // In 21_12 order a full two-port is written S11, S21, S12, S22, which is the
                // transposed matrix read row by row. Triangles are not swapped: they hold a single
                // off-diagonal element, and their matrices are symmetric.
                const bool swap = n == 2 && w.ColumnsFirst && format == "Full";
                for (const std::string& x : Pair(w.Format, swap ? s[k][std::size_t(j)][std::size_t(i)]
                                                                : s[k][std::size_t(i)][std::size_t(j)]))
                    rows[std::size_t(i)].push_back(x);
            }
        text += Text(frequencies[k]);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            for (const std::string& x : rows[i])
                text += (w.Layout == Spread::OnePerLine ? "\n" : " ") + x;
            // Version 1 files of more than two ports get a line per row whatever the layout says,
            // because the reader insists on it. The last row gets no break here, since the end of
            // the frequency adds one.
            if (w.Layout == Spread::Rows || (w.Version == 1 && n > 2))
                text += i + 1 < rows.size() ? "\n" : "";
        }
        // The comment after a frequency in the one-per-line layout makes the reader skip comments
        // in the middle of the data.
        text += w.Layout == Spread::OnePerLine ? "\n! next frequency\n" : "\n";
    }
    if (w.Version == 2)
        text += "[End]\n";
    return text;
}

// Matrices of a lossy, partly reflecting network, symmetric where one triangle is written.
std::vector<Matrix> Matrices(int ports, std::size_t count, bool symmetric, unsigned seed) {
    // A fixed seed repeats the same numbers on each run with one standard library. Another library
    // may turn the same engine output into different doubles, so no test may depend on particular
    // values.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> part(-0.4, 0.4);
    std::vector<Matrix> s(count, Matrix(std::size_t(ports), std::vector<TComplex>(std::size_t(ports))));
    // Row by row, m[j][i] with j < i has already been drawn when m[i][j] needs it, so the lower
    // triangle can copy the upper one. Real and imaginary parts stay within 0.4, which limits each
    // magnitude to about 0.57.
    for (Matrix& m : s)
        for (std::size_t i = 0; i < m.size(); ++i)
            for (std::size_t j = 0; j < m.size(); ++j)
                m[i][j] = symmetric && j < i ? m[j][i] : TComplex(part(random), part(random));
    return s;
}

void ExpectClose(TComplex actual, TComplex expected, const std::string& what) {
    EXPECT_LE(std::abs(actual - expected), 1e-10 * (1 + std::abs(expected)))
        << what << ": " << actual << " vs " << expected;
}

TEST(TouchstoneMatrix, ReadsGeneratedFilesOfEveryPortCountAsTheMatricesRenormalisedApart) {
    // Two-ports of version 1 must have ColumnsFirst set, as that order is fixed there. Unequal
    // references occur only in version 2.0 rows. The two rows with a superseded R name a value
    // that differs from their references, so using the wrong one changes the result.
    const std::vector<Writing> writings = {
        {"v1 one-port", 1, 1, "RI", "Full", true, {50}, Spread::OneLine},
        {"v1 one-port at 75 ohm", 1, 1, "MA", "Full", true, {75}, Spread::OneLine},
        {"v1 two-port at 25 ohm", 1, 2, "DB", "Full", true, {25, 25}, Spread::OneLine},
        {"v1 three-port", 1, 3, "RI", "Full", false, {50, 50, 50}, Spread::Rows},
        {"v1 three-port at 75 ohm", 1, 3, "MA", "Full", false, {75, 75, 75}, Spread::Rows},
        {"v1 four-port at 100 ohm", 1, 4, "DB", "Full", false, {100, 100, 100, 100}, Spread::Rows},
        {"v2 one-port", 2, 1, "RI", "Full", false, {75}, Spread::OnePerLine},
        {"v2 two-port 12_21, two references", 2, 2, "RI", "Full", false, {50, 75}, Spread::OneLine},
        {"v2 two-port 21_12, one reference", 2, 2, "MA", "Full", true, {25, 25}, Spread::OnePerLine},
        {"v2 two-port lower", 2, 2, "DB", "Lower", false, {50, 50}, Spread::Rows},
        {"v2 two-port upper, 21_12", 2, 2, "RI", "Upper", true, {30, 120}, Spread::OneLine},
        {"v2 three-port upper", 2, 3, "RI", "Upper", false, {75, 50, 25}, Spread::OnePerLine},
        {"v2 three-port full", 2, 3, "DB", "Full", false, {50, 50, 50}, Spread::OneLine},
        {"v2 four-port full", 2, 4, "MA", "Full", false, {10, 50, 75, 200}, Spread::Rows},
        {"v2 four-port lower, R superseded",
         2,
         4,
         "RI",
         "Lower",
         false,
         {50, 50, 50, 50},
         Spread::OneLine,
         "75"},
        {"v2 four-port upper, R superseded",
         2,
         4,
         "MA",
         "Upper",
         false,
         {60, 60, 60, 60},
         Spread::OnePerLine,
         "50"},
    };
    const std::vector<double> frequencies = {1e6, 2.5e8, 1e9, 3.2e9};
    unsigned seed = 1;
    for (const Writing& w : writings) {
        SCOPED_TRACE(w.Name);
        // Matrix formats that write one triangle need symmetric matrices, since the other half
        // never reaches the file. The seed advances with each file, so the files differ in their
        // numbers.
        const std::vector<Matrix> s =
            Matrices(w.Ports, frequencies.size(), std::string(w.MatrixFormat) != "Full", seed++);
        const std::string text = WriteFile(w, frequencies, s);
        // Prints the whole generated file when a check below fails.
        SCOPED_TRACE(text);
        const DutData dut = ParseTouchstone(text, w.Ports);
        ASSERT_EQ(dut.Ports, w.Ports);
        EXPECT_EQ(dut.Frequencies, frequencies);
        ASSERT_EQ(dut.S.S11.size(), frequencies.size());
        // The separate Matrix holds all elements only above two ports, where S has no room for
        // them: a three-port at four frequencies gives 4 * 9 = 36. One-ports and two-ports leave
        // it empty.
        EXPECT_EQ(dut.Matrix.size(), w.Ports > 2 ? frequencies.size() * std::size_t(w.Ports * w.Ports) : 0);
        std::vector<DutData> seen;
        for (int port = 1; port <= w.Ports; ++port)
            seen.push_back(DutSeenAtPort(dut, port));
        for (std::size_t k = 0; k < frequencies.size(); ++k) {
            // Computed from the matrices as drawn and not from the text, so faults in writing,
            // reading and renormalising can all show up here.
            const Matrix expected = At50Ohm(s[k], w.References);
            for (int i = 1; i <= w.Ports; ++i)
                for (int j = 1; j <= w.Ports; ++j)
                    ExpectClose(DutSParameter(dut, k, i, j), expected[std::size_t(i - 1)][std::size_t(j - 1)],
                                "S" + std::to_string(i) + std::to_string(j) + " at " + std::to_string(k));
            // Exact equality is right here: S11 and the views from DutSeenAtPort must carry the
            // same numbers as DutSParameter, not values worked out again.
            EXPECT_EQ(dut.S.S11[k], DutSParameter(dut, k, 1, 1));
            for (int port = 1; port <= w.Ports; ++port)
                EXPECT_EQ(seen[std::size_t(port - 1)].S.S11[k], DutSParameter(dut, k, port, port));
        }
    }
}

TEST(TouchstoneMatrix, TheDeviceAtAPortIsAOnePortOfThatPortsReflection) {
    const DutData dut =
        ParseTouchstone("# Hz S RI R 25\n10 0.1 0 0.2 0 0.3 0 0.4 0\n20 0 0 0 0 0 0 0 0\n", 2);
    const DutData first = DutSeenAtPort(dut, 1), second = DutSeenAtPort(dut, 2);
    // Port 1 is the file's S11 bit for bit; port 2 its S22; frequencies and lines go with them.
    for (const DutData* seen : {&first, &second}) {
        EXPECT_EQ(seen->Ports, 1);
        EXPECT_EQ(seen->Frequencies, dut.Frequencies);
        // The numbers are the lines on which the two frequencies stand, counted from 1 with the
        // option line as the first.
        EXPECT_EQ(seen->Lines, (std::vector<int>{2, 3}));
        EXPECT_TRUE(seen->S.S21.empty() && seen->Matrix.empty());
    }
    EXPECT_EQ(first.S.S11, dut.S.S11);
    EXPECT_EQ(second.S.S11, dut.S.S22);
    // 15 Hz lies halfway between the samples at 10 and 20 Hz, so linear interpolation gives their
    // mean.
    EXPECT_EQ(DutLoadAt(second, 15), (dut.S.S22[0] + dut.S.S22[1]) / 2.0);
    // Ports count from 1, so 0 and 3 are the nearest values outside a two-port.
    for (const int port : {0, 3})
        EXPECT_THROW(DutSeenAtPort(dut, port), std::out_of_range);
    EXPECT_THROW(DutSParameter(dut, 0, 1, 3), std::out_of_range);

    // Version 2.0 with one reference at both ports takes the version 1 computation, to the bit.
    const DutData v2 =
        ParseTouchstone("[Version] 2.0\n# Hz S RI\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n"
                        "[Number of Frequencies] 2\n[Reference] 25 25\n[Network Data]\n"
                        "10 0.1 0 0.2 0 0.3 0 0.4 0\n20 0 0 0 0 0 0 0 0\n[End]\n",
                        2);
    EXPECT_EQ(v2.S.S11, dut.S.S11);
    EXPECT_EQ(v2.S.S21, dut.S.S21);
    EXPECT_EQ(v2.S.S12, dut.S.S12);
    EXPECT_EQ(v2.S.S22, dut.S.S22);
}

TEST(TouchstoneMatrix, ReadsHandWrittenVersion2Files) {
    struct Case {
        const char* Name;
        int Ports;
        std::string Text;
        std::vector<double> Frequencies;
        // Only the matrix of the first frequency is compared; the later ones are covered by the
        // frequency list alone.
        std::vector<std::vector<TComplex>> Rows; // the first frequency's matrix at 50 ohm
    };
    // Port 4 of the first file is uncoupled and matched at 100 ohm, which at 50 ohm becomes (100 -
    // 50) / (100 + 50) = 1/3. The other files name no reference and keep their numbers, 50 ohm
    // being the default. In 12_21 order the second number pair is S12. The file with no option
    // line falls back to GHz and magnitude with angle, so 0.5 at 90 degrees reads as 0.5j.
    const std::vector<Case> cases = {
        {"four-port, lower triangle, comments and an information block; port 4 at 100 ohm, alone",
         4,
         "! a measured four-port\n[Version] 2.0 ! first\n# MHz S RI R 75 ! R is superseded\n"
         "[Number of Ports] 4\n[Begin Information]\nanything [Whatever] 1 2 3\n[End Information]\n"
         "[Number of Frequencies] 1\n[Reference] 50 50\n! the other two\n50\n 100\n[Matrix Format] LOWER\n"
         "[Network Data]\n100 0.1 0\n 0.2 0 0.3 0 ! S21 S22\n 0.4 0 0.5 0 0.6 0\n"
         " 0 0 0 0 0 0 0 0\n[End]\n! done\n",
         {100e6},
         {{0.1, 0.2, 0.4, 0}, {0.2, 0.3, 0.5, 0}, {0.4, 0.5, 0.6, 0}, {0, 0, 0, 1.0 / 3}}},
        {"two-port 12_21 with noise data",
         2,
         "[version] 2.0\n# GHz S MA\n[number of ports] 2\n[two-port data order] 12_21\n"
         "[number of frequencies] 2\n[number of noise frequencies] 2\n[network data]\n"
         "1 0.1 0 0.2 0 0.3 0 0.4 0\n2 0.1 0 0.2 0 0.3 0 0.4 0\n[noise data]\n1 1.5 0.3 45 0.4\n"
         "0.5 1.6 0.3 50 0.4\n[end]\n",
         {1e9, 2e9},
         {{0.1, 0.2}, {0.3, 0.4}}},
        {"one-port spread one number a line, no option line",
         1,
         "[Version] 2.0\n[Number of Ports] 1\n[Number of Frequencies] 2\n[Network "
         "Data]\n1\n0.5\n90\n2\n0.25\n"
         "-180\n[End]\n",
         {1e9, 2e9},
         {{{0, 0.5}}}},
        {"version 1 three-port, a row a line",
         3,
         "# Hz S RI\n! rows\n10 0.1 0 0.2 0 0.3 0\n   0.4 0 0.5 0 0.6 0 ! row 2\n\n   0.7 0 0.8 0 0.9 0\n"
         "20 0 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n",
         {10, 20},
         {{0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}, {0.7, 0.8, 0.9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const DutData dut = ParseTouchstone(c.Text, c.Ports);
        ASSERT_EQ(dut.Ports, c.Ports);
        EXPECT_EQ(dut.Frequencies, c.Frequencies);
        for (int i = 1; i <= c.Ports; ++i)
            for (int j = 1; j <= c.Ports; ++j)
                ExpectClose(DutSParameter(dut, 0, i, j), c.Rows[std::size_t(i - 1)][std::size_t(j - 1)],
                            "S" + std::to_string(i) + std::to_string(j));
    }
}

TEST(TouchstoneMatrix, RefusesFaultsNamingTheLineAndTheCause) {
    struct Bad {
        // The port count that the file name promises. 0 stands for a .ts name, which promises
        // none.
        int Ports;
        std::string Text;
        // The line the error must name, counted from 1. 0 is for faults of the file as a whole,
        // such as a missing [End].
        int Line;
        // Only a part of the reason has to match, so some entries leave out its beginning or end.
        std::string Message;
    };
    const std::string v2 = "[Version] 2.0\n# Hz S RI\n";
    const std::string onePort = v2 + "[Number of Ports] 1\n[Number of Frequencies] 2\n";
    const std::string twoPort =
        v2 + "[Number of Ports] 2\n[Two-Port Data Order] 12_21\n[Number of Frequencies] 1\n";
    // One version 1 row of a three-port without the frequency: three pairs, hence six numbers.
    const std::string row3 = " 0 0 0 0 0 0\n";
    // Incomplete frequencies are reported at the line where they begin, and a wrong count at the
    // line of [Number of Frequencies], not where the reader noticed. In the case with no 50 ohm
    // equivalent, S11 = -2 at 150 ohm means Z = 150 * (1 - 2) / (1 + 2) = -50, so Z + 50 is zero
    // and cannot be inverted.
    const std::vector<Bad> files = {
        // The header.
        {1, "[Version] 2.1\n", 1, "Touchstone version \"2.1\" is not read, only version 1 and 2.0 files"},
        {1, "[Version]\n", 1, "[Version] must be followed by the version, 2.0"},
        {1, v2 + "[Version] 2.0\n", 3, "[Version] is given twice"},
        {1, "# Hz S RI\n1 0 0\n[Version] 2.0\n", 3, "[Version] must be the first line that is not a comment"},
        {2, "# Hz S RI\n[Matrix Format] Full\n", 2, "[Matrix Format] belongs to version 2.0 files"},
        {0, "# Hz S RI\n1 0 0\n", 1, "a .ts file must begin with [Version] 2.0"},
        {1, v2 + "[Number of Ports] 1\n[Foo Bar] 3\n", 4, "unknown keyword [Foo Bar]"},
        {1, "! v1\n[Foo]\n", 2, "unknown keyword [Foo]"},
        {1, v2 + "[Number of Ports 1\n", 3, "the keyword \"[Number of Ports 1\" has no closing ]"},
        {2, v2 + "[Number of Ports] 3\n", 3, "[Number of Ports] 3 does not match the file name's .s2p"},
        {0, v2 + "[Number of Ports] 5\n", 3, "the file has 5 ports; files of 1 to 4 ports are read"},
        {1, v2 + "[Number of Ports] one\n", 3,
         "[Number of Ports] must be followed by a whole number above 0"},
        {1, onePort + "[Number of Ports] 1\n", 5, "[Number of Ports] is given twice"},
        {1, v2 + "[Number of Frequencies] 0\n", 3,
         "[Number of Frequencies] must be followed by a whole number"},
        {2, v2 + "[Number of Ports] 2\n[Two-Port Data Order] 12-21\n", 4,
         "must be followed by 12_21 or 21_12"},
        {1, onePort + "[Matrix Format] Diagonal\n", 5, "must be followed by Full, Lower or Upper"},
        {4, v2 + "[Number of Ports] 4\n[Mixed-Mode Order] D2,3 D1,4 C2,3 C1,4\n", 4,
         "mixed-mode data ([Mixed-Mode Order]) is not read"},
        {1, v2 + "[Reference] 50\n", 3, "[Reference] must follow [Number of Ports]"},
        {3, v2 + "[Number of Ports] 3\n[Reference] 50\n 75\n[Number of Frequencies] 1\n", 4,
         "[Reference] gives 2 of the 3 resistances it takes, one per port"},
        {2, v2 + "[Number of Ports] 2\n[Reference] 50\n75 75\n", 5,
         "[Reference] takes one resistance per port, 2 in all"},
        {2, v2 + "[Number of Ports] 2\n[Reference] 50 -50\n", 4,
         "a reference resistance must be above 0 ohm"},
        {1, onePort + "1 0 0\n", 5, "data must follow [Network Data]"},
        {1, onePort + "[Begin Information]\n", 5, "[Begin Information] is not closed by [End Information]"},
        {1, onePort + "[End Information]\n", 5, "[End Information] has no [Begin Information] before it"},
        // What must come before the data.
        {1, v2 + "[Number of Frequencies] 1\n[Network Data]\n", 4,
         "[Number of Ports] must come before [Network Data]"},
        {1, v2 + "[Number of Ports] 1\n[Network Data]\n", 4,
         "[Number of Frequencies] must come before [Network Data]"},
        {2, v2 + "[Number of Ports] 2\n[Number of Frequencies] 1\n[Network Data]\n", 5,
         "a two-port file needs [Two-Port Data Order] before [Network Data]"},
        {3,
         v2 + "[Two-Port Data Order] 12_21\n[Number of Ports] 3\n[Number of Frequencies] 1\n[Network Data]\n",
         3, "[Two-Port Data Order] belongs to two-port files, not to a 3-port"},
        {1, onePort, 0, "the file has no [Network Data]"},
        {1, onePort + "[End]\n", 5, "[End] comes before [Network Data]"},
        {1, onePort + "[Network Data]\n1 0 0\n[Number of Ports] 1\n", 7,
         "[Number of Ports] must come before [Network Data]"},
        {1, onePort + "[Network Data]\n[Network Data]\n", 6, "[Network Data] is given twice"},
        {1, "[Version] 2.0\n[Number of Ports] 1\n[Number of Frequencies] 1\n[Network Data]\n# MHz S RI\n", 5,
         "the option line must come before the data"},
        // The network data and what follows it.
        {1, onePort + "[Network Data]\n1 0 0\n2 0 0\n", 0, "the file ends without [End]"},
        {1, onePort + "[Network Data]\n1 0 0\n[End]\n", 4,
         "[Number of Frequencies] is 2, but the network data holds 1"},
        {1, onePort + "[Network Data]\n1 0 0\n2 0 0\n3 0 0\n[End]\n", 8,
         "the frequency \"3\" is one more than the 2 of [Number of Frequencies]"},
        {2, twoPort + "[Network Data]\n1 0 0 0 0\n0 0\n[End]\n", 7,
         "the frequency \"1\" has 7 of the 9 numbers it takes"},
        {2, twoPort + "[Network Data]\n1 0 0 0 0 0 0 0 0 1\n", 7,
         "more numbers than a frequency takes (9 with the frequency)"},
        // A falling frequency inside the network data is a fault, not the start of noise parameters.
        {2,
         v2 + "[Number of Ports] 2\n[Two-Port Data Order] 21_12\n[Number of Frequencies] 2\n[Network Data]\n"
              "2 0 0 0 0 0 0 0 0\n1 1.5 0.3 45 0.4\n1.5 1.6 0.3 50 0.4\n[End]\n",
         8, "the frequency \"1\" is not above the one before; frequencies must rise"},
        {1, onePort + "[Network Data]\n1 0 0\n2 0 0\n[Noise Data]\n", 8,
         "noise data belongs to two-port files, not to a 1-port"},
        {2, twoPort + "[Network Data]\n1 0 0 0 0 0 0 0 0\n[Noise Data]\n", 8,
         "[Noise Data] needs [Number of Noise Frequencies] before [Network Data]"},
        {1, onePort + "[Network Data]\n1 0 0\n2 0 0\n[End]\n3 0 0\n", 9,
         "nothing but comments may follow [End]"},
        // No 50 ohm equivalent: port 1 at 150 ohm with S11 = -2 leaves I - G S singular.
        {3,
         v2 + "[Number of Ports] 3\n[Number of Frequencies] 1\n[Reference] 150 50 50\n[Network Data]\n"
              "1 -2 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n[End]\n",
         7, "these S-parameters have no equivalent at 50 ohm"},
        // Version 1 files of 3 and 4 ports: each row on a line of its own.
        {3, "# Hz S RI\n1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", 2,
         "a 3-port's frequency and its first row take 7 numbers on their line, this line has 19"},
        {3, "# Hz S RI\n1 0 0 0 0 0 0\n 0 0 0 0 0\n", 3,
         "row 2 of a 3-port takes 6 numbers on a line of its own, this line has 5"},
        {4, "# Hz S RI\n1 0 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n", 4,
         "row 3 of a 4-port takes 8 numbers"},
        {3, "# Hz S RI\n1 0 0 0 0 0 0\n" + row3 + "2 0 0 0 0 0 0\n" + row3 + row3, 2,
         "the frequency \"1\" has 2 of the 3 rows of a 3-port"},
        {3, "# Hz S RI\n1 0 0 0 0 0 0\n" + row3 + row3 + "2 0 0 0 0 0 0\n", 5,
         "the frequency \"2\" has 1 of the 3 rows"},
        {3, "# Hz S RI\n2 0 0 0 0 0 0\n" + row3 + row3 + "1 0 0 0 0 0 0\n" + row3 + row3, 5,
         "the frequency \"1\" is not above the one before"},
    };
    for (const Bad& file : files) {
        SCOPED_TRACE(file.Text);
        try {
            // Reaching the next statement means that the fault was accepted. An exception of
            // another type is not caught here, and GoogleTest reports it as a failure.
            ParseTouchstone(file.Text, file.Ports);
            ADD_FAILURE() << "read without error";
        } catch (const TouchstoneReadError& e) {
            // Line and reason are checked separately and without stopping, so one run shows each
            // entry that is off.
            EXPECT_EQ(e.Line, file.Line) << e.Reason;
            EXPECT_NE(e.Reason.find(file.Message), std::string::npos) << e.Reason;
        }
    }
}

TEST(TouchstoneMatrix, ReadsFilesOfThreeAndFourPortsAndTsFilesByTheirNames) {
    TempDir dir;
    const std::string fourPort =
        "# Hz S RI\n1 0.5 0 0 0 0 0 0 0\n0 0 0.25 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n";
    // The port count is found in the contents here. The same text serves a valid .ts file and,
    // under the name wrong.s3p, a mismatch.
    const std::string tsTwoPort = "[Version] 2.0\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n"
                                  "[Number of Frequencies] 1\n[Network Data]\n1 0 0 0 0 0 0 0.5 0\n[End]\n";
    WriteBytes(dir.File("dut.s3p"), "# Hz S RI\n1 0.5 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n");
    WriteBytes(dir.File("dut.S4P"), fourPort);
    WriteBytes(dir.File("dut.ts"), tsTwoPort);
    // Upper-case endings must work as well. Where the file system ignores case, this writes the
    // previous file again with the same text, and the checks still hold.
    WriteBytes(dir.File("dut.TS"), tsTwoPort);
    WriteBytes(dir.File("v1.ts"), "# Hz S RI\n1 0 0\n");
    WriteBytes(dir.File("wrong.s3p"), tsTwoPort);
    WriteBytes(dir.File("dut.s5p"), "");
    EXPECT_EQ(ReadTouchstoneFile(dir.File("dut.s3p")).Ports, 3);
    const DutData four = ReadTouchstoneFile(dir.File("dut.S4P"));
    EXPECT_EQ(four.Ports, 4);
    // The second row of fourPort starts with S21 = 0 and S22 = 0.25. At the default 50 ohm the
    // value is unchanged, so it can be compared exactly.
    EXPECT_EQ(DutSeenAtPort(four, 2).S.S11[0], TComplex(0.25, 0));
    for (const char* name : {"dut.ts", "dut.TS"}) {
        const DutData ts = ReadTouchstoneFile(dir.File(name));
        EXPECT_EQ(ts.Ports, 2);
        EXPECT_EQ(ts.S.S22[0], TComplex(0.5, 0));
    }

    // Returns a fixed text when the read succeeds, so an accepted file fails the comparison
    // instead of passing unnoticed.
    const auto message = [](const std::string& name) {
        try {
            ReadTouchstoneFile(name);
        } catch (const TouchstoneReadError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // The full message is the quoted path, the line and the reason. Without a port count in its
    // name, a .ts file cannot be read as version 1.
    EXPECT_EQ(message(dir.File("v1.ts")),
              "\"" + dir.File("v1.ts") + "\": line 1: a .ts file must begin with [Version] 2.0");
    // The contents are valid on their own; only the two ports against the .s3p name cause the
    // refusal, at the line of the keyword.
    EXPECT_EQ(message(dir.File("wrong.s3p")),
              "\"" + dir.File("wrong.s3p") +
                  "\": line 2: [Number of Ports] 2 does not match the file name's .s3p");
    EXPECT_NE(message(dir.File("dut.s5p")).find("a DUT file must end in .s1p, .s2p, .s3p, .s4p or .ts"),
              std::string::npos);
}

} // namespace
} // namespace zemra
