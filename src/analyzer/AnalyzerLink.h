#pragma once

#include "AnalyzerEngine.h"
#include "QtDeferralTimer.h"

#include <QString>
#include <memory>
#include <string>

namespace zemra {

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

// The Touchstone date comment as the window writes it: the user's short date and time format (the
// date alone at exactly midnight).
std::string WindowDateText();

// The analyzer link of the main window: the engine with the window's texts, its event-loop timer and
// its date format. Everything runs on the user-interface thread.
class AnalyzerLink final : private AnalyzerEngineSource, private AnalyzerEngineView {
public:
    static constexpr std::int32_t DefaultApplyInterval = AnalyzerEngine::DefaultApplyInterval;
    static constexpr const char* DefaultVisaResource = AnalyzerEngine::DefaultVisaResource;
    static constexpr const char* DefaultOptionString = AnalyzerEngine::DefaultOptionString;

    AnalyzerLink(AnalyzerEdition edition, AnalyzerLinkSource& source, AnalyzerLinkView& view,
                 std::unique_ptr<ApplyClock> clock = std::make_unique<SteadyApplyClock>(),
                 std::unique_ptr<DeferralTimer> timer = std::make_unique<QtDeferralTimer>());
    AnalyzerLink(const AnalyzerLink&) = delete;
    AnalyzerLink& operator=(const AnalyzerLink&) = delete;

    bool LoadDriverLibrary(const QString& programDirectory) {
        return engine_.LoadDriverLibrary(programDirectory.toLocal8Bit().toStdString());
    }
    void UnloadDriverLibrary() { engine_.UnloadDriverLibrary(); }

    void btConnectClick() { engine_.btConnectClick(); }
    void ConnectAnalyzer() { engine_.ConnectAnalyzer(); }
    void DisconnectAnalyzer() { engine_.DisconnectAnalyzer(); }
    void RequestApply() { engine_.RequestApply(); }
    void UpdateTimerTimer() { engine_.UpdateTimerTimer(); }
    void RunApply() { engine_.RunApply(); }
    void ApplyModels() { engine_.ApplyModels(); }

    AnalyzerEngine& Engine() { return engine_; }
    bool DriverLoaded() const { return engine_.DriverLoaded(); }
    const DriverApi& Api() const { return engine_.Api(); }
    ViSession DriverSession() const { return engine_.DriverSession(); }
    QString VisaResource() const { return QString::fromLocal8Bit(engine_.VisaResource()); }
    QString OptionString() const { return QString::fromLocal8Bit(engine_.OptionString()); }
    const std::vector<double>& FrequencyList() const { return engine_.FrequencyList(); }
    PortSParameters PortSParametersOf(int port) const { return engine_.PortSParametersOf(port); }
    std::uint32_t LastApplyTime() const { return engine_.LastApplyTime(); }
    std::int32_t ApplyInterval() const { return engine_.ApplyInterval(); }
    std::string PortFileName(int portNumber) const { return engine_.PortFileName(portNumber); }

private:
    const PortModelTable& PortModels() const override { return source_.PortModels(); }
    std::string NamePrefix() const override { return source_.NamePrefix().toLocal8Bit().toStdString(); }
    std::string FixturePath() const override { return source_.FixturePath().toLocal8Bit().toStdString(); }
    std::string ResourceText() const override { return source_.ResourceText().toLocal8Bit().toStdString(); }
    std::string OptionText() const override { return source_.OptionText().toLocal8Bit().toStdString(); }
    std::string DateText() const override { return WindowDateText(); }

    void ShowStatus(const std::string& text) override { view_.ShowStatus(QString::fromLocal8Bit(text)); }
    void ShowConnection(LampColor lamp, const std::string& caption) override {
        view_.ShowConnection(lamp, QString::fromLatin1(caption));
    }
    void ShowBusyCursor(bool busy) override { view_.ShowBusyCursor(busy); }

    AnalyzerLinkSource& source_;
    AnalyzerLinkView& view_;
    // Last, so it is destroyed first: it closes its session through the source and view above.
    AnalyzerEngine engine_;
};

} // namespace zemra
