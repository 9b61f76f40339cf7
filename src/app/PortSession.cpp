/*
 * Keeps the port models and element sources behind the windows and turns each edit into a stored
 * change, an undo step, a signal and, where wanted, a request to apply. An edit works on a copy of
 * the selected port's state; only a copy that differs is put back and pushed as a step holding the
 * state before and after. Undo and redo put such snapshots back through one common path, during
 * which a flag keeps listeners' own edits from becoming steps. Loading replaces all ports at once
 * and so builds its step itself.
 */
#include "app/PortSession.h"

#include "analyzer/AnalyzerLink.h"
#include "model/Topology.h"

#include <QUndoCommand>
#include <utility>
#include <vector>

namespace zemra {

// One step: the ports it changed as they were before and after it. The change is made before the
// step is pushed, so the push's redo puts nothing back.
class PortSession::Step final : public QUndoCommand {
public:
    Step(PortSession& session, const QString& text, std::vector<Snapshot> before, std::vector<Snapshot> after,
         std::uint64_t drag)
        : QUndoCommand(text), session_(session), before_(std::move(before)), after_(std::move(after)),
          drag_(drag) {}

    // The moves of one slider drag merge into the drag's first step.
    int id() const override { return drag_ != 0 ? 1 : -1; }
    // QUndoStack offers only commands with the same id other than -1, and this stack is given
    // nothing but Steps, so the cast holds. Two different drags share id 1 and are told apart by
    // their serials here.
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const Step*>(other);
        if (next->drag_ != drag_)
            return false;
        // before_ stays that of the first move: 0 to 3 followed by 3 to 5 becomes one step from 0
        // to 5.
        after_ = next->after_;
        // A drag back to where it began is no step.
        setObsolete(after_ == before_);
        return true;
    }
    void undo() override { session_.Restore(before_, QStringLiteral("Undone: ") + text()); }
    void redo() override {
        if (pushed_)
            session_.Restore(after_, QStringLiteral("Redone: ") + text());
        pushed_ = true;
    }

private:
    PortSession& session_;
    std::vector<Snapshot> before_;
    std::vector<Snapshot> after_;
    std::uint64_t drag_;
    bool pushed_ = false;
};

namespace {

QString SlotText(ElementSlot slot) {
    // The slot's code is the index into SlotNames, so the two must keep the same order.
    const std::string_view name = SlotNames[static_cast<std::size_t>(CodeOf(slot))];
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

QString SourceText(ElementSource source, ElementSlot slot) {
    switch (source) {
    case ElementSource::LossAsRG:
        return QStringLiteral("loss of %1 as R/G").arg(SlotText(slot));
    case ElementSource::LossAsQ:
        return QStringLiteral("loss of %1 as Q").arg(SlotText(slot));
    case ElementSource::PartFile:
        return QStringLiteral("part file of %1").arg(SlotText(slot));
    case ElementSource::PartLibrary:
        return QStringLiteral("part library of %1").arg(SlotText(slot));
    case ElementSource::Ideal:
        break;
    }
    return QStringLiteral("ideal %1").arg(SlotText(slot));
}

} // namespace

PortSession::PortSession(AnalyzerLink& link, int selectedPort, QObject* parent)
    : QObject(parent), link_(link), selected_(selectedPort) {}

// Copies the port's model and parts together. The port indexes parts_ unchecked, so callers make
// sure it lies in 0 to PortCount - 1.
PortSession::Snapshot PortSession::Take(int port) const {
    return {port, models_.Port(port), parts_[static_cast<std::size_t>(port)]};
}

void PortSession::Put(const Snapshot& snapshot) {
    models_.SetPort(snapshot.Port, snapshot.Model);
    parts_[static_cast<std::size_t>(snapshot.Port)] = snapshot.Parts;
}

QString PortSession::StepText(const QString& what, int port) const {
    return QStringLiteral("%1, port %2").arg(what).arg(port + 1);
}

void PortSession::RequestApply() {
    // While a step is being put back, edits made by listeners ask for nothing; Restore asks once
    // when it is done.
    if (immediate_ && !restoring_)
        link_.RequestApply();
}

template <class Edit>
void PortSession::EditPort(PortChange change, const QString& what, bool step, std::uint64_t drag, Edit edit) {
    // With no port selected (-1) the edit is dropped without a signal or an apply.
    const int p = selected_;
    if (p < 0 || p >= PortCount)
        return;
    const Snapshot before = Take(p);
    Snapshot after = before;
    edit(after.Model, after.Parts);
    // An edit that leaves the port equal makes no step and no signal, yet the apply below is still
    // asked for.
    if (!(after == before)) {
        // Must come before the push, whose first redo restores nothing, and before the signal, so
        // that listeners read the new state.
        Put(after);
        if (step && !restoring_)
            undo_.push(new Step(*this, StepText(what, p), {before}, {after}, drag));
        emit changed(p, change);
    }
    RequestApply();
}

void PortSession::Restore(const std::vector<Snapshot>& snapshots, const QString& status) {
    // Stays set while changed() runs: a window that brings its buttons in line may call SetAction
    // or SetMode, and a step pushed from there would cut off the steps still to be redone.
    restoring_ = true;
    for (const Snapshot& snapshot : snapshots)
        Put(snapshot);
    // A step of one port names that port; a Load Model step holds all of them and is announced as
    // -1.
    emit changed(snapshots.size() == 1 ? snapshots.front().Port : -1, {PortChange::Model});
    // Cleared before the apply request below, which would otherwise be held back.
    restoring_ = false;
    // The parameter hides the signal of the same name, hence this->.
    emit this->status(status);
    RequestApply();
}

void PortSession::SelectPort(int port) {
    selected_ = port;
    emit changed(port, {PortChange::Selection});
}

ValueEdit PortSession::SetBaseValue(ElementSlot slot, double value) {
    if (selected_ < 0 || selected_ >= PortCount)
        return ValueEdit::Refused;
    // The value is tried on a copy, so one that is not Taken leaves the session untouched and
    // makes no step.
    PortModel model = models_.Port(selected_);
    const ValueEdit result = zemra::SetBaseValue(model, slot, value);
    if (result == ValueEdit::Taken)
        EditPort({PortChange::Value, slot}, QStringLiteral("value of %1").arg(SlotText(slot)), true, 0,
                 [&](PortModel& m, PortParts&) { m = model; });
    return result;
}

void PortSession::MoveSlider(ElementSlot slot, std::int32_t position, std::uint64_t drag, bool step) {
    // An unchanged position returns before EditPort and so, unlike other edits without effect,
    // asks for no apply.
    if (selected_ < 0 || selected_ >= PortCount || models_.TrackPosition(slot, selected_) == position)
        return;
    EditPort({PortChange::Slider, slot}, QStringLiteral("slider of %1").arg(SlotText(slot)), step, drag,
             [&](PortModel& m, PortParts&) { m.Track(slot) = position; });
}

void PortSession::SetCircuit(std::int32_t circuit) {
    EditPort({PortChange::Circuit}, QStringLiteral("circuit"), true, 0, [&](PortModel& m, PortParts& p) {
        // Runs while m still carries the old circuit, from which the pads are derived. Pads
        // already there are kept. Pads and circuit change in one step, so one undo takes both
        // back.
        if (circuit == FootprintCircuit && m.Pads.empty())
            m.Pads = FootprintOfTopology(m, p);
        m.Circuit = circuit;
    });
}

std::string PortSession::SetFootprint(const Footprint& pads, const QString& what, std::uint64_t drag) {
    // Without a selected port the text is empty too, so an empty answer alone does not prove that
    // the pads were stored.
    if (selected_ < 0 || selected_ >= PortCount)
        return {};
    if (std::string problem = FootprintProblem(pads); !problem.empty())
        return problem;
    EditPort({PortChange::Footprint}, what, true, drag, [&](PortModel& m, PortParts&) { m.Pads = pads; });
    return {};
}

void PortSession::SetAction(std::int32_t action, bool step) {
    EditPort({PortChange::Action}, QStringLiteral("action"), step, 0,
             [&](PortModel& m, PortParts&) { m.Action = action; });
}

void PortSession::SetMode(std::int32_t mode, bool step) {
    EditPort({PortChange::Mode}, QStringLiteral("value mode"), step, 0,
             [&](PortModel& m, PortParts&) { m.Mode = mode; });
}

void PortSession::Reset() {
    EditPort({PortChange::Model}, QStringLiteral("Reset"), true, 0,
             [](PortModel& m, PortParts&) { ResetPort(m); });
}

bool PortSession::StoreMatch(std::int32_t topology, const std::array<ElementSlot, 2>& elements,
                             const std::array<double, 2>& values, const QString& what) {
    if (selected_ < 0 || selected_ >= PortCount)
        return false;
    PortModel model = models_.Port(selected_);
    // The free function answers with a text that is empty on success. It works on the copy, so a
    // refused pair changes nothing.
    if (!zemra::StoreMatch(model, topology, elements, values).empty())
        return false;
    EditPort({PortChange::Model}, what, true, 0, [&](PortModel& m, PortParts&) { m = model; });
    return true;
}

std::string PortSession::ChooseSource(const CircuitElement& element, ElementSource source,
                                      const SlotParts& chosen, double libraryValue) {
    if (selected_ < 0 || selected_ >= PortCount)
        return {};
    // Model and parts are both tried as copies and stored together, so a refusal cannot leave one
    // changed without the other.
    PortModel model = models_.Port(selected_);
    PortParts parts = parts_[static_cast<std::size_t>(selected_)];
    if (std::string problem = ChooseElementSource(model, parts, element, source, chosen, libraryValue);
        !problem.empty())
        return problem;
    EditPort({PortChange::Source, element.Value}, SourceText(source, element.Value), true, 0,
             [&](PortModel& m, PortParts& p) {
                 m = model;
                 p = parts;
             });
    return {};
}

void PortSession::Load(int selectedPort, const PortModelTable& models, const PortPartsTable& parts,
                       bool step) {
    // All ports are taken before and after, so a single undo brings every one back. The selected
    // port is not in the snapshots: undoing a load leaves the selection as the file set it.
    std::vector<Snapshot> before, after;
    for (int p = 0; p < PortCount; ++p)
        before.push_back(Take(p));
    selected_ = selectedPort;
    models_ = models;
    parts_ = parts;
    for (int p = 0; p < PortCount; ++p)
        after.push_back(Take(p));
    // Loading what is already there makes no step. Drag serial 0 keeps the step from merging with
    // a neighbour.
    if (step && after != before)
        undo_.push(new Step(*this, QStringLiteral("Load Model"), std::move(before), std::move(after), 0));
    // Sent even when no model differs, since the selected port may have changed.
    emit changed(-1, {PortChange::Model});
    if (step)
        RequestApply();
}

void PortSession::SetNamePrefix(const QString& prefix) {
    namePrefix_ = prefix;
    emit changed(-1, {PortChange::Prefix});
}

void PortSession::SetFixturePath(const QString& path) {
    fixturePath_ = path;
    emit changed(-1, {PortChange::Folder});
}

void PortSession::SetF0(double frequency) {
    f0_ = frequency;
    emit f0Changed(frequency);
}

void PortSession::ReportAnalyzerChange() {
    emit analyzerChanged();
}

void PortSession::RequestMeasurement(int port, bool afterFixture) {
    // The session counts ports from 0, the link from 1.
    link_.RequestMeasurement(port + 1, afterFixture);
}

void PortSession::ReportMeasurement(const MeasurementOutcome& outcome) {
    emit measured(outcome);
}

void PortSession::ReportStatus(const QString& text) {
    emit status(text);
}

void PortSession::Undo() {
    // On an empty stack nothing happens; otherwise the step's undo goes through Restore, which
    // signals and reports it.
    undo_.undo();
}

void PortSession::Redo() {
    undo_.redo();
}

} // namespace zemra
