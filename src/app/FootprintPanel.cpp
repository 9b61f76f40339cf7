/*
 * Shows the pads of the selected port's footprint as rows of controls and turns edits into new
 * footprints. An edit of a row copies the pads out of the session, changes one and passes the copy
 * through StorePad and Store to SetFootprint; the session's changed signal is what redraws the
 * rows through ShowFootprint. The session holds the data and the widgets are a view of it. Since
 * writing to a widget can raise the same signal as the user does, showing_ is above 0 while code
 * does so, and the handlers that check it return at once.
 */
#include "app/FootprintPanel.h"

#include "Inplaced/TInplacedEdit.h"
#include "app/NativeNames.h"
#include "app/TValuePanel.h"
#include "model/ElementScales.h"
#include "text/Numbers.h"
#include "tuning/Bom.h"
#include "ui/MeasureUnits.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <string>
#include <utility>

namespace zemra {
namespace {

// The element list in PadElement order. A part file, a library and a line need more than the list
// gives: a pad holds them as its file gave them, and the list offers them on no other pad.
constexpr std::array<const char*, 11> ElementNames{"L",       "C",    "R", "thru", "open", "part",
                                                   "library", "line", "?", "?L",   "?C"};

bool ChosenOnlyFromFile(PadElement element) {
    return element == PadElement::Part || element == PadElement::Library || element == PadElement::Line;
}

// Whether the list offers the element to a pad in the position: a thru and a line only in series, an
// open only as a shunt, the others from a file only where the pad holds one already.
bool Offered(PadElement element, const FootprintPad& pad) {
    if (ChosenOnlyFromFile(element) && element != pad.Element)
        return false;
    if (element == PadElement::Thru || element == PadElement::Line)
        return pad.Where == Position::Series;
    if (element == PadElement::Open)
        return pad.Where == Position::Shunt;
    return true;
}

// A library pad counts as valued and takes its unit from its Kind; a part or a line does not, and
// ShowFootprint shows its text instead.
bool HasValue(const FootprintPad& pad) {
    return pad.Element == PadElement::Inductor || pad.Element == PadElement::Capacitor ||
           pad.Element == PadElement::Resistor || pad.Element == PadElement::Library;
}

// EditLoss relies on this being true for exactly these two: it writes whatever is not an inductor
// as a capacitor.
bool HasLoss(const FootprintPad& pad) {
    return pad.Element == PadElement::Inductor || pad.Element == PadElement::Capacitor;
}

// The slot whose kind, units and steps a pad's value takes.
ElementSlot SlotOfPad(const FootprintPad& pad) {
    switch (pad.Element) {
    case PadElement::Inductor:
        return ElementSlot::L;
    case PadElement::Capacitor:
        return ElementSlot::C;
    case PadElement::Library:
        return pad.Kind == ElementKind::Inductor ? ElementSlot::L : ElementSlot::C;
    // A resistor ends up here, but so does a pad with no value, so the answer means something only
    // where HasValue holds.
    default:
        break;
    }
    return ElementSlot::R;
}

// The pad's element as its text writes it, without the position: "part:\"p.s2p\"@shunt", "?L".
QString ElementText(const FootprintPad& pad) {
    // The pad is written as a footprint of one and the position word cut off at the first space;
    // later spaces, as in a file name, stay.
    const std::string text = FootprintText({pad});
    const std::size_t space = text.find(' ');
    return FromLocal8Bit(space == std::string::npos ? text : text.substr(space + 1));
}

// An inductor's or capacitor's loss as its text writes it: "R=0.5", "G=1m", "Q=40@2.4G,skin"; empty
// for none.
QString LossText(const FootprintPad& pad) {
    if (!HasLoss(pad))
        return {};
    // Q goes before a plain loss: a pad with both above 0 shows its Q. EditLoss compares the typed
    // text with this one to see whether anything changed.
    if (pad.Q > 0)
        return QString::fromStdString("Q=" + LetterNumberText(pad.Q) + "@" +
                                      LetterNumberText(pad.QFrequency) +
                                      (pad.Law == LossLaw::SkinEffect ? ",skin" : ""));
    if (pad.Loss > 0)
        return QString::fromStdString((pad.Element == PadElement::Inductor ? "R=" : "G=") +
                                      LetterNumberText(pad.Loss));
    return {};
}

QString PadText(int row) {
    return QStringLiteral("pad %1").arg(row + 1);
}

} // namespace

TFootprintPanel::TFootprintPanel(PortSession& session, FileDialogFunction fileDialog,
                                 MessageBoxFunction messageBox, QString directory, QWidget* parent)
    : QWidget(parent), session_(session), fileDialog_(std::move(fileDialog)),
      messageBox_(std::move(messageBox)), directory_(std::move(directory)) {
    setObjectName(QStringLiteral("FootprintPanel"));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    int column = 0;
    for (const char* heading : {"", "Position", "Element", "Value", "", "Loss", ""})
        grid->addWidget(new QLabel(QString::fromLatin1(heading)), 0, column++);
    // All rows are built once, up to MostPads; ShowFootprint hides those the footprint does not
    // use. The lambdas capture the row number, which stays right because rows are not moved:
    // removing a pad shifts the data, not the widgets.
    for (int r = 0; r < int(MostPads); ++r) {
        PadRow& row = rows_[std::size_t(r)];
        const QString n = QString::number(r + 1);
        row.Number = new QLabel(QStringLiteral("Pad %1").arg(n));
        row.Where = new QComboBox;
        row.Where->setObjectName(QStringLiteral("cbPadPosition") + n);
        row.Where->addItems({QStringLiteral("series"), QStringLiteral("shunt")});
        row.Element = new QComboBox;
        row.Element->setObjectName(QStringLiteral("cbPadElement") + n);
        // The index of an entry is its PadElement number; ShowFootprint and ChooseElement convert
        // between the two without a table.
        for (const char* name : ElementNames)
            row.Element->addItem(QString::fromLatin1(name));
        row.Value = new TValuePanel;
        row.Value->setObjectName(QStringLiteral("PadValue") + n);
        row.Value->setFixedSize(120, 25);
        row.Slider = new QSlider(Qt::Horizontal);
        row.Slider->setObjectName(QStringLiteral("PadSlider") + n);
        // 0 is the centre and stands for no change; the slider shows an offset from the pad's
        // value, not the value.
        row.Slider->setRange(-44, 44);
        row.Slider->setFixedWidth(133);
        row.Loss = new QLineEdit;
        row.Loss->setObjectName(QStringLiteral("PadLoss") + n);
        row.Loss->setPlaceholderText(QStringLiteral("lossless"));
        row.Loss->setToolTip(
            QStringLiteral("R=<ohm> for an inductor, G=<S> for a capacitor, or Q=<q>@<f>[,skin]"));
        row.Loss->setFixedWidth(120);
        row.Remove = new QToolButton;
        row.Remove->setObjectName(QStringLiteral("btRemovePad") + n);
        row.Remove->setText(QStringLiteral("Remove"));
        row.Remove->setToolTip(QStringLiteral("Remove pad %1").arg(n));
        column = 0;
        for (QWidget* control : std::initializer_list<QWidget*>{row.Number, row.Where, row.Element, row.Value,
                                                                row.Slider, row.Loss, row.Remove})
            grid->addWidget(control, r + 1, column++);

        // activated comes from a user's choice and not from setCurrentIndex, so filling the rows
        // does not raise it.
        connect(row.Where, &QComboBox::activated, this, [this, r] { ChoosePosition(r); });
        connect(row.Element, &QComboBox::activated, this, [this, r] { ChooseElement(r); });
        connect(row.Value, &TValuePanel::clicked, this, [this, r] { EditValue(r); });
        connect(row.Slider, &QSlider::sliderPressed, this, [this, r] {
            // One serial per press goes along with every store of this drag. The value at the
            // press is kept because the stored one changes as the slider moves.
            dragSerial_ = session_.NewDragSerial();
            if (const Footprint* pads = Pads(); pads != nullptr && std::size_t(r) < pads->size())
                dragBase_ = (*pads)[std::size_t(r)].Value;
        });
        connect(row.Slider, &QSlider::valueChanged, this, [this, r] { MoveSlider(r); });
        connect(row.Slider, &QSlider::sliderReleased, this, [this, r] {
            dragBase_.reset();
            // Back to the centre for the next drag. Raising showing_ keeps MoveSlider from taking
            // the jump to 0 as a step.
            ++showing_;
            rows_[std::size_t(r)].Slider->setValue(0);
            --showing_;
        });
        connect(row.Loss, &QLineEdit::editingFinished, this, [this, r] { EditLoss(r); });
        connect(row.Remove, &QToolButton::clicked, this, [this, r] { RemovePad(r); });
    }

    add_ = new QPushButton(QStringLiteral("Add pad"));
    add_->setObjectName(QStringLiteral("btAddPad"));
    connect(add_, &QPushButton::clicked, this, [this] { AddPad(); });
    saveBom_ = new QPushButton(QStringLiteral("Save BOM..."));
    saveBom_->setObjectName(QStringLiteral("btSaveBom"));
    connect(saveBom_, &QPushButton::clicked, this, [this] { SaveBom(); });
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("FootprintStatus"));
    status_->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add_);
    buttons->addStretch(1);
    buttons->addWidget(saveBom_);
    auto* layout = new QVBoxLayout(this);
    // The window's size is the user's; the rows keep their own.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(status_);
    layout->addStretch(1);

    // Undo and redo reach the session from this window as from the main one.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this), &QShortcut::activated, &session_,
            &PortSession::Undo);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this), &QShortcut::activated,
            &session_, &PortSession::Redo);
    connect(&session_, &PortSession::changed, this, [this](int port, const PortChange& change) {
        if (port < 0 || port == session_.SelectedPort() || change.What == PortChange::Selection)
            ShowFootprint();
    });
    ShowFootprint();
    resize(sizeHint());
}

// The pointer leads into the session's own models, so the handlers copy what they need before they
// store. nullptr stands for no valid port.
const Footprint* TFootprintPanel::Pads() const {
    const int p = session_.SelectedPort();
    return p < 0 || p >= PortCount ? nullptr : &session_.Models().Pads(p);
}

std::int32_t TFootprintPanel::Mode() const {
    const int p = session_.SelectedPort();
    return p < 0 || p >= PortCount ? 0 : session_.Models().Mode(p);
}

QString TFootprintPanel::StatusText() const {
    return status_->text();
}

void TFootprintPanel::ShowStatus(const QString& text) {
    status_->setText(text);
}

void TFootprintPanel::ShowFootprint() {
    // Counted up here and down at the end; an early return between the two would leave the
    // handlers deaf to the user.
    ++showing_;
    const int p = session_.SelectedPort();
    setWindowTitle(p < 0 ? QStringLiteral("Footprint") : QStringLiteral("Footprint, port %1").arg(p + 1));
    const Footprint* pads = Pads();
    const std::size_t count = pads == nullptr ? 0 : pads->size();
    for (std::size_t r = 0; r < MostPads; ++r) {
        PadRow& row = rows_[r];
        const bool used = r < count;
        for (QWidget* control : std::initializer_list<QWidget*>{row.Number, row.Where, row.Element, row.Value,
                                                                row.Slider, row.Loss, row.Remove})
            control->setVisible(used);
        if (!used)
            continue;
        const FootprintPad& pad = (*pads)[r];
        row.Where->setCurrentIndex(pad.Where == Position::Series ? 0 : 1);
        row.Element->setCurrentIndex(int(pad.Element));
        // Entries that do not fit are disabled, not removed, since index and PadElement number
        // must stay equal.
        if (auto* items = qobject_cast<QStandardItemModel*>(row.Element->model()))
            for (int i = 0; i < items->rowCount(); ++i)
                items->item(i)->setEnabled(Offered(PadElement(i), pad));
        // Without a value the panel shows the element's text, for instance a part's file, and
        // repeats it as a tooltip in case it is wider than the panel.
        const bool valued = HasValue(pad);
        row.Value->setEnabled(valued);
        row.Value->setText(valued ? QString::fromStdString(FormatWithUnit(UnitsOf(SlotOfPad(pad)), pad.Value))
                                  : ElementText(pad));
        row.Value->setToolTip(valued ? QString() : row.Value->text());
        row.Slider->setEnabled(valued);
        // A store during a drag can lead back here; setting a held slider to 0 would pull it from
        // under the user's hand.
        if (!row.Slider->isSliderDown())
            row.Slider->setValue(0);
        row.Loss->setEnabled(HasLoss(pad));
        row.Loss->setText(LossText(pad));
        row.Remove->setEnabled(count > 1);
    }
    add_->setEnabled(pads != nullptr && count < MostPads);
    saveBom_->setEnabled(count > 0);
    --showing_;
}

// The session judges the footprint and returns an empty text when it has taken it. After a refusal
// the controls still show the rejected edit, so they are filled again from the stored pads; after
// success the status line is cleared.
void TFootprintPanel::Store(const Footprint& pads, const QString& what, std::uint64_t drag) {
    if (const std::string problem = session_.SetFootprint(pads, what, drag); !problem.empty()) {
        ShowStatus(FromLocal8Bit(problem) + QStringLiteral("; it was not taken."));
        ShowFootprint();
        return;
    }
    ShowStatus({});
}

void TFootprintPanel::StorePad(int row, const FootprintPad& pad, const QString& what, std::uint64_t drag) {
    const Footprint* pads = Pads();
    if (pads == nullptr || std::size_t(row) >= pads->size())
        return;
    Footprint edited = *pads;
    edited[std::size_t(row)] = pad;
    Store(edited, what, drag);
}

void TFootprintPanel::ChoosePosition(int row) {
    const Footprint* pads = Pads();
    if (showing_ > 0 || pads == nullptr || std::size_t(row) >= pads->size())
        return;
    FootprintPad pad = (*pads)[std::size_t(row)];
    pad.Where = rows_[std::size_t(row)].Where->currentIndex() == 0 ? Position::Series : Position::Shunt;
    // Nothing fitted is a link in series and an open as a shunt: the pad keeps fitting nothing.
    if (pad.Where == Position::Shunt && pad.Element == PadElement::Thru)
        pad.Element = PadElement::Open;
    else if (pad.Where == Position::Series && pad.Element == PadElement::Open)
        pad.Element = PadElement::Thru;
    StorePad(row, pad, QStringLiteral("position of %1").arg(PadText(row)));
}

void TFootprintPanel::ChooseElement(int row) {
    const Footprint* pads = Pads();
    if (showing_ > 0 || pads == nullptr || std::size_t(row) >= pads->size())
        return;
    const FootprintPad& old = (*pads)[std::size_t(row)];
    const auto element = PadElement(rows_[std::size_t(row)].Element->currentIndex());
    // Choosing the element already there stops here; going on would build a fresh pad and drop the
    // loss it has.
    if (element == old.Element)
        return;
    // Starts from a fresh pad, so loss, Q and any file data of the old element are dropped; the
    // position and, for the same slot, the value carry over. An inductor library pad of 3.3 nH
    // changed to L keeps 3.3 nH; changed to C it gets the default for C.
    FootprintPad pad;
    pad.Where = old.Where;
    pad.Element = element;
    if (HasValue(pad)) {
        const ElementSlot slot = SlotOfPad(pad);
        // The value stays where it is of the same kind; otherwise the kind's start value.
        pad.Value = HasValue(old) && SlotOfPad(old) == slot ? old.Value : DefaultBaseValue(slot);
    }
    StorePad(row, pad, QStringLiteral("element of %1").arg(PadText(row)));
}

void TFootprintPanel::EditValue(int row) {
    const Footprint* pads = Pads();
    if (pads == nullptr || std::size_t(row) >= pads->size() || !HasValue((*pads)[std::size_t(row)]))
        return;
    TValuePanel* panel = rows_[std::size_t(row)].Value;
    // The editor can call back after this function has returned, and an undo may have changed or
    // shortened the footprint by then, so the pad is looked up afresh on each call.
    const auto padOf = [this, row]() -> std::optional<FootprintPad> {
        const Footprint* now = Pads();
        if (now == nullptr || std::size_t(row) >= now->size())
            return std::nullopt;
        return (*now)[std::size_t(row)];
    };
    const TOnGetValue getValue = [padOf] {
        const std::optional<FootprintPad> pad = padOf();
        return pad ? pad->Value : 0.0;
    };
    const TOnSetValue setValue = [this, row, padOf](double value) {
        // !(value >= 0) refuses NaN along with negative numbers, which a test for value < 0 would
        // let through.
        std::optional<FootprintPad> pad = padOf();
        if (!pad || !HasValue(*pad) || !(value >= 0))
            return;
        pad->Value = SnapToScale(value, Mode(), 0);
        if (pad->Value != padOf()->Value)
            StorePad(row, *pad, QStringLiteral("value of %1").arg(PadText(row)));
    };
    const TOnIncrement step = [this, padOf](double& value, int rate) {
        if (const std::optional<FootprintPad> pad = padOf())
            StepValue(value, rate, SlotOfPad(*pad), Mode());
    };
    // Left and top 2, right and bottom 3 pixels short of the panel's size, as the main window's rows.
    new TInplacedEdit(panel, QRect(2, 2, panel->width() - 5, panel->height() - 5), true, true, getValue,
                      setValue, step, false);
}

void TFootprintPanel::MoveSlider(int row) {
    const Footprint* pads = Pads();
    QSlider* slider = rows_[std::size_t(row)].Slider;
    if (showing_ > 0 || pads == nullptr || std::size_t(row) >= pads->size())
        return;
    FootprintPad pad = (*pads)[std::size_t(row)];
    if (!HasValue(pad))
        return;
    const QString what = QStringLiteral("slider of %1").arg(PadText(row));
    // The offset applies to the value at the press, not to the last stored one: positions 1, 2 and
    // 3 are three offsets from one base and do not add up to 6.
    if (slider->isSliderDown() && dragBase_) {
        // A drag moves the value it began at by the slider's position, as a value row's slider does.
        pad.Value = SnapToScale(SliderValue(*dragBase_, slider->value()), Mode(), 0);
        StorePad(row, pad, what, dragSerial_);
        return;
    }
    // A key or the wheel steps the value as the in-place editor does; the slider stays centred.
    StepValue(pad.Value, slider->value(), SlotOfPad(pad), Mode());
    // The slider rested at 0, so the position just used as the rate was the step itself, 1 for one
    // arrow key. Setting it back raises valueChanged and calls MoveSlider again, where showing_
    // ends the inner call.
    ++showing_;
    slider->setValue(0);
    --showing_;
    StorePad(row, pad, what);
}

void TFootprintPanel::EditLoss(int row) {
    const Footprint* pads = Pads();
    if (showing_ > 0 || pads == nullptr || std::size_t(row) >= pads->size())
        return;
    const FootprintPad& old = (*pads)[std::size_t(row)];
    const QString typed = rows_[std::size_t(row)].Loss->text().trimmed();
    if (!HasLoss(old) || typed == LossText(old))
        return;
    // The loss is read as the footprint text reads it, on the pad as it is.
    const std::string text = std::string(old.Where == Position::Series ? "series " : "shunt ") +
                             (old.Element == PadElement::Inductor ? "L " : "C ") +
                             LetterNumberText(old.Value) + " " + typed.toStdString();
    // A series inductor of 3.3 nH with "R=0.5" typed is parsed as "series L 3.3n R=0.5". The size
    // test refuses input that would bring in further pads.
    Footprint parsed;
    if (const std::string problem = ParseFootprint(text, parsed); !problem.empty() || parsed.size() != 1) {
        ShowStatus(
            QStringLiteral("The loss \"%1\" of %2 is not R=<ohm>, G=<S> or Q=<q>@<f>; it was not taken.")
                .arg(typed, PadText(row)));
        ShowFootprint();
        return;
    }
    StorePad(row, parsed.front(), QStringLiteral("loss of %1").arg(PadText(row)));
}

void TFootprintPanel::AddPad() {
    const Footprint* pads = Pads();
    if (pads == nullptr || pads->size() >= MostPads)
        return;
    Footprint edited = *pads;
    // A new pad fits nothing until its element is chosen.
    FootprintPad pad;
    pad.Where = Position::Shunt;
    pad.Element = PadElement::Open;
    edited.push_back(pad);
    Store(edited, QStringLiteral("pad added"));
}

void TFootprintPanel::RemovePad(int row) {
    const Footprint* pads = Pads();
    if (pads == nullptr || pads->size() <= 1 || std::size_t(row) >= pads->size())
        return;
    Footprint edited = *pads;
    // Later pads move up one: with pad 2 of 3 removed, pad 3 becomes pad 2. The description below
    // uses the number from before the removal.
    edited.erase(edited.begin() + row);
    Store(edited, QStringLiteral("%1 removed").arg(PadText(row)));
}

// Returns true once the write has been handed over, not once the file exists; the outcome arrives
// later in the last callback. false means no port, a footprint that cannot be listed or a
// cancelled dialog.
bool TFootprintPanel::SaveBom() {
    const int p = session_.SelectedPort();
    if (p < 0 || p >= PortCount)
        return false;
    // A copy, because the lambda below runs on the writer's thread while the session may go on
    // changing.
    const PortModel model = session_.Models().Port(p);
    // The pads are examined only for a port whose circuit is the footprint, and before a file name
    // is asked for.
    if (model.Circuit == FootprintCircuit)
        if (const std::string problem = FreePadProblem(model.Pads); !problem.empty()) {
            ShowStatus(QStringLiteral("No BOM: %1.").arg(FromLocal8Bit(problem)));
            return false;
        }
    const QString fileName =
        fileDialog_(this, {FileDialogRequest::Save,
                           {QStringLiteral("CSV files (*.csv)"), QStringLiteral("All files (*)")},
                           QStringLiteral("csv"),
                           directory_});
    if (fileName.isEmpty())
        return false;
    // The part files are read on the writer's thread, through the caches.
    const PortParts parts = session_.Parts()[std::size_t(p)];
    // `this` is passed as the context because the callback uses the panel's members: once the
    // panel is destroyed the outcome is dropped, while the write itself does not depend on the
    // panel.
    session_.Saver().Save(
        fileName, [model, parts] { return BomCsv(PortBom(model, parts)); }, this,
        [this, fileName](const QString& reason) {
            if (reason.isEmpty()) {
                ShowStatus(QStringLiteral("BOM written: %1").arg(fileName));
                return;
            }
            ShowStatus(QStringLiteral("The BOM was not written."));
            messageBox_(this,
                        {QMessageBox::Critical, QStringLiteral("Footprint"),
                         fileName + QStringLiteral("\n\nThe BOM could not be written: %1.").arg(reason)});
        });
    return true;
}

} // namespace zemra
