#include <QApplication>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// A Qt warning in a widget test is a fault of the code under test.
void FailOnQtWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) {
        std::cerr << message.toStdString() << '\n';
        return;
    }
    ADD_FAILURE() << "Qt message: " << message.toStdString();
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Installed once the application stands, so remarks about the machine's set-up do not count.
    qInstallMessageHandler(FailOnQtWarning);
    return RUN_ALL_TESTS();
}
