#pragma once

#include "AnalyzerEdition.h"
#include "ApplyTiming.h"
#include "DriverLibrary.h"
#include "PortModel.h"
#include "SParameters.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zemra {

// The connection lamp's colours, as 0xRRGGBB.
enum class LampColor : std::uint32_t { Red = 0xFF0000, Lime = 0x00FF00 };

// What the link reads of the window, at the moment it needs it.
class AnalyzerLinkSource {
public:
    virtual const PortModelTable& PortModels() const = 0;
    virtual QString NamePrefix() const = 0;
    // The output directory with its trailing separator.
    virtual QString FixturePath() const = 0;
    // The texts of the resource box and the option-string box.
    virtual QString ResourceText() const = 0;
    virtual QString OptionText() const = 0;

protected:
    ~AnalyzerLinkSource() = default;
};

// What the window shows of the link's outcomes.
class AnalyzerLinkView {
public:
    // The status bar's text.
    virtual void ShowStatus(const QString& text) = 0;
    // The connection lamp and the Connect button's caption.
    virtual void ShowConnection(LampColor lamp, const QString& caption) = 0;
    // true: remember the cursor and show the busy cursor; false: bring the remembered one back.
    virtual void ShowBusyCursor(bool busy) = 0;

protected:
    ~AnalyzerLinkView() = default;
};

// The analyzer link of the main window: the driver library, the session, Apply and its debounce.
// Everything runs on the user-interface thread.
class AnalyzerLink {
public:
    static constexpr std::int32_t DefaultApplyInterval = 200;
    // What the resource and option-string boxes show when the window opens.
    static constexpr const char* DefaultVisaResource = "PXI1Slot3";
    static constexpr const char* DefaultOptionString = "Simulate=false, Visible=true";

    AnalyzerLink(AnalyzerEdition edition, AnalyzerLinkSource& source, AnalyzerLinkView& view,
                 std::unique_ptr<ApplyClock> clock = std::make_unique<SteadyApplyClock>(),
                 std::unique_ptr<DeferralTimer> timer = std::make_unique<QtDeferralTimer>());
    // Closes a session that is still open and unloads the driver, telling the view nothing.
    ~AnalyzerLink();
    AnalyzerLink(const AnalyzerLink&) = delete;
    AnalyzerLink& operator=(const AnalyzerLink&) = delete;

    // Loads the driver from the program's directory or the system's library paths; on failure the
    // status bar names the driver's file. Returns whether the driver is loaded.
    bool LoadDriverLibrary(const QString& programDirectory);
    // Unloads the driver, closing a session that is still open without telling the view.
    void UnloadDriverLibrary();

    // The Connect button: disconnects when a session is open, else connects.
    void btConnectClick();
    void ConnectAnalyzer();
    void DisconnectAnalyzer();

    // The one entry for apply requests: applies at once when the last apply ended more than
    // ApplyInterval ago, else once when the deferral timer fires.
    void RequestApply();
    // The deferral timer's handler.
    void UpdateTimerTimer();
    // The edition's apply.
    void RunApply();
    // Sends the models of the edition's ports to the analyzer; the outcome is the status text.
    void ApplyModels();

    bool DriverLoaded() const { return library_.Loaded(); }
    const DriverApi& Api() const { return library_.Api(); }
    ViSession DriverSession() const { return session_; }
    const QString& VisaResource() const { return visaResource_; }
    const QString& OptionString() const { return optionString_; }
    const std::vector<double>& FrequencyList() const { return frequencyList_; }
    const PortSParameters& PortSParametersOf(int port) const { return portSParameters_.at(port); }
    std::uint32_t LastApplyTime() const { return lastApplyTime_; }
    std::int32_t ApplyInterval() const { return applyInterval_; }

    // The Touchstone file of port number k as written and as named to the analyzer: FixturePath,
    // NamePrefix, "Port", k and ".s2p" in 8-bit text.
    std::string PortFileName(int portNumber) const;

private:
    QString ApplyToAnalyzer();
    ViStatus RunPortSequence(std::int32_t action, const QByteArray& portCapability,
                             const std::string& fileName);
    QString DriverMessage(ViStatus status) const;

    AnalyzerEdition edition_;
    AnalyzerLinkSource& source_;
    AnalyzerLinkView& view_;
    std::unique_ptr<ApplyClock> clock_;
    std::unique_ptr<DeferralTimer> updateTimer_;
    DriverLibrary library_;
    ViSession session_ = 0;
    QString visaResource_ = DefaultVisaResource;
    QString optionString_ = DefaultOptionString;
    std::vector<double> frequencyList_;
    std::array<PortSParameters, PortCount> portSParameters_;
    std::uint32_t lastApplyTime_ = 0;
    std::int32_t applyInterval_ = DefaultApplyInterval;
};

} // namespace zemra
