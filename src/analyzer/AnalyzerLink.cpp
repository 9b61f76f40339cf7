#include "AnalyzerLink.h"

#include "Touchstone.h"

#include <QDateTime>
#include <QLocale>

namespace zemra {

std::string WindowDateText() {
#ifdef Q_OS_WIN
    // The C runtime's date format on Windows is its own "C" locale's, not the user's.
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    QString text = locale.toString(now.date(), QLocale::ShortFormat);
    if (now.time().hour() != 0 || now.time().minute() != 0 || now.time().second() != 0) {
        text += QLatin1Char(' ') + locale.toString(now.time(), QLocale::LongFormat);
    }
    return text.toLocal8Bit().toStdString();
#else
    // Qt has set the C library's locale to the user's: the C library writes the user's format.
    return CurrentDateText();
#endif
}

AnalyzerLink::AnalyzerLink(AnalyzerEdition edition, AnalyzerLinkSource& source, AnalyzerLinkView& view,
                           std::unique_ptr<ApplyClock> clock, std::unique_ptr<DeferralTimer> timer)
    : source_(source), view_(view), engine_(edition, *this, *this, std::move(clock), std::move(timer)) {}

} // namespace zemra
