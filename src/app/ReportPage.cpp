/*
 * Builds the report of one port's matching circuit as a single HTML page and prints that same page
 * to PDF, so both files carry the same content. Small helpers format numbers and escape texts, two
 * table builders join them into rows, and the sections for elements, band figures and bill of
 * materials are put together in page order. The table builders insert cells as they come, so
 * whoever fills a cell must escape free text first. Plots are embedded in the page as data, which
 * leaves the HTML with no side files. A plot that cannot be encoded, or a PDF that does not come
 * out, ends in an exception.
 */
#include "app/ReportPage.h"

#include "app/NativeNames.h"
#include "model/Topology.h"
#include "ui/MeasureUnits.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

namespace zemra {
namespace {

constexpr double Mega = 1e6;

// Numbers with QString::number are written the same in every locale.
QString Number(double value, int digits = 4) {
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Counts significant digits, not decimals: 13.5621 becomes 13.56 with the default 4.
    // Frequencies in MHz ask for 7, as 2441.75 would otherwise shrink to 2442.
    return QString::number(value, 'g', digits);
}

QString Db(double value) {
    return Number(value) + QStringLiteral(" dB");
}

// Takes a fraction, not a percentage: 0.05 gives "5 %".
QString Percent(double share) {
    return Number(share * 100, 4) + QStringLiteral(" %");
}

QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// Names the tuning module keeps are 8-bit, in the system's code page.
QString Escaped(const std::string& text) {
    // Decoded first and escaped after, as the escaping works on characters, not on code page
    // bytes.
    return Escaped(FromLocal8Bit(text));
}

QString Latin1(std::string_view text) {
    // A string_view need not end in a zero byte, so its length is passed along.
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString ValueText(const TMeasureUnits& units, double value) {
    return QString::fromStdString(FormatWithUnit(units, value));
}

QString PositionText(Position where) {
    return where == Position::Series ? QStringLiteral("series") : QStringLiteral("shunt");
}

// A two-column table of names and texts already escaped.
QString Fields(std::initializer_list<std::pair<QString, QString>> rows) {
    QString html = QStringLiteral("<table class=\"fields\">\n");
    // Both texts go in with one arg call: a "%1" inside a name or value stays as it is, where two
    // chained calls could replace it.
    for (const auto& [name, value] : rows)
        html += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(name, value);
    return html + QStringLiteral("</table>\n");
}

// A table with a header row; the cells are escaped already.
QString Table(const QStringList& header, const QList<QStringList>& rows) {
    // Rows are not checked against the header; each caller has to give as many cells per row, in
    // the same order, as it gives header names.
    QString html = QStringLiteral("<table class=\"grid\">\n<tr>");
    for (const QString& name : header)
        html += QStringLiteral("<th>%1</th>").arg(name);
    html += QStringLiteral("</tr>\n");
    for (const QStringList& row : rows) {
        html += QStringLiteral("<tr>");
        for (const QString& cell : row)
            html += QStringLiteral("<td>%1</td>").arg(cell);
        html += QStringLiteral("</tr>\n");
    }
    return html + QStringLiteral("</table>\n");
}

QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The only sign of a failed encoding is save's false; without the throw the page would carry a
    // broken picture.
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("a plot could not be encoded as PNG");
    return bytes;
}

QString Image(const QImage& image, const QString& alt) {
    // A plot that was not drawn leaves its place empty rather than failing the report.
    if (image.isNull())
        return {};
    const QString source =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(Png(image).toBase64());
    // The size in the page is the logical one: an image 1600 pixels wide with a device pixel ratio
    // of 2 is shown 800 wide and keeps its finer pixels for print.
    const QSize size = image.deviceIndependentSize().toSize();
    return QStringLiteral("<img src=\"%1\" alt=\"%2\" width=\"%3\" height=\"%4\">")
        .arg(source, alt)
        .arg(size.width())
        .arg(size.height());
}

QString ElementsTable(const Report& report) {
    QList<QStringList> rows;
    int place = 0;
    // The rows keep the order of report.Elements, and the place counted from 1 is shown as the
    // distance from the test port, so that order must run from the port outwards.
    for (const ReportElement& e : report.Elements) {
        ++place;
        // A part file overrides the rest: both value and loss read "as measured", even if a Q or a
        // loss value is set as well.
        const bool measured = !e.PartFile.empty();
        // Without a part file a given Q comes next, for example "Q 50 at 100 MHz (constant)"; only
        // without a Q is the loss slot shown with its own unit.
        const QString loss = measured ? QStringLiteral("as measured")
                             : e.Q    ? QStringLiteral("Q %1 at %2 MHz (%3)")
                                         .arg(Number(*e.Q), Number(e.QFrequency / Mega, 7),
                                              e.Law == LossLaw::SkinEffect ? QStringLiteral("skin effect")
                                                                           : QStringLiteral("constant"))
                                   : Latin1(SlotNames[std::size_t(CodeOf(e.LossSlot))]) +
                                         QStringLiteral(" = ") + ValueText(UnitsOf(e.LossSlot), e.Loss);
        QString part = QStringLiteral("none");
        if (!e.PartFile.empty())
            part = Escaped(e.PartFile);
        else if (!e.Library.empty())
            part = QStringLiteral("library ") + Escaped(e.Library);
        rows << QStringList{QString::number(place),
                            PositionText(e.Where),
                            Latin1(SlotNames[std::size_t(CodeOf(e.ValueSlot))]),
                            measured ? QStringLiteral("as measured")
                                     : ValueText(UnitsOf(e.ValueSlot), e.Value),
                            loss,
                            part};
    }
    return Table({QStringLiteral("From the test port"), QStringLiteral("Position"), QStringLiteral("Element"),
                  QStringLiteral("Value"), QStringLiteral("Loss"), QStringLiteral("Part file")},
                 rows);
}

QString BandSection(const Report& report) {
    // Without band figures the reason takes the section's place; past this line Band may be
    // dereferenced.
    if (!report.Band)
        return QStringLiteral("<p>No band figures: %1.</p>\n").arg(Escaped(report.BandProblem));
    const ReportBand& b = *report.Band;
    QStringList bands;
    // Edges are held in Hz: 2.4e9 to 2.4835e9 reads "2400 to 2483.5 MHz".
    for (const FrequencyBand& band : b.Bands)
        bands << QStringLiteral("%1 to %2 MHz").arg(Number(band.Low / Mega, 7), Number(band.High / Mega, 7));
    const std::array<double, 2>& t = b.Tolerances;
    // Equal tolerances are written once: 0.05 twice gives ±5 %, while 0.05 and 0.02 give ±5 % and
    // ±2 %. Like the other cells it is HTML already, so it must not be escaped again.
    const QString within =
        t[0] == t[1] ? QStringLiteral("&plusmn;") + Percent(t[0])
                     : QStringLiteral("&plusmn;%1 and &plusmn;%2").arg(Percent(t[0]), Percent(t[1]));
    // The yield is a fraction as well: 0.953 with 1000 trials starts the line "95.3 % of 1000
    // trials".
    return Fields({
        {QStringLiteral("Bands"), bands.join(QStringLiteral(", "))},
        {QStringLiteral("Target"), QStringLiteral("return loss of at least %1").arg(Db(b.TargetDb))},
        {QStringLiteral("Judged at"), QStringLiteral("%1 DUT frequencies").arg(b.Frequencies)},
        {QStringLiteral("Worst return loss"), Db(b.Score.WorstDb)},
        {QStringLiteral("Mean return loss"), Db(b.Score.MeanDb)},
        {QStringLiteral("Worst delivered power"), Db(b.Score.WorstPowerDb)},
        {QStringLiteral("Mean delivered power"), Db(b.Score.MeanPowerDb)},
        {QStringLiteral("Circuit loss, largest"), Db(b.Score.CircuitLossDb)},
        {QStringLiteral("Yield"), QStringLiteral("%1 of %2 trials within %3 reach %4 at every frequency")
                                      .arg(Percent(b.Yield.Yield))
                                      .arg(b.Yield.Trials)
                                      .arg(within, Db(b.TargetDb))},
        {QStringLiteral("Worst tolerance corner"),
         QStringLiteral("return loss %1").arg(Db(b.Yield.WorstCornerDb))},
    });
}

// Matches the exact letters; any other part name gives null, and the caller then has no unit to
// write a value with.
const TMeasureUnits* BomUnits(const std::string& element) {
    if (element == "L")
        return &InductanceUnits();
    if (element == "C")
        return &CapacitanceUnits();
    if (element == "R")
        return &ResistanceUnits();
    return nullptr;
}

QString BomSection(const Report& report) {
    // The problem is tested first, so that an empty list caused by it is not reported as a circuit
    // without parts.
    if (!report.BomProblem.empty())
        return QStringLiteral("<p>No bill of materials: %1.</p>\n").arg(Escaped(report.BomProblem));
    if (report.Bom.empty())
        return QStringLiteral("<p>The circuit fits no parts.</p>\n");
    QList<QStringList> rows;
    for (const BomRow& row : report.Bom) {
        const TMeasureUnits* units = BomUnits(row.Element);
        // A value cell is filled only for a known unit and a value above 0, and a tolerance cell
        // only where one is given; otherwise the cell stays blank but is still added, to keep the
        // columns in line.
        rows << QStringList{QString::number(row.Pad),
                            PositionText(row.Where),
                            Escaped(row.Element),
                            units != nullptr && row.Value > 0 ? ValueText(*units, row.Value) : QString(),
                            row.Tolerance ? QStringLiteral("&plusmn;") + Percent(*row.Tolerance) : QString(),
                            Escaped(row.PartFile)};
    }
    return Table({QStringLiteral("Pad"), QStringLiteral("Position"), QStringLiteral("Part"),
                  QStringLiteral("Value"), QStringLiteral("Tolerance"), QStringLiteral("Part file")},
                 rows);
}

} // namespace

QString ReportHtml(const ReportPage& page, const Report& report) {
    const QString title = QStringLiteral("Matching circuit of test port %1").arg(page.Port + 1);
    // %1 stands twice, in the title and in the heading, and one arg call fills both. Any percent
    // sign followed by a digit added to the style text would be taken for a placeholder too.
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
                       "<style>\nbody { font-family: sans-serif; margin: 2em; }\n"
                       "table { border-collapse: collapse; margin-bottom: 1em; }\n"
                       "th, td { border: 1px solid #999; padding: 3px 8px; text-align: left; }\n"
                       "table.fields th { background: #eee; }\ntable.grid th { background: #ddd; }\n"
                       "</style>\n</head>\n<body>\n<h1>%1</h1>\n<p class=\"made\">%2, %3</p>\n")
            .arg(Escaped(title), Escaped(page.Program),
                 page.Made.toString(QStringLiteral("yyyy-MM-dd HH:mm")));

    html += QStringLiteral("<h2 id=\"plots\">Plots</h2>\n<p>%1 %2</p>\n")
                .arg(Image(page.Smith, QStringLiteral("Smith chart")),
                     Image(page.Plot, QStringLiteral("Return loss and |S21| over frequency")));
    // Each line is escaped on its own before the join, so the line breaks put between them remain
    // markup.
    QStringList markers;
    for (const QString& line : page.Markers)
        markers << Escaped(line);
    // An empty DUT port is read by the file: with the file "none" it is "none" too, with any other
    // name the file counts as having a single port, "1 of 1".
    html += QStringLiteral("<h2 id=\"dut\">DUT</h2>\n") +
            Fields({{QStringLiteral("DUT file"), Escaped(page.DutFile)},
                    {QStringLiteral("DUT port"), !page.DutPort.isEmpty() ? Escaped(page.DutPort)
                                                 : page.DutFile == QStringLiteral("none")
                                                     ? QStringLiteral("none")
                                                     : QStringLiteral("1 of 1")},
                    {QStringLiteral("Measurement"), page.Measured.isEmpty() ? QStringLiteral("none")
                                                                         : Escaped(page.Measured)},
                    {QStringLiteral("Drawn"), Escaped(page.Drawn)},
                    {QStringLiteral("Markers"), markers.join(QStringLiteral("<br>\n"))}});
    html += QStringLiteral("<h2 id=\"circuit\">Circuit</h2>\n") +
            Fields({{QStringLiteral("Test port"), QString::number(page.Port + 1)},
                    {QStringLiteral("Action"), Escaped(page.Action)},
                    {QStringLiteral("Circuit"), Escaped(report.CircuitName)}});
    // A circuit without elements gets no table, not one with only a header.
    if (!report.Elements.empty())
        html += ElementsTable(report);
    html += QStringLiteral("<h2 id=\"band\">Band, yield and corners</h2>\n") + BandSection(report);
    html += QStringLiteral("<h2 id=\"bom\">Bill of materials</h2>\n") + BomSection(report);
    html += QStringLiteral("</body>\n</html>\n");
    return html;
}

QByteArray ReportHtmlFile(const ReportPage& page, const Report& report) {
    // UTF-8 has to match the charset named in the page's head.
    return ReportHtml(page, report).toUtf8();
}

QByteArray ReportPdfFile(const ReportPage& page, const Report& report) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // Writer and document live in a block of their own, so both are gone, and whatever the
        // writer still puts out on closing is in bytes, before the check below.
        QPdfWriter writer(&buffer);
        writer.setTitle(page.Title);
        writer.setCreator(page.Program);
        // Set before printing, since the document is broken into pages by the writer's page size
        // and margins.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        // The document reads the plots from their data: URIs as a browser does.
        QTextDocument document;
        document.setHtml(ReportHtml(page, report));
        document.print(&writer);
    }
    // print returns nothing, so failure is read from the output: a PDF begins with this mark, and
    // empty or other bytes are refused.
    if (!bytes.startsWith("%PDF"))
        throw std::runtime_error("the PDF could not be made");
    return bytes;
}

// Gives the HTML name, exactly as chosen, and the PDF name beside it. "board.HTML" pairs with
// "board.pdf"; a name without either suffix is only extended, so "board.v2" pairs with
// "board.v2.pdf" and keeps its dot part.
std::pair<QString, QString> ReportFileNames(const QString& chosen) {
    for (const QString& suffix : {QStringLiteral(".html"), QStringLiteral(".htm")})
        if (chosen.endsWith(suffix, Qt::CaseInsensitive))
            return {chosen, chosen.left(chosen.size() - suffix.size()) + QStringLiteral(".pdf")};
    return {chosen, chosen + QStringLiteral(".pdf")};
}

} // namespace zemra
