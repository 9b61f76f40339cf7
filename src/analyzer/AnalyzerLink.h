#pragma once

#include "analyzer/AnalyzerEngine.h"
#include "analyzer/QtDeferralTimer.h"
#include "analyzer/SessionThread.h"

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zemra {

// What the link reads of the window, at the moment it needs it.
class AnalyzerLinkSource {
public:
    virtual const PortModelTable& PortModels() const = 0;
    // The ports' losses from Q and part files, with absolute paths; none unless given.
    virtual const PortPartsTable& PortParts() const {
        static const PortPartsTable none{};
        return none;
    }
    virtual QString NamePrefix() const = 0;
    // The output directory with its trailing separator.
    virtual QString FixturePath() const = 0;
    // The texts of the resource box and the option-string box.
    virtual QString ResourceText() const = 0;
    virtual QString OptionText() const = 0;
    // The commands that read a trace through the driver's direct-I/O pair; none unless given.
    virtual TraceCommandSet TraceCommands() const { return {}; }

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
    // A measurement asked for with RequestMeasurement has ended.
    virtual void ShowMeasurement(const MeasurementOutcome&) {}

protected:
    ~AnalyzerLinkView() = default;
};

// The Touchstone date comment as the window writes it: the user's short date and time format (the
// date alone at exactly midnight).
std::string WindowDateText();

// The analyzer link of the main window. The engine, and with it the driver and its session, lives
// on a thread of its own: loading, connecting, disconnecting and applying run there in the order
// asked, so the window never waits for the driver or for Apply's files. The window's thread keeps the
// apply debounce with its event-loop timer, takes a snapshot of the window's texts and models for
// each request and shows the outcomes when the engine reports them. An apply asked for while one runs
// waits for it to end and then goes through the debounce again, with the values of that moment.
class AnalyzerLink final {
public:
    static constexpr std::int32_t DefaultApplyInterval = AnalyzerEngine::DefaultApplyInterval;
    static constexpr const char* DefaultVisaResource = AnalyzerEngine::DefaultVisaResource;
    static constexpr const char* DefaultOptionString = AnalyzerEngine::DefaultOptionString;

    AnalyzerLink(AnalyzerEdition edition, AnalyzerLinkSource& source, AnalyzerLinkView& view,
                 std::unique_ptr<ApplyClock> clock = std::make_unique<SteadyApplyClock>(),
                 std::unique_ptr<DeferralTimer> timer = std::make_unique<QtDeferralTimer>());
    // Waits for the engine's work, then closes a session that is still open and unloads the driver,
    // telling the view nothing.
    ~AnalyzerLink();
    AnalyzerLink(const AnalyzerLink&) = delete;
    AnalyzerLink& operator=(const AnalyzerLink&) = delete;

    // Loading and unloading wait for the engine, and show what it reported.
    bool LoadDriverLibrary(const QString& programDirectory);
    void UnloadDriverLibrary();

    void btConnectClick();
    void ConnectAnalyzer();
    void DisconnectAnalyzer();
    // The one entry for apply requests, through the debounce.
    void RequestApply();
    // The deferral timer's handler.
    void UpdateTimerTimer() { debounce_.TimerFired(); }
    // Sends the window's models now, past the debounce; while an apply runs, through the debounce
    // once it has ended.
    void ApplyModels();
    // Reads the trace of port number k on the engine's thread, after what was asked before it; a
    // request that still waits at the end of the queue is replaced by a newer one of the same port
    // and stage, so that a continuous measurement never falls behind. One after the fixture also waits
    // for an apply that is asked for and not yet sent (ApplyWaiting): it reads what that apply leaves.
    // The outcome goes to ShowMeasurement.
    void RequestMeasurement(int portNumber, bool afterFixture);

    // Returns when the engine has nothing left to do and its reports have been shown.
    void WaitUntilIdle();
    // An apply was asked of the engine and its end is not shown yet.
    bool ApplyRunning() const { return applyRunning_; }
    // An apply is asked for and not yet sent to the engine: deferred by the debounce, or asked while
    // another ran.
    bool ApplyWaiting() const { return debounce_.TimerRunning() || applyRequestedWhileRunning_; }

    // What the engine last reported.
    bool DriverLoaded() const { return shown_.Loaded; }
    ViSession DriverSession() const { return shown_.Session; }
    const std::vector<double>& FrequencyList() const { return *shown_.Frequencies; }
    // How the loaded driver reads traces; None without one, when the window's Measure is disabled
    // with NoTraceReadText() as its reason.
    TraceReadPath TraceRead() const { return shown_.TraceRead; }
    QString VisaResource() const { return QString::fromLocal8Bit(shown_.VisaResource); }
    QString OptionString() const { return QString::fromLocal8Bit(shown_.OptionString); }
    std::uint32_t LastApplyTime() const { return debounce_.LastApplyTime(); }
    std::int32_t ApplyInterval() const { return debounce_.Interval(); }
    std::string PortFileName(int portNumber) const;

private:
    // What the engine reads of the window: a copy taken on the window's thread with each request.
    struct Snapshot final : AnalyzerEngineSource {
        const PortModelTable& PortModels() const override { return Models; }
        const PortPartsTable& PortParts() const override { return Parts; }
        std::string NamePrefix() const override { return Prefix; }
        std::string FixturePath() const override { return Fixture; }
        std::string ResourceText() const override { return Resource; }
        std::string OptionText() const override { return Options; }
        std::string DateText() const override { return Date; }
        TraceCommandSet TraceCommands() const override { return Commands; }

        PortModelTable Models;
        PortPartsTable Parts{};
        std::string Prefix, Fixture, Resource, Options, Date;
        TraceCommandSet Commands;
    };
    // The engine's state as the window's thread sees it.
    struct EngineState {
        bool Loaded = false;
        ViSession Session = 0;
        std::shared_ptr<const std::vector<double>> Frequencies = std::make_shared<const std::vector<double>>();
        std::string VisaResource = DefaultVisaResource;
        std::string OptionString = DefaultOptionString;
        TraceReadPath TraceRead = TraceReadPath::None;
    };
    // Passes the engine's outcomes to the window's thread, each with the engine's state of that moment.
    class Reporter final : public AnalyzerEngineView {
    public:
        explicit Reporter(AnalyzerLink& link) : link_(link) {}
        void ShowStatus(const std::string& text) override;
        void ShowConnection(LampColor lamp, const std::string& caption) override;
        void ShowBusyCursor(bool busy) override;
        void ShowMeasurement(const MeasurementOutcome& outcome) override;

    private:
        AnalyzerLink& link_;
    };

    Snapshot TakeSnapshot() const;
    // On the engine's thread: connects or disconnects, and says what happened.
    void Connect(AnalyzerEngine& engine);
    void Disconnect(AnalyzerEngine& engine);
    // What the call the engine runs has done, as the status tells it after the driver's message:
    // the resource connected to, or the ports applied with their actions.
    std::string WhatHappened() const;
    // The kinds of request of which only the newest one waiting runs; a measurement's kind is
    // Measurement plus its port and stage (MeasurementKind).
    enum class Superseding { No, Apply, Measurement };
    static int MeasurementKind(int portNumber, bool afterFixture);
    // Runs a task on the engine's thread with a snapshot of the window; a superseding task is
    // replaced by a newer request of its kind while it waits.
    void Post(std::function<void(AnalyzerEngine&)> task, Superseding superseding = Superseding::No);
    void Post(std::function<void(AnalyzerEngine&)> task, int kind);
    void PostMeasurement(int portNumber, bool afterFixture);
    // On the engine's thread: queues a report for the window's thread.
    void Report(std::function<void()> show, bool applyEnded = false);
    void ShowReports();
    void RunApply();
    void ApplyEnded();

    AnalyzerLinkSource& source_;
    AnalyzerLinkView& view_;
    ApplyDebounce debounce_;
    bool applyRunning_ = false;
    bool applyRequestedWhileRunning_ = false;
    // The port numbers whose measurement after the fixture waits for the waiting apply to be sent.
    std::vector<int> heldMeasurements_;
    EngineState shown_;

    // Touched on the engine's thread only.
    Snapshot snapshot_;
    enum class Doing { Nothing, Connect, Apply };
    Doing doing_ = Doing::Nothing;
    Reporter reporter_{*this};
    std::unique_ptr<AnalyzerEngine> engine_;
    EngineState published_;

    std::mutex reportsMutex_;
    struct PendingReport {
        EngineState State;
        std::function<void()> Show;
        bool ApplyEnded = false;
    };
    std::deque<PendingReport> reports_;
    // Receives the notifications of new reports on the window's thread.
    QObject receiver_;
    // Last, so that it ends first: its tasks use everything above.
    SessionThread thread_;
};

} // namespace zemra
