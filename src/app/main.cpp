/*
 * Starts the window program. The edition is chosen at compile time and goes to the main window
 * together with a factory that builds the response window on request. Exceptions are stopped at
 * two levels: notify() catches those that leave an event handler and lets the event loop go on,
 * while main() catches those thrown while the window is being set up, and the program then ends
 * after the error box.
 */
#include "app/TCommonFrm.h"
#include "app/TResponseFrm.h"
#include "fileio/TemporaryFiles.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <exception>
#include <utility>

namespace {

#if defined(ZEMRA_EDITION_FourPort)
constexpr zemra::AnalyzerEdition BuildEdition = zemra::AnalyzerEdition::FourPort;
#elif defined(ZEMRA_EDITION_TwoPort)
constexpr zemra::AnalyzerEdition BuildEdition = zemra::AnalyzerEdition::TwoPort;
#else
constexpr zemra::AnalyzerEdition BuildEdition = zemra::AnalyzerEdition::Unconfigured;
#endif

void ShowException(const QString& message) {
    zemra::RunMessageBox(nullptr, {QMessageBox::Critical, QApplication::applicationName(), message});
}

// Anything a handler lets escape is shown in the error box, and the program goes on.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            ShowException(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            ShowException(QString());
        }
        // Reached only after an exception was shown: the event then counts as not handled.
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    // Stands outside the try block so that the application object still exists when a catch below
    // opens its message box.
    TApplication app(argc, argv);
    // An Apply or a save interrupted by SIGTERM (or Ctrl+C in a console) leaves no hidden file behind.
    zemra::InstallTemporaryFileCleanup();
    try {
        QApplication::setApplicationName(QStringLiteral("Zemra PXI"));
        zemra::TCommonFrmSetup setup;
        setup.ResponseWindow = [](zemra::PortSession& session, const QString& programDirectory,
                                  const QString& settingsFile, QWidget* parent) -> QWidget* {
            return new zemra::TResponseFrm(session, zemra::RunFileDialog, zemra::RunMessageBox,
                                           programDirectory, settingsFile, parent);
        };
        // A local of the try block, so the window is already destroyed when a catch below shows
        // its message.
        zemra::TCommonFrm window(BuildEdition, std::move(setup));
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window.move(screen->availableGeometry().center() - window.rect().center());
        window.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowException(QString());
    }
    return 0;
}
