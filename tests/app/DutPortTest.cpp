/*
 * Checks that a chosen port of a multi-port DUT file is the reflection the circuit sees, and that
 * the choice survives closing the window. The expected curve is worked out here, apart from the
 * program: the matrices in Coupler are written to a file by CouplerFile(), loaded through the
 * window, and compared with the same matrices converted by At50(). Ports have their own reference
 * resistances, so an entry read straight from the file would not match.
 */
#include "AppTestSupport.h"
#include "PartFiles.h"
#include "app/TResponseFrm.h"
#include "settings/ResponseSettings.h"

#include <QComboBox>
#include <array>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace zemra::test {
namespace {

using Matrix = std::array<std::array<TComplex, 3>, 3>;

Matrix Product(const Matrix& a, const Matrix& b) {
    // Starts from zeros because the loop adds into each entry.
    Matrix p{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                p[i][j] += a[i][k] * b[k][j];
    return p;
}

// By the adjugate: a 3 by 3 matrix needs no elimination.
Matrix Inverse(const Matrix& m) {
    Matrix adjugate{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Row j and column i are left out, which already transposes the cofactors, and taking
            // the other indices cyclically supplies the sign. For i = 0, j = 1 the entry is
            // m[2][1] m[0][2] - m[2][2] m[0][1], the negative minor, with no factor of -1 needed.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            adjugate[i][j] = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
        }
    // The first row of the matrix times the first column of the adjugate. It must not be zero, as
    // every entry is divided by it.
    const TComplex determinant =
        m[0][0] * adjugate[0][0] + m[0][1] * adjugate[1][0] + m[0][2] * adjugate[2][0];
    for (auto& row : adjugate)
        for (TComplex& x : row)
            x /= determinant;
    return adjugate;
}

// The matrix measured against the real reference resistances `r`, seen against 50 ohm at every port:
// Z = D (I - S)^-1 (I + S) D with D = diag(sqrt(r)), then S' = (Z - 50)(Z + 50)^-1.
Matrix At50(const Matrix& s, const std::array<double, 3>& r) {
    Matrix minus{}, plus{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            minus[i][j] = (i == j ? 1.0 : 0.0) - s[i][j];
            plus[i][j] = (i == j ? 1.0 : 0.0) + s[i][j];
        }
    // Up to here the impedances are relative to the reference resistances. The loop below scales
    // entry i, j by sqrt(r[i] r[j]), the same as multiplying by D on both sides; entry 0, 1 gets
    // sqrt(50 * 75), about 61.2.
    Matrix z = Product(Inverse(minus), plus);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            z[i][j] *= std::sqrt(r[i] * r[j]);
    Matrix zMinus = z, zPlus = z;
    // 50 ohm at every port is 50 times the identity, so only the diagonal changes.
    for (int i = 0; i < 3; ++i) {
        zMinus[i][i] -= 50.0;
        zPlus[i][i] += 50.0;
    }
    return Product(zMinus, Inverse(zPlus));
}

// A three-port, a coupler say, at 1 and 2 GHz, measured against 50, 75 and 60 ohm.
const std::array<double, 3> References{50, 75, 60};
// The diagonal entries differ from each other at both frequencies, so the ports can be told apart.
const std::array<Matrix, 2> Coupler{{
    {{{TComplex(0.2, 0.1), TComplex(0.3, -0.2), TComplex(0.1, 0)},
      {TComplex(0.3, -0.2), TComplex(0.4, 0.3), TComplex(0, 0.2)},
      {TComplex(0.1, 0), TComplex(0, 0.2), TComplex(-0.3, 0.1)}}},
    {{{TComplex(-0.1, 0.25), TComplex(0.5, 0.1), TComplex(0.05, -0.1)},
      {TComplex(0.5, 0.1), TComplex(-0.35, -0.2), TComplex(0.15, 0.15)},
      {TComplex(0.05, -0.1), TComplex(0.15, 0.15), TComplex(0.25, 0.3)}}},
}};

QByteArray CouplerFile() {
    // Different resistances per port need the [Reference] keyword of Touchstone version 2; the R
    // 50 of the option line is one value for all ports.
    std::string text = "[Version] 2.0\n# GHz S RI R 50\n[Number of Ports] 3\n[Number of Frequencies] 2\n"
                       "[Reference] 50 75 60\n[Network Data]\n";
    for (std::size_t k = 0; k < Coupler.size(); ++k) {
        // The frequency in the file's unit, GHz: 1 and 2, which ExpectSeenAt() expects back as 1e9
        // and 2e9. It stands only before the first row of a matrix.
        text += std::to_string(k + 1);
        for (const auto& row : Coupler[k]) {
            for (const TComplex& x : row)
                text += " " + testing::Exact(x.real()) + " " + testing::Exact(x.imag());
            text += "\n";
        }
    }
    text += "[End]\n";
    return QByteArray::fromStdString(text);
}

class DutPortTest : public WindowTest {
protected:
    // Needs Show() first, as the shortcut is sent to the main window.
    TResponseFrm& Open() {
        QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
        TResponseFrm* response = Response();
        EXPECT_NE(response, nullptr);
        response->WaitForCurves();
        return *response;
    }
    void LoadDut(const QString& name) {
        // The answer has to be in place before the click, which opens the file dialog.
        dialogAnswer_ = PathOf(name);
        Click("btLoadDut");
        Response()->WaitForCurves();
    }
    // With the action None the curve is the DUT itself: Skk renormalised to 50 ohm at every port.
    void ExpectSeenAt(int dutPort) {
        Response()->WaitForCurves();
        const ResponseTrace& trace = Response()->Trace();
        // Checked before the loop indexes the curve: a trace of another length ends the helper
        // here.
        ASSERT_EQ(trace.Frequencies, (std::vector<double>{1e9, 2e9}));
        for (std::size_t k = 0; k < Coupler.size(); ++k) {
            // Ports count from 1 in the program and from 0 in the matrix.
            const TComplex expected = At50(Coupler[k], References)[dutPort - 1][dutPort - 1];
            EXPECT_NEAR(trace.Reflection[k].real(), expected.real(), 1e-12)
                << "port " << dutPort << " at " << k;
            EXPECT_NEAR(trace.Reflection[k].imag(), expected.imag(), 1e-12)
                << "port " << dutPort << " at " << k;
        }
    }
};

TEST_F(DutPortTest, TheChosenPortOfAThreePortFileIsWhatTheCircuitSeesAndIsKept) {
    WriteFile(QStringLiteral("coupler.s3p"), CouplerFile());
    WriteFile(QStringLiteral("dut.s1p"), "# MHz S MA R 50\n100 0.5 30\n3000 0.2 -60\n");
    Show(AnalyzerEdition::FourPort);
    {
        TResponseFrm& response = Open();
        auto* choice = Find<QComboBox>("cbDutPort");
        EXPECT_FALSE(choice->isVisible()) << "no DUT file";
        LoadDut(QStringLiteral("coupler.s3p"));
        const QStringList filter = dialogs_.back().NameFilters;
        // Patterns in both cases matter where file names are case-sensitive.
        for (const char* pattern : {"*.s1p", "*.s3p", "*.s4p", "*.ts", "*.S4P", "*.TS"})
            EXPECT_TRUE(filter.front().contains(QLatin1String(pattern))) << pattern;
        EXPECT_TRUE(choice->isVisible());
        EXPECT_EQ(choice->count(), 3);
        EXPECT_EQ(response.DutPort(0), 1) << "the default";
        ExpectSeenAt(1);
        // Index 1 in the list is port 2 of the file.
        Choose("cbDutPort", 1);
        ExpectSeenAt(2);
        EXPECT_EQ(response.DutPort(0), 2);

        // Another test port has a file of its own, and no choice without one.
        Choose("cbPort", 1);
        EXPECT_FALSE(choice->isVisible());
        LoadDut(QStringLiteral("dut.s1p"));
        EXPECT_FALSE(choice->isVisible()) << "a one-port file";
        Choose("cbPort", 0);
    }
    Close();
    // The digit in the key is the test port counted from 1, the value the DUT port, so this is
    // test port 1 seeing port 2 of its file.
    EXPECT_TRUE(ReadFile(QString::fromLatin1(ResponseSettingsFileName)).contains("\r\nDutPort1=2\r\n"));

    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    EXPECT_EQ(response.DutPort(0), 2);
    ExpectSeenAt(2);
    EXPECT_EQ(Find<QComboBox>("cbDutPort")->currentIndex(), 1);
    // A new file starts at its port 1.
    LoadDut(QStringLiteral("coupler.s3p"));
    ExpectSeenAt(1);
}

// A kept port the file no longer has (it was rewritten with fewer ports) is its port 1.
TEST_F(DutPortTest, AKeptPortTheFileNoLongerHasIsItsFirst) {
    WriteFile(QStringLiteral("coupler.s3p"), CouplerFile());
    // Written before Show() so that the window finds it on opening. Port 4 is one more than the
    // three ports in the file.
    WriteFile(QString::fromLatin1(ResponseSettingsFileName),
              "[Response]\r\nDutFile1=" + PathOf(QStringLiteral("coupler.s3p")).toLocal8Bit() +
                  "\r\nDutPort1=4\r\n");
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    EXPECT_EQ(response.DutPort(0), 1);
    ExpectSeenAt(1);
    // The fallback to port 1 happens without a message box.
    EXPECT_TRUE(messages_.empty());
}

} // namespace
} // namespace zemra::test
