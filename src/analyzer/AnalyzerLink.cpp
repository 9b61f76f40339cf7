/*
 * Carries the window's requests to the engine on its own thread and brings the outcomes back in
 * order. A request is packed with a snapshot of the window's texts and models and queued; the
 * engine reads only that snapshot. What the engine reports is queued with a copy of its state, and
 * ShowReports replays it on the window's thread. The engine, snapshot_, doing_ and published_
 * belong to the engine's thread once work is posted; shown_, the debounce and the apply flags
 * belong to the window's. Only reports_ is used from both sides, under its mutex.
 */
#include "analyzer/AnalyzerLink.h"

#include "fileio/CodePage.h"
#include "model/PortModel.h"
#include "touchstone/Touchstone.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <utility>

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

// The engine is given snapshot_ and reporter_ instead of the window's source and view, so its
// calls never reach the window directly.
AnalyzerLink::AnalyzerLink(AnalyzerEdition edition, AnalyzerLinkSource& source, AnalyzerLinkView& view,
                           std::unique_ptr<ApplyClock> clock, std::unique_ptr<DeferralTimer> timer)
    : source_(source), view_(view),
      debounce_(DefaultApplyInterval, std::move(clock), std::move(timer), [this] { RunApply(); }),
      engine_(std::make_unique<AnalyzerEngine>(edition, snapshot_, reporter_)) {}

AnalyzerLink::~AnalyzerLink() {
    // Posted straight to the thread: the link's own Post would call Report afterwards, which reads
    // through engine_ after the reset.
    thread_.Post([this] { engine_.reset(); });
    thread_.WaitIdle();
}

bool AnalyzerLink::LoadDriverLibrary(const QString& programDirectory) {
    // A folder the code page cannot name is left out of the search rather than tried under another
    // name, as the command-line tools leave it out.
    const std::u16string_view text(reinterpret_cast<const char16_t*>(programDirectory.utf16()),
                                   std::size_t(programDirectory.size()));
    Post([directory = NativeFromUtf16(text).value_or(std::string())](AnalyzerEngine& engine) {
        engine.LoadDriverLibrary(directory);
    });
    // shown_ changes only when reports are shown, so without this wait the return value would be
    // the state before the load.
    WaitUntilIdle();
    return shown_.Loaded;
}

void AnalyzerLink::UnloadDriverLibrary() {
    Post([](AnalyzerEngine& engine) { engine.UnloadDriverLibrary(); });
    WaitUntilIdle();
}

void AnalyzerLink::btConnectClick() {
    // The session is looked at when the task runs, not at the click. Two quick clicks thus connect
    // and then disconnect if the first one opened a session.
    Post([this](AnalyzerEngine& engine) {
        if (engine.DriverSession() != 0)
            Disconnect(engine);
        else
            Connect(engine);
    });
}

void AnalyzerLink::ConnectAnalyzer() {
    Post([this](AnalyzerEngine& engine) { Connect(engine); });
}

void AnalyzerLink::DisconnectAnalyzer() {
    Post([this](AnalyzerEngine& engine) { Disconnect(engine); });
}

void AnalyzerLink::Connect(AnalyzerEngine& engine) {
    doing_ = Doing::Connect;
    engine.ConnectAnalyzer();
    doing_ = Doing::Nothing;
}

void AnalyzerLink::Disconnect(AnalyzerEngine& engine) {
    // Kept from before the call, because afterwards a session just closed and one never open both
    // read as 0.
    const ViSession open = engine.DriverSession();
    engine.DisconnectAnalyzer();
    // The driver says nothing of a session closed; the status would go on telling of the last call.
    if (open != 0 && engine.DriverSession() == 0)
        reporter_.ShowStatus("Disconnected from \"" + engine.VisaResource() + "\".");
}

// Called on the engine's thread while a status is being reported, so it describes the engine at
// that instant. With port 1 embedding and port 2 deembedding on PXI1Slot3, the text is: Applied to
// "PXI1Slot3": port 1 Embed, port 2 Deembed. The leading space separates it from the driver's
// message.
std::string AnalyzerLink::WhatHappened() const {
    // The driver's message stays as it is; what the call did follows it.
    const AnalyzerEngine& engine = *engine_;
    const std::string resource = "\"" + engine.VisaResource() + "\"";
    switch (doing_) {
    case Doing::Connect:
        return engine.DriverSession() != 0 ? " Connected to " + resource + "." : " Not connected to " + resource + ".";
    case Doing::Apply: {
        if (engine.LastApplyResult() != ApplyResult::Success)
            return {};
        std::string ports;
        for (const int number : engine.AppliedPorts()) {
            // The model table is indexed by number - 1, so a number outside 1 to PortCount must
            // not reach it.
            if (number < 1 || number > PortCount)
                continue;
            const char* action = "None";
            switch (ActionOf(snapshot_.Models.Port(number - 1).Action)) {
            case ModelAction::Embed:
                action = "Embed";
                break;
            case ModelAction::Deembed:
                action = "Deembed";
                break;
            case ModelAction::None:
                break;
            }
            ports += (ports.empty() ? "port " : ", port ") + std::to_string(number) + " " + action;
        }
        return " Applied to " + resource + ": " + ports + ".";
    }
    case Doing::Nothing:
        break;
    }
    return {};
}

void AnalyzerLink::RequestApply() {
    // However many requests arrive during an apply, the flag merges them into one, which
    // ApplyEnded passes to the debounce.
    if (applyRunning_) {
        applyRequestedWhileRunning_ = true;
        return;
    }
    debounce_.Request();
}

void AnalyzerLink::ApplyModels() {
    RunApply();
}

void AnalyzerLink::RunApply() {
    if (applyRunning_) {
        applyRequestedWhileRunning_ = true;
        return;
    }
    applyRunning_ = true;
    Post(
        [this](AnalyzerEngine& engine) {
            doing_ = Doing::Apply;
            engine.RunApply();
            doing_ = Doing::Nothing;
            // Shows nothing itself. It is queued behind the apply's own reports, so the window has
            // shown them before ApplyEnded runs.
            Report(nullptr, true);
        },
        Superseding::Apply);
    // What waited for this apply reads what it leaves: the thread runs it after the apply.
    for (const int port : std::exchange(heldMeasurements_, {}))
        PostMeasurement(port, true);
}

// Superseding::Measurement is 2, so port 1 gives 4 before the fixture and 5 after, port 2 gives 6
// and 7. No measurement shares the kind of Apply, which is 1.
int AnalyzerLink::MeasurementKind(int portNumber, bool afterFixture) {
    return static_cast<int>(Superseding::Measurement) + 2 * std::clamp(portNumber, 0, PortCount) +
           (afterFixture ? 1 : 0);
}

void AnalyzerLink::RequestMeasurement(int portNumber, bool afterFixture) {
    if (afterFixture && ApplyWaiting()) {
        // Each port is held once; RunApply posts the held ones right behind the apply.
        if (std::find(heldMeasurements_.begin(), heldMeasurements_.end(), portNumber) == heldMeasurements_.end())
            heldMeasurements_.push_back(portNumber);
        return;
    }
    PostMeasurement(portNumber, afterFixture);
}

void AnalyzerLink::PostMeasurement(int portNumber, bool afterFixture) {
    Post([portNumber, afterFixture](AnalyzerEngine& engine) { engine.MeasurePort(portNumber, afterFixture); },
         MeasurementKind(portNumber, afterFixture));
}

void AnalyzerLink::ApplyEnded() {
    applyRunning_ = false;
    // The interval counts from the end of the apply, as the engine's own debounce counts it.
    debounce_.MarkApplied();
    // The flag is cleared before the request, since the debounce may call RunApply at once, and
    // ApplyWaiting would otherwise still count the old request.
    if (applyRequestedWhileRunning_) {
        applyRequestedWhileRunning_ = false;
        debounce_.Request();
    }
}

void AnalyzerLink::WaitUntilIdle() {
    thread_.WaitIdle();
    // Shows the reports without the event loop; a notification still pending later finds the queue
    // empty and does nothing.
    ShowReports();
}

std::string AnalyzerLink::PortFileName(int portNumber) const {
    // Built from the window's present texts, which may have changed since the last apply.
    return PortFileNameOf(source_.FixturePath().toLocal8Bit().toStdString(),
                          source_.NamePrefix().toLocal8Bit().toStdString(), portNumber);
}

AnalyzerLink::Snapshot AnalyzerLink::TakeSnapshot() const {
    Snapshot snapshot;
    snapshot.Models = source_.PortModels();
    snapshot.Parts = source_.PortParts();
    snapshot.Prefix = source_.NamePrefix().toLocal8Bit().toStdString();
    snapshot.Fixture = source_.FixturePath().toLocal8Bit().toStdString();
    snapshot.Resource = source_.ResourceText().toLocal8Bit().toStdString();
    snapshot.Options = source_.OptionText().toLocal8Bit().toStdString();
    snapshot.Date = WindowDateText();
    snapshot.Commands = source_.TraceCommands();
    return snapshot;
}

void AnalyzerLink::Post(std::function<void(AnalyzerEngine&)> task, Superseding superseding) {
    Post(std::move(task), superseding == Superseding::No ? -1 : static_cast<int>(superseding));
}

void AnalyzerLink::Post(std::function<void(AnalyzerEngine&)> task, int kind) {
    // The snapshot is taken here, on the caller's thread, and becomes the engine's source only
    // when the task's turn comes. A task still queued therefore keeps the values of its own
    // request. The closing report updates shown_ even when the task told the view nothing.
    auto run = [this, snapshot = TakeSnapshot(), task = std::move(task)] {
        snapshot_ = snapshot;
        task(*engine_);
        Report(nullptr);
    };
    if (kind < 0) {
        thread_.Post(std::move(run));
    } else {
        thread_.PostSuperseding(std::move(run), kind);
    }
}

void AnalyzerLink::Report(std::function<void()> show, bool applyEnded) {
    published_.Loaded = engine_->DriverLoaded();
    published_.Session = engine_->DriverSession();
    // The list is copied only when it changed; otherwise successive reports share one constant
    // vector.
    if (*published_.Frequencies != engine_->FrequencyList())
        published_.Frequencies = std::make_shared<const std::vector<double>>(engine_->FrequencyList());
    published_.VisaResource = engine_->VisaResource();
    published_.OptionString = engine_->OptionString();
    published_.TraceRead = engine_->TraceRead();
    bool notify = false;
    {
        std::lock_guard lock(reportsMutex_);
        // Only the report that finds the queue empty notifies, because one ShowReports call drains
        // whatever has gathered: three quick reports may need a single notification.
        notify = reports_.empty();
        reports_.push_back({published_, std::move(show), applyEnded});
    }
    if (notify)
        QMetaObject::invokeMethod(&receiver_, [this] { ShowReports(); }, Qt::QueuedConnection);
}

void AnalyzerLink::ShowReports() {
    // One at a time, so that a view that waits for the engine still shows the reports in order.
    for (;;) {
        PendingReport report;
        {
            // The lock is released before the view is called, so the engine can go on reporting
            // meanwhile and a view that calls WaitUntilIdle can enter here again.
            std::lock_guard lock(reportsMutex_);
            if (reports_.empty())
                return;
            report = std::move(reports_.front());
            reports_.pop_front();
        }
        // Set before Show, so that a view asking the link for its state sees the one belonging to
        // this report.
        shown_ = std::move(report.State);
        if (report.Show)
            report.Show();
        if (report.ApplyEnded)
            ApplyEnded();
    }
}

void AnalyzerLink::Reporter::ShowStatus(const std::string& text) {
    // The suffix is built now, on the engine's thread; by the time the window shows the text,
    // doing_ and the session may have moved on.
    link_.Report([&view = link_.view_, text = text + link_.WhatHappened()] {
        view.ShowStatus(QString::fromLocal8Bit(text));
    });
}

void AnalyzerLink::Reporter::ShowConnection(LampColor lamp, const std::string& caption) {
    link_.Report([&view = link_.view_, lamp, caption] { view.ShowConnection(lamp, QString::fromLatin1(caption)); });
}

void AnalyzerLink::Reporter::ShowBusyCursor(bool busy) {
    link_.Report([&view = link_.view_, busy] { view.ShowBusyCursor(busy); });
}

void AnalyzerLink::Reporter::ShowMeasurement(const MeasurementOutcome& outcome) {
    link_.Report([&view = link_.view_, outcome] { view.ShowMeasurement(outcome); });
}

} // namespace zemra
