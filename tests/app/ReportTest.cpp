/*
 * Checks the report saved from the response window: the HTML page with its sections, figures and
 * embedded plots, and the PDF written next to it. The main window must be shown first, since the
 * response window is opened from it by a key press. Curves, part rows and band figures are waited
 * for before the report is saved, because the page is checked for their results. Part file, DUT
 * file and report dialogs all answer with dialogAnswer_, so it is set anew before each. The naming
 * of the two files is checked on its own, without a window.
 */
#include "AppTestSupport.h"
#include "DutFiles.h"
#include "PartFiles.h"
#include "app/ReportPage.h"
#include "app/TResponseFrm.h"
#include "app/Version.h"

#include <QImage>
#include <QRegularExpression>
#include <complex>
#include <numbers>

namespace zemra::test {
namespace {

// A name no HTML may carry as it is; Windows refuses "<", ">" and the double quote in file names.
#ifdef _WIN32
const QString HostilePart =
    QStringLiteral("R&D 'lab' <part>.s2p").remove(QLatin1Char('<')).remove(QLatin1Char('>'));
// With the angle brackets removed, the ampersand is the only character left to escape; the
// apostrophes stay as they are.
const QString EscapedPart = QStringLiteral("R&amp;D 'lab' part.s2p");
#else
// Put into the page unescaped, this name would become an img element with a script handler. It
// also has an ampersand and double quotes, so the four characters that need escaping all occur.
const QString HostilePart = QStringLiteral("<img src=x onerror=alert(1)> & \"co\".s2p");
const QString EscapedPart = QStringLiteral("&lt;img src=x onerror=alert(1)&gt; &amp; &quot;co&quot;.s2p");
#endif

class ReportTest : public WindowTest {
protected:
    // Sends Ctrl+R to the main window, so Show has to come first. It returns only after the curves
    // are there, which lets a test save a report straight away.
    TResponseFrm& Open() {
        QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
        TResponseFrm* response = Response();
        EXPECT_NE(response, nullptr);
        response->WaitForCurves();
        return *response;
    }
};

TEST_F(ReportTest, SaveReportWritesTheWholePageAndThePdfBesideIt) {
    Show();
    // The port's inductor is a measured part under a name that would be markup.
    WriteFile(HostilePart, QByteArray::fromStdString(zemra::testing::PartFileText(
                               {1e9, 2e9, 3e9},
                               [](double f) {
                                   // The impedance of 3.3 nH with 0.4 ohm in series, about 20.7
                                   // ohm of reactance at 1 GHz. The part is therefore listed as an
                                   // L with a value in nH.
                                   return std::complex<double>{0.4, 2 * std::numbers::pi * f * 3.3e-9};
                               },
                               false)));
    // Both answers have to be in place before the menu call, which asks for the file and its
    // fixture.
    dialogAnswer_ = PathOf(HostilePart);
    fixtureAnswer_ = 0;
    window_->ChooseElementMenu(0, ElementMenuChoice::PartFile);
    window_->WaitForPartRows();
    WriteFile(QStringLiteral("antenna.s1p"), QByteArray::fromStdString(zemra::testing::AntennaFile()));

    TResponseFrm& response = Open();
    // A fixed clock makes the time printed in the page predictable.
    response.SetClock([] { return QDateTime(QDate(2027, 1, 4), QTime(21, 40)); });
    dialogAnswer_ = PathOf(QStringLiteral("antenna.s1p"));
    Click("btLoadDut");
    // Saving earlier could miss the band figures, which the page is checked for below.
    response.WaitForBand();

    dialogAnswer_ = PathOf(QStringLiteral("board.html"));
    Click("btSaveReport");
    EXPECT_EQ(dialogs_.back().DialogKind, FileDialogRequest::Save);
    EXPECT_EQ(dialogs_.back().DefaultSuffix, QStringLiteral("html"));
    // The streamed text is evaluated only when the check fails, so front is not called on an empty
    // list.
    EXPECT_TRUE(messages_.empty()) << messages_.front().Text.toStdString();

    const QString html = QString::fromUtf8(ReadFile(QStringLiteral("board.html")));
    for (const char* section : {"id=\"plots\"", "id=\"dut\"", "id=\"circuit\"", "id=\"band\"", "id=\"bom\""})
        EXPECT_TRUE(html.contains(QLatin1String(section))) << section;
    EXPECT_TRUE(html.contains(QStringLiteral("2027-01-04 21:40")));
    EXPECT_TRUE(html.contains(QStringLiteral("Zemra PXI ") + FileVersionText()));
    EXPECT_TRUE(html.contains(QStringLiteral("antenna.s1p")));
    EXPECT_TRUE(html.contains(QStringLiteral("Series L - Shunt C")));
    EXPECT_TRUE(html.contains(QStringLiteral("Marker 1 at ")));
    EXPECT_TRUE(html.contains(QStringLiteral("Worst return loss")));
    EXPECT_TRUE(html.contains(QStringLiteral("trials within")));
    EXPECT_TRUE(html.contains(QStringLiteral("Worst tolerance corner")));
    EXPECT_FALSE(html.contains(QStringLiteral("No band figures")));

    // The part file's name in the circuit and in the bill of materials, escaped each time.
    EXPECT_EQ(html.count(EscapedPart), 2) << html.toStdString();
    EXPECT_FALSE(html.contains(HostilePart));
    // The page has img elements of its own for the plots, but their source is a quoted data
    // address. An unquoted x could only come from the part's name.
    EXPECT_FALSE(html.contains(QStringLiteral("<img src=x")));
    // The value is left open as a number in nH because it is worked out from the part file. The
    // name is escaped for the pattern as well, since its dot and parentheses would otherwise act
    // as regular expression syntax.
    const QRegularExpression bomRow(
        QStringLiteral("<tr><td>1</td><td>series</td><td>L</td><td>[0-9.]+ nH</td>"
                       "<td></td><td>") +
        QRegularExpression::escape(EscapedPart));
    EXPECT_TRUE(html.contains(bomRow)) << html.toStdString();

    // Both plots inside the page, as the window drew them.
    const QRegularExpression image(QStringLiteral("<img src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\""));
    auto images = image.globalMatch(html);
    int plots = 0;
    // Each match is decoded back into a picture, so a damaged or empty image fails even if the
    // element is there. The loop's own step counts the plots.
    for (; images.hasNext(); ++plots) {
        QImage plot;
        EXPECT_TRUE(plot.loadFromData(QByteArray::fromBase64(images.next().captured(1).toLatin1()), "PNG"));
        EXPECT_FALSE(plot.isNull());
    }
    EXPECT_EQ(plots, 2);

    EXPECT_TRUE(ReadFile(QStringLiteral("board.pdf")).startsWith("%PDF"));
}

TEST_F(ReportTest, WithoutADutTheReportSaysWhyItHasNoBandFigures) {
    Show();
    TResponseFrm& response = Open();
    // Calls SaveReport directly, without button or dialog, and with the short extension, which
    // must give way to .pdf just as .html does.
    response.SaveReport(PathOf(QStringLiteral("bare.htm")));
    Settle();
    const QString html = QString::fromUtf8(ReadFile(QStringLiteral("bare.htm")));
    EXPECT_TRUE(html.contains(QStringLiteral("No band figures: load a DUT file.")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>none</td>"))) << "no DUT file, no part file";
    EXPECT_TRUE(ReadFile(QStringLiteral("bare.pdf")).startsWith("%PDF"));
}

TEST(ReportFileNames, PutThePdfBesideTheHtml) {
    // An .html or .htm ending, in either case, is replaced by .pdf. With any other name .pdf is
    // appended, so board.v2 becomes board.v2.pdf and keeps its own dotted ending. The HTML path is
    // left exactly as chosen, even without an extension.
    const struct {
        const char* Chosen;
        const char* Pdf;
    } cases[] = {{"/data/board.html", "/data/board.pdf"},
                 {"/data/Board.HTM", "/data/Board.pdf"},
                 {"/data/board", "/data/board.pdf"},
                 {"/data/board.v2", "/data/board.v2.pdf"}};
    for (const auto& c : cases) {
        const auto [html, pdf] = ReportFileNames(QString::fromLatin1(c.Chosen));
        EXPECT_EQ(html, QString::fromLatin1(c.Chosen));
        EXPECT_EQ(pdf, QString::fromLatin1(c.Pdf));
    }
}

} // namespace
} // namespace zemra::test
