#pragma once

#include "VexoNASim.h"
#include "app/TCommonFrm.h"

#include <QApplication>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace zemra {
class TResponseFrm;
}

namespace zemra::test {

// The build's directory of programs, where the stand-in driver lies.
inline QString DriverDirectory() {
    return QStringLiteral(ZEMRA_DRIVER_DIR);
}

// The status the window starts with beside the stand-in driver: it names the stand-in's file (as the
// system found it) and says that the analyzer is simulated.
inline bool IsStandInStatus(const QString& status) {
    return status.startsWith(QStringLiteral("The stand-in driver ")) &&
           status.contains(QString::fromStdString(DriverLibrary::FileName())) &&
           status.endsWith(QStringLiteral(" is in use: the analyzer is simulated, no analyzer is reached."));
}

class ManualClock final : public ApplyClock {
public:
    explicit ManualClock(const std::uint32_t& now) : now_(now) {}
    std::uint32_t TickCount() const override { return now_; }

private:
    const std::uint32_t& now_;
};

// A deferral timer that fires only when the test says so.
class ManualTimer final : public DeferralTimer {
public:
    void SetHandler(std::function<void()> handler) override { handler_ = std::move(handler); }
    void Start(std::int32_t intervalMs) override {
        running_ = true;
        interval_ = intervalMs;
        ++starts_;
    }
    void Stop() override { running_ = false; }
    bool IsRunning() const override { return running_; }
    bool IsDue() const override { return false; }

    std::int32_t Interval() const { return interval_; }
    int Starts() const { return starts_; }
    // The interval has passed and the event loop delivers the notification.
    void Fire() {
        ASSERT_TRUE(running_);
        handler_();
        if (afterFire)
            afterFire();
    }

    // Runs after each notification: the window's test waits there for what it started.
    std::function<void()> afterFire;

private:
    std::function<void()> handler_;
    bool running_ = false;
    std::int32_t interval_ = 0;
    int starts_ = 0;
};

// The stand-in driver's inspection functions, from the file the window loads.
class StandIn {
public:
    StandIn();
    void Reset();
    std::vector<std::string> Log() const;
    VexoNASim_PortState Port(ViSession session, const char* portName) const;

private:
    QLibrary library_;
    VexoNASim_GetLog_Fn getLog_ = nullptr;
    VexoNASim_GetPortState_Fn getPortState_ = nullptr;
    VexoNASim_Reset_Fn reset_ = nullptr;
};

// A window in a program directory of its own, with a manual clock and timer, recorded message
// boxes and file dialogs that answer what the test sets.
class WindowTest : public testing::Test {
protected:
    WindowTest();
    ~WindowTest() override;

    // Builds the window; Show also runs its first show.
    TCommonFrm& Build(AnalyzerEdition edition = AnalyzerEdition::TwoPort);
    TCommonFrm& Show(AnalyzerEdition edition = AnalyzerEdition::TwoPort);
    // Destroys the window, which saves the settings file.
    void Close();
    // The Response window the main window opened; nullptr until then.
    TResponseFrm* Response() const;

    QString ProgramDir() const { return dir_.path() + QLatin1Char('/'); }
    QString PathOf(const QString& name) const { return dir_.filePath(name); }
    void WriteFile(const QString& name, const QByteArray& content) const;
    QByteArray ReadFile(const QString& name) const;

    template <class T> T* Find(const char* name) const {
        T* control = window_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    // User actions on controls found by name.
    void Click(const char* name);
    void Choose(const char* comboName, int index);
    void MoveSlider(const char* name, int position);
    void TypeInto(const char* editName, const QString& text);
    // Opens the in-place editor over a value panel and types the keys into it.
    void EditPanel(const char* panelName, const QString& keys);
    // Types as a keyboard does: each key goes to whichever control has the focus at that moment.
    void TypeAtFocus(const QString& keys);
    // Waits until the analyzer's thread has done what the window asked and the window shows it, as
    // a user waits for the busy cursor to go, and until the files the windows save are written.
    void Settle() const;
    QString PanelText(int row) const;
    QString StatusText() const;

    // Applies seen by the stand-in: each makes the active-channel read first.
    int AppliesSeen() const;

    QTemporaryDir dir_;
    // The window's program directory; empty: dir_.
    QString programDirectory_;
    QString driverDirectory_ = DriverDirectory();
    std::function<SettingsLocation(const std::string&)> location_ = SystemSettingsLocation;
    std::uint32_t now_ = 100000;
    ManualTimer* timer_ = nullptr;
    // The Response window's Continuous timer, once the window is open.
    ManualTimer* continuousTimer_ = nullptr;
    std::vector<MessageBoxRequest> messages_;
    std::vector<FileDialogRequest> dialogs_;
    QString dialogAnswer_;
    // What the loss-as-Q and fixture dialogs answer.
    std::optional<SlotParts> qAnswer_;
    std::optional<std::int32_t> fixtureAnswer_;
    // How long a save waits for another run's edit of its file: not at all, since no test waits.
    std::chrono::milliseconds modelFileLockWait_{0};
    StandIn standIn_;
    std::unique_ptr<TCommonFrm> window_;
};

} // namespace zemra::test
