#pragma once

#include "tuning/Report.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <utility>

namespace zemra {

// What the Response window adds to a port's report: its own texts and the plots as drawn.
struct ReportPage {
    QString Title; // the window's title
    int Port = 0;  // from 0
    QString Action;
    // The DUT: its file's name without the folder ("none" without one), and the port of a file of
    // several ports the circuit sees ("2 of 3"), empty for a one-port file.
    QString DutFile;
    QString DutPort;
    // How a DUT read from the analyzer was taken ("measured, port 1, 14:02:11"), empty for a file.
    QString Measured;
    QString Drawn;
    QStringList Markers;
    QString Program; // the program's name and version
    QDateTime Made;
    QImage Smith;
    QImage Plot;
};

// The page as HTML, self-contained: the plots are PNG inside it (data: URIs). Every text taken from a
// file or the user is escaped; numbers are written the same in every locale.
QString ReportHtml(const ReportPage& page, const Report& report);
// The page as UTF-8, a file of its own.
QByteArray ReportHtmlFile(const ReportPage& page, const Report& report);
// The same page laid out on A4 as PDF. Throws std::runtime_error when it cannot be made.
QByteArray ReportPdfFile(const ReportPage& page, const Report& report);

// The HTML file of a name chosen in the dialog and the PDF beside it: "board.html" and "board.pdf";
// a name without ".html" or ".htm" is the HTML file's as it is, with ".pdf" added for the PDF.
std::pair<QString, QString> ReportFileNames(const QString& chosen);

} // namespace zemra
