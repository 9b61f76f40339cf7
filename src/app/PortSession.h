#pragma once

#include "analyzer/TraceRead.h"
#include "app/FileSaver.h"
#include "model/ElementModels.h"
#include "model/PortEditing.h"
#include "model/PortModel.h"

#include <QObject>
#include <QString>
#include <QUndoStack>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zemra {

class AnalyzerLink;

// What changed of a port (or, with port -1, of the session).
struct PortChange {
    enum Kind {
        // Another port is shown.
        Selection,
        // The base value of Slot, its slider at 0.
        Value,
        // The slider position of Slot.
        Slider,
        Circuit,
        Action,
        Mode,
        // An element's source: its loss slot, a Q, a part file, a library or none.
        Source,
        // The port's footprint: a pad edited, added or removed, or a found footprint taken.
        Footprint,
        // Anything of the model and parts at once: Reset, a match stored, Load Model, an undo or a redo.
        Model,
        // The file-name prefix, and the output folder, of the session (port -1).
        Prefix,
        Folder,
    };
    Kind What = Model;
    ElementSlot Slot = ElementSlot::R;
};

// The state both windows show and edit: the four ports' models, their element sources, the selected
// port, the file-name prefix and the output folder; and the writer of the files they save. Every edit
// of a model is a step of the undo stack and is announced by changed(); while "Apply Changes
// Immediate" is on, the session asks the analyzer link for the debounced apply itself. Undoing and
// redoing a step go the same way.
class PortSession : public QObject {
    Q_OBJECT
public:
    // Applies are asked of the link, which reads the session through its source; `selectedPort` -1:
    // none.
    PortSession(AnalyzerLink& link, int selectedPort, QObject* parent = nullptr);

    const PortModelTable& Models() const { return models_; }
    const PortPartsTable& Parts() const { return parts_; }
    int SelectedPort() const { return selected_; }
    QString NamePrefix() const { return namePrefix_; }
    // The output folder with its trailing separator.
    QString FixturePath() const { return fixturePath_; }
    AnalyzerLink& Link() const { return link_; }
    // The Response window's f0: the frequency at which a part file's panel shows its equivalent value.
    double F0() const { return f0_; }
    // Where both windows write their files.
    FileSaver& Saver() { return saver_; }

    // "Apply Changes Immediate".
    void SetApplyImmediately(bool immediate) { immediate_ = immediate; }

    // The port both windows show, as the user picks it.
    void SelectPort(int port);

    // The edits of the selected port. Each asks for an apply while immediate apply is on; `step`
    // false: a change the windows make while they show the model (a button brought in line), which
    // is no step of its own.
    ValueEdit SetBaseValue(ElementSlot slot, double value);
    // `drag` names the slider drag the move belongs to, whose moves are one step; 0: a step of its own.
    void MoveSlider(ElementSlot slot, std::int32_t position, std::uint64_t drag, bool step = true);
    // Choosing the footprint (FootprintCircuit) for a port that has none starts it from the port's
    // topology (FootprintOfTopology).
    void SetCircuit(std::int32_t circuit);
    // A serial for a new slider drag, unique among both windows' drags.
    std::uint64_t NewDragSerial() { return ++dragSerial_; }
    // The selected port's footprint becomes `pads`, a step named `what`; `drag` as MoveSlider's. Why
    // the footprint is refused (FootprintProblem, a free pad allowed), or an empty text.
    std::string SetFootprint(const Footprint& pads, const QString& what, std::uint64_t drag = 0);
    void SetAction(std::int32_t action, bool step = true);
    void SetMode(std::int32_t mode, bool step = true);
    void Reset();
    // `what` names the step: a Match row or a Band row taken. False when the pair was refused.
    bool StoreMatch(std::int32_t topology, const std::array<ElementSlot, 2>& elements,
                    const std::array<double, 2>& values, const QString& what);
    // Choosing the source of an element of the selected port's circuit (ChooseElementSource): why the
    // choice is refused, or an empty text.
    std::string ChooseSource(const CircuitElement& element, ElementSource source, const SlotParts& chosen,
                             double libraryValue);
    // Every port's model and parts as a file gives them, with the port selected; `step`: Load Model,
    // a step that asks for an apply; otherwise the settings file at the start.
    void Load(int selectedPort, const PortModelTable& models, const PortPartsTable& parts, bool step);

    void SetNamePrefix(const QString& prefix);
    void SetFixturePath(const QString& path);
    void SetF0(double frequency);
    // The analyzer link was connected, disconnected or applied, or showed a status.
    void ReportAnalyzerChange();
    // Reads the trace of port index `port` before or after the fixture on the analyzer's thread, after
    // what was asked before it (after the fixture: after an apply that waits too); the outcome comes
    // as measured().
    void RequestMeasurement(int port, bool afterFixture);
    // A measurement the link asked for has ended.
    void ReportMeasurement(const MeasurementOutcome& outcome);
    // A line for the main window's status bar from one of the windows.
    void ReportStatus(const QString& text);

    // Undo and redo the last step of any port, as a change of that port; the status says which.
    void Undo();
    void Redo();

signals:
    void changed(int port, zemra::PortChange change);
    // The analyzer's state changed: its channel's frequencies may differ.
    void analyzerChanged();
    void f0Changed(double frequency);
    void measured(const zemra::MeasurementOutcome& outcome);
    // A line for the main window's status bar.
    void status(const QString& text);

private:
    class Step;
    struct Snapshot {
        int Port = -1;
        PortModel Model;
        PortParts Parts;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    Snapshot Take(int port) const;
    void Put(const Snapshot& snapshot);
    // Runs an edit of the selected port: a step named `what` when it changed anything (merged into
    // the last one of the same drag), the change announced, an apply asked for.
    template <class Edit>
    void EditPort(PortChange change, const QString& what, bool step, std::uint64_t drag, Edit edit);
    // Undo and redo: the snapshots put back as a change of their ports.
    void Restore(const std::vector<Snapshot>& snapshots, const QString& status);
    void RequestApply();
    QString StepText(const QString& what, int port) const;

    AnalyzerLink& link_;
    PortModelTable models_;
    PortPartsTable parts_{};
    int selected_ = -1;
    QString namePrefix_ = QStringLiteral("Prefix_");
    QString fixturePath_;
    double f0_ = 0;
    bool immediate_ = false;
    // An undo or a redo is being put back: the windows' changes while they show it are no steps and
    // ask for no apply of their own.
    bool restoring_ = false;
    std::uint64_t dragSerial_ = 0;
    QUndoStack undo_;
    FileSaver saver_;
};

} // namespace zemra
