/*
 * Runs an edit box from creation to self-deletion. Each constructor places the box through
 * CommonCreate, adds the number handling through DigitCreate where needed, and takes the focus
 * last. Keys and the spin button change the text, with steps going through Increment and
 * EndIncrement. Closing leads to DoExit, usually by way of ReturnFocus and the resulting
 * focusOutEvent; there FDiscardData decides whether the text is committed, and FExited lets it
 * happen once. Owner callbacks may destroy the editor, so methods hold a QPointer to themselves
 * and test it before touching members again.
 */
#include "Inplaced/TInplacedEdit.h"

#include "Inplaced/InplacedFocus.h"
#include "Inplaced/UnitKeys.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

// The module is a static library: its resources are registered on first use.
static void InitInplacedResources() {
    // The macro cannot be used inside a namespace, so this function has to stay outside zemra.
    Q_INIT_RESOURCE(Inplaced);
}

namespace zemra {

namespace {

const QColor kButtonColor(216, 212, 200);
const QColor kButtonLight(255, 254, 244);
const QColor kButtonShadow(130, 127, 120);
const QColor kPlainButtonShadow(50, 63, 56);
// The line edit's own space between its edge and the text, on either side.
constexpr int kInnerMargin = 2;

// Gives the signed number of steps for Increment; 0 tells callers that the key is not a step key.
int StepRate(int key) {
    switch (key) {
    case Qt::Key_PageUp:
        return 10;
    case Qt::Key_PageDown:
        return -10;
    case Qt::Key_Up:
        return 1;
    case Qt::Key_Down:
        return -1;
    default:
        return 0;
    }
}

bool IsEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Used for losing and for regaining the focus, so returning from a popup or another window neither
// reselects the text nor calls FOnEnter again.
bool LeavesWindowOrOpensPopup(const QFocusEvent* e) {
    return e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason;
}

QImage SpinGlyph(const QString& name) {
    // The static's initializer runs once, on the first call, so registration comes before the
    // first image is looked up.
    static const bool registered = (InitInplacedResources(), true);
    (void)registered;
    return QImage(QStringLiteral(":/Inplaced/") + name, "XPM");
}

} // namespace

TInplacedEdit::TInplacedEdit(QWidget* aOwner, const QRect& Rect, bool UseSuffixes, bool DelayedIncrement,
                             TOnGetValue OnGetValue, TOnSetValue OnSetValue, TOnIncrement OnIncrement,
                             bool BigValue)
    : QLineEdit(aOwner) {
    const int h = Rect.height();
    const int w = Rect.width();
    // A height of 20 gives 19 * 11 / 15 = 13 pixels for the button, and the box is narrowed by as
    // much. OnIncrement has to be tested here, before it is moved into DigitCreate.
    const int b = OnIncrement ? (h - 1) * 11 / 15 : 0;
    CommonCreate(Rect.left(), Rect.top(), w - b, h, Qt::white, QString(), edNone);
    DigitCreate(std::move(OnGetValue), std::move(OnSetValue), std::move(OnIncrement), DelayedIncrement,
                UseSuffixes, QRect(Rect.left() + w - b, Rect.top(), b, h), kButtonShadow);
    SetBevel(Bevel::Flat);
    FBigValue = BigValue;
    TakeFocus();
}

TInplacedEdit::TInplacedEdit(QWidget* aOwner, int aLeft, int aTop, int aWidth, int aHeight,
                             const QColor& aColor, const QString& aText, const QString& aLabel,
                             TExpDirection ExpDirection, TOnSetText OnSetText, TOnNotify OnEnter,
                             TOnNotify OnExit)
    : QLineEdit(aOwner) {
    CommonCreate(aLeft, aTop, aWidth, aHeight, aColor, aLabel, ExpDirection);
    // CommonCreate has already connected textChanged, so a long text can widen the box at once.
    setText(aText);
    FOnSetText = std::move(OnSetText);
    FOnEnter = std::move(OnEnter);
    FOnExit = std::move(OnExit);
    // Has to come last: gaining the focus selects the text and calls FOnEnter, so both must be set
    // by then.
    TakeFocus();
}

TInplacedEdit::TInplacedEdit(QWidget* aOwner, int aLeft, int aTop, int aWidth, int aHeight,
                             const QColor& aColor, const QString& aLabel, TExpDirection ExpDirection,
                             bool UseSuffixes, bool DelayedIncrement, TOnGetValue OnGetValue,
                             TOnSetValue OnSetValue, TOnIncrement OnIncrement, bool BigValue)
    : QLineEdit(aOwner) {
    // The box keeps its full width here; the button lies outside it, to the right.
    const int b = OnIncrement ? aHeight : 0;
    CommonCreate(aLeft, aTop, aWidth, aHeight, aColor, aLabel, ExpDirection);
    DigitCreate(std::move(OnGetValue), std::move(OnSetValue), std::move(OnIncrement), DelayedIncrement,
                UseSuffixes, QRect(aLeft + aWidth, aTop, b, aHeight), kButtonShadow);
    FBigValue = BigValue;
    TakeFocus();
}

TInplacedEdit::TInplacedEdit(QWidget* aOwner, int aLeft, int aTop, int aWidth, int aHeight, bool UseSuffixes,
                             bool DelayedIncrement, TOnGetValue OnGetValue, TOnSetValue OnSetValue,
                             TOnIncrement OnIncrement, bool BigValue)
    : QLineEdit(aOwner) {
    const int b = OnIncrement ? (aHeight - 1) * 11 / 15 : 0;
    CommonCreate(aLeft, aTop, aWidth - b, aHeight, Qt::white, QString(), edNone);
    // The button starts one pixel below the top of the box and is one pixel shorter, so their
    // bottom edges line up.
    DigitCreate(std::move(OnGetValue), std::move(OnSetValue), std::move(OnIncrement), DelayedIncrement,
                UseSuffixes, QRect(aLeft + aWidth - b, aTop + 1, b, aHeight - 1), kPlainButtonShadow);
    SetBevel(Bevel::Sunken);
    FBigValue = BigValue;
    TakeFocus();
}

TInplacedEdit::TInplacedEdit(QWidget* aOwner, const QRect& Rect, const QString& aText, TOnSetText OnSetText)
    : QLineEdit(aOwner) {
    CommonCreate(Rect.left(), Rect.top(), Rect.width(), Rect.height(), Qt::white, QString(), edNone);
    setText(aText);
    FOnSetText = std::move(OnSetText);
    SetBevel(Bevel::Flat);
    TakeFocus();
}

TInplacedEdit::~TInplacedEdit() {
    if (QWidget* parent = parentWidget()) {
        parent->removeEventFilter(this);
    }
    // The button and the label are children of the owner, not of the editor, so they would outlive
    // it. If the owner has deleted them first, the QPointers are null and the deletes do nothing.
    delete FScrollButton.data();
    delete FLabel.data();
}

void TInplacedEdit::CommonCreate(int aLeft, int aTop, int aWidth, int aHeight, const QColor& aColor,
                                 const QString& aLabel, TExpDirection Expansion) {
    FRepeatTimer = nullptr;
    setGeometry(aLeft, aTop, aWidth, aHeight);
    setFrame(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, aColor);
    // A weighted brightness from 0 to 1530 in which green counts most and blue least. Pure red
    // gives 510 and gets white text; pure green gives 765 and gets black.
    const bool dark = 2 * aColor.red() + 3 * aColor.green() + aColor.blue() <= 638;
    colours.setColor(QPalette::Text, dark ? Qt::white : Qt::black);
    setPalette(colours);
    FExpDirection = Expansion;
    FOwner = parentWidget();

    if (QWidget* parent = parentWidget()) {
        FLabel = new QLabel(aLabel, parent);
        FLabel->setAutoFillBackground(true);
        FLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        PlaceLabel();
        FLabel->show();
    }

    FDiscardData = false;
    // Must be read before TakeFocus: afterwards the focused widget would be this editor, and
    // FocusToReturnTo would return null.
    FPrevFocusHandle = FocusToReturnTo();

    if (QWidget* parent = parentWidget()) {
        // Lets eventFilter see the owner being resized.
        parent->installEventFilter(this);
    }
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
    // A child created under a visible parent stays hidden until shown, and a hidden widget cannot
    // take the focus.
    show();
}

void TInplacedEdit::DigitCreate(TOnGetValue OnGetValue, TOnSetValue OnSetValue, TOnIncrement OnIncrement,
                                bool DelayedIncrement, bool UseSuffixes, const QRect& button,
                                const QColor& shadow) {
    // Every typed character must pass the key filter, so input methods are kept out.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    FButtonDown = false;
    FMouseOnButton = false;
    FIncrementDirection = 0;
    FOnGetValue = std::move(OnGetValue);
    FOnSetValue = std::move(OnSetValue);
    FOnIncrement = std::move(OnIncrement);
    FDelayedIncrement = DelayedIncrement;
    FUseSuffixes = UseSuffixes;

    // Created even without OnIncrement; the constructors then pass a rectangle of zero width.
    FScrollButton = new TLbSpeedButton(parentWidget());
    FScrollButton->setGeometry(button);
    FScrollButton->SetColor(TColor::FromQColor(kButtonColor));
    FScrollButton->SetLightColor(TColor::FromQColor(kButtonLight));
    FScrollButton->SetShadowColor(TColor::FromQColor(shadow));
    FScrollButton->SetSpacing(0);
    // Selects the glyph image by button width: 13 pixels give 1, 16 give 2 and 20 give 3.
    // ShowGlyph appends this number to the image name, so it must be set first.
    FGlyphSizeClass = button.width() <= 13 ? 1 : button.width() <= 17 ? 2 : 3;
    ShowGlyph(QStringLiteral("UpDownTriangles"));
    FScrollButton->setCursor(Qt::ArrowCursor);
    connect(FScrollButton, &TLbSpeedButton::mousePressed, this,
            [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint pos) { ButtonMouseDown(pos); });
    connect(FScrollButton, &TLbSpeedButton::mouseMoved, this,
            [this](Qt::MouseButtons, Qt::KeyboardModifiers, QPoint pos) { ButtonMouseMove(pos); });
    connect(FScrollButton, &TLbSpeedButton::mouseReleased, this,
            [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { ButtonMouseUp(); });
    connect(FScrollButton, &TLbSpeedButton::mouseEntered, this, [this] { ButtonMouseEnter(); });
    connect(FScrollButton, &TLbSpeedButton::mouseExited, this, [this] { ButtonMouseExit(); });
    if (parentWidget()) {
        FScrollButton->show();
    }

    FRepeatTimer = new QTimer(this);
    connect(FRepeatTimer, &QTimer::timeout, this, [this] { ResponseToRepeatTimer(); });

    // The callback fields are already filled in at this point. Without OnGetValue the box starts
    // empty.
    if (FOnGetValue) {
        setText(DisplayText(FOnGetValue()));
    }
}

void TInplacedEdit::SetBevel(Bevel bevel) {
    FBevel = bevel;
    // The margin keeps the text off the edge; for Sunken it covers the outer pixel and the line
    // that paintEvent draws inside it.
    const int blank = bevel == Bevel::None ? 0 : bevel == Bevel::Flat ? 1 : 2;
    setTextMargins(blank, blank, blank, blank);
    update();
}

void TInplacedEdit::TakeFocus() {
    // Ends any swallowing of unit letters still active from an earlier multiplier key, so that
    // keys typed now reach this box.
    StopSwallowingUnitKeys();
    setFocus(Qt::OtherFocusReason);
}

void TInplacedEdit::Close(bool PreserveInput) {
    // Set before the focus moves, because losing the focus can run DoExit within the ReturnFocus
    // call.
    FDiscardData = !PreserveInput;
    ReturnFocus();
}

// Closes by moving the focus away, which normally brings focusOutEvent and with it DoExit. FExited
// is tested again afterwards to tell whether that happened.
void TInplacedEdit::ReturnFocus() {
    if (FExited) {
        return;
    }
    const QPointer<TInplacedEdit> self(this);
    GiveFocusBack(FPrevFocusHandle, FOwner);
    // Without an active window the focus does not move; the editor closes all the same.
    if (self && !FExited) {
        DoExit();
    }
}

void TInplacedEdit::DoExit() {
    if (FExited) {
        return;
    }
    // Set before any callback runs: a callback that moves the focus or calls Close would otherwise
    // enter here again and commit twice.
    FExited = true;
    const QPointer<TInplacedEdit> self(this);
    if (FOnExit) {
        FOnExit();
    }
    // FDiscardData is read after FOnExit, which runs even for a discarded edit, so a Close(false)
    // made from that callback still prevents the commit.
    if (self && !FDiscardData) {
        if (FOnSetText) {
            FOnSetText(text());
        }
        double value = 0;
        // Text that does not decode to a number commits nothing, and the editor closes all the
        // same.
        if (self && FOnSetValue && DecodeString(value)) {
            FOnSetValue(value);
        }
    }
    if (!self) {
        return;
    }
    // Nothing arriving later, a key-up or a button release, may commit again.
    FOnSetText = nullptr;
    FOnSetValue = nullptr;
    // Deletion waits for the event loop, because the event handlers that led here are still
    // running on this object.
    deleteLater();
}

bool TInplacedEdit::DecodeString(double& value) const {
    const std::optional<double> decoded = DecodeValueText(text(), FBigValue);
    if (!decoded) {
        return false;
    }
    // On failure value is left as the caller set it.
    value = *decoded;
    return true;
}

QString TInplacedEdit::DisplayText(double v) const {
    // 4.7e-9 shows as "4.7n" with suffixes and as "4.7E-9" without; DecodeString can read both
    // forms back.
    return FUseSuffixes ? ValueText(v) : GeneralFormat(v, 8);
}

// Steps from the text now in the box, not from the owner's value, so a typed but uncommitted
// number is the starting point. Text that is not a number makes the step do nothing.
void TInplacedEdit::Increment(int Rate) {
    double value = 0;
    if (!FOnIncrement || !DecodeString(value)) {
        return;
    }
    const QPointer<TInplacedEdit> self(this);
    FOnIncrement(value, Rate);
    // An immediate step is handed to the owner and read back, so the box shows what the owner made
    // of the value, such as a limit it applied. A delayed step only reaches the text, and
    // EndIncrement commits it.
    if (self && !FDelayedIncrement) {
        if (FOnSetValue) {
            FOnSetValue(value);
        }
        if (self && FOnGetValue) {
            value = FOnGetValue();
        }
    }
    if (self) {
        setText(DisplayText(value));
        // Puts the cursor behind the new text without selecting anything.
        end(false);
    }
}

// Ends a series of delayed steps, on the release of a step key or of the spin button. An immediate
// editor returns at once, as Increment has already committed each step.
void TInplacedEdit::EndIncrement() {
    double value = 0;
    if (!FOnSetValue || !FDelayedIncrement || !DecodeString(value)) {
        return;
    }
    const QPointer<TInplacedEdit> self(this);
    FOnSetValue(value);
    if (self && FOnGetValue) {
        value = FOnGetValue();
    }
    if (self) {
        setText(DisplayText(value));
        end(false);
    }
}

bool TInplacedEdit::event(QEvent* e) {
    // Enter, Escape and the step keys are the editor's, before any shortcut of the window.
    if (e->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (IsEnterKey(key) || key == Qt::Key_Escape || (FOnIncrement && StepRate(key) != 0)) {
            // Accepting makes Qt deliver the key as an ordinary press, which keyPressEvent then
            // handles.
            e->accept();
            return true;
        }
    }
    return QLineEdit::event(e);
}

bool TInplacedEdit::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parentWidget() && e->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(e);
        // Only a real change of size closes the editor, since its position was chosen for the old
        // layout. The edit is committed as with Enter, and the owner still receives the event.
        if (resize->oldSize().isValid() && resize->oldSize() != resize->size()) {
            ReturnFocus();
        }
    }
    return QLineEdit::eventFilter(watched, e);
}

void TInplacedEdit::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    if (IsEnterKey(key)) {
        ReturnFocus();
        return;
    }
    if (key == Qt::Key_Escape) {
        // DoExit reads this flag while the focus moves, so it has to be set first.
        FDiscardData = true;
        ReturnFocus();
        return;
    }
    if (FOnIncrement && StepRate(key) != 0) {
        Increment(StepRate(key));
        return;
    }
    // Filters typed characters in numeric mode only. Backspace, Delete and keys without text, such
    // as Left and Home, go on to QLineEdit, as does everything in text mode.
    if (FOnSetValue && key != Qt::Key_Backspace && key != Qt::Key_Delete && !e->text().isEmpty()) {
        const QChar c = e->text().front();
        const Qt::KeyboardModifiers modifiers = e->modifiers();
        // Control characters and Ctrl combinations are dropped, so Ctrl+V does nothing in numeric
        // mode. Ctrl with Alt is let through because AltGr arrives that way on Windows.
        const bool control = c.unicode() < 0x20 || c.unicode() == 0x7f ||
                             ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier));
        if (!control) {
            KeyPress(e, c);
        }
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// Called only while FOnSetValue is set, which is why the multiplier branch calls it without a
// test. Characters that match no branch are dropped.
void TInplacedEdit::KeyPress(QKeyEvent* e, QChar c) {
    const double m = MultiplierOf(c, FBigValue);
    if (m != 1.0) {
        // With "47" in the box, "k" commits 47000. The whole text is used even when it is
        // selected, as it is right after the editor opens.
        SwallowUnitKeys();
        const QPointer<TInplacedEdit> self(this);
        double value = 0;
        if (DecodeString(value)) {
            FOnSetValue(m * value);
        }
        if (self) {
            // The product has been committed already; without this flag DoExit would commit the
            // bare text as well, replacing 47000 with 47.
            FDiscardData = true;
            ReturnFocus();
        }
        return;
    }

    // Works on a copy without the selected part, since a typed character replaces the selection. A
    // point inside the selection therefore does not block a new one.
    QString s = text();
    int k = cursorPosition();
    if (hasSelectedText()) {
        k = selectionStart();
        s.remove(k, selectedText().size());
    }
    if (c == QLatin1Char('-')) {
        if (s.startsWith(QLatin1Char('-'))) {
            setText(s.mid(1));
            // setText leaves the cursor at the end, so it is put back, shifted by the one
            // character removed or added in front.
            setCursorPosition(std::max(k - 1, 0));
        } else {
            setText(QLatin1Char('-') + s);
            setCursorPosition(k + 1);
        }
    } else if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
        if (!s.contains(QLatin1Char('.'))) {
            // A comma is entered as a point, so the test above needs to look for only one
            // character.
            setText(s.left(k) + QLatin1Char('.') + s.mid(k));
            setCursorPosition(k + 1);
        }
    } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
        // Selected characters are about to be replaced and do not count: with 15 in the box and 3
        // selected, a digit is still accepted. A sign and a point do count.
        if (text().size() - selectedText().size() < MaxTextLength) {
            QLineEdit::keyPressEvent(e);
        }
    }
}

void TInplacedEdit::keyReleaseEvent(QKeyEvent* e) {
    if (FOnIncrement && StepRate(e->key()) != 0) {
        // A held key repeats its press; the gesture ends with the one real release.
        if (!e->isAutoRepeat()) {
            EndIncrement();
        }
        return;
    }
    QLineEdit::keyReleaseEvent(e);
}

void TInplacedEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    if (LeavesWindowOrOpensPopup(e)) {
        return;
    }
    // With everything selected, the first digit typed replaces the old value.
    selectAll();
    if (FOnEnter) {
        FOnEnter();
    }
}

void TInplacedEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // Switching to another window or opening the context menu does not end the edit.
    if (LeavesWindowOrOpensPopup(e)) {
        return;
    }
    // Reached by clicking or tabbing elsewhere as well as through ReturnFocus, so leaving the box
    // commits just as Enter does.
    DoExit();
}

void TInplacedEdit::paintEvent(QPaintEvent* e) {
    QLineEdit::paintEvent(e);
    if (FBevel == Bevel::Sunken && width() > 3 && height() > 3) {
        QPainter p(this);
        // The lines run one pixel inside the border, dark at the top and left, light at the bottom
        // and right. The right line starts one pixel lower to leave the top corner dark.
        const QRect edge = rect().adjusted(1, 1, -1, -1);
        p.fillRect(QRect(edge.left(), edge.top(), edge.width(), 1), QColor(64, 64, 64));
        p.fillRect(QRect(edge.left(), edge.top(), 1, edge.height()), QColor(64, 64, 64));
        p.fillRect(QRect(edge.left(), edge.bottom(), edge.width(), 1), QColor(227, 227, 227));
        p.fillRect(QRect(edge.right(), edge.top() + 1, 1, edge.height() - 1), QColor(227, 227, 227));
    }
}

void TInplacedEdit::moveEvent(QMoveEvent* e) {
    QLineEdit::moveEvent(e);
    // The label is a sibling of the box and does not move with it by itself.
    PlaceLabel();
}

void TInplacedEdit::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    PlaceLabel();
}

void TInplacedEdit::PlaceLabel() {
    if (!FLabel) {
        return;
    }
    const QString caption = FLabel->text();
    const int width = caption.isEmpty() ? 0 : FLabel->fontMetrics().horizontalAdvance(caption);
    // The label ends where the box begins: for a box at x = 100 and a caption 30 pixels wide it
    // starts at 70. An empty caption gives zero width.
    FLabel->setGeometry(x() - width, y(), width, height());
}

// Widens the box when the text outgrows it and never narrows it again. The extra "0" in the
// measured text leaves room for one more character.
void TInplacedEdit::Change() {
    if (FExpDirection == edNone) {
        return;
    }
    const QFontMetrics metrics = FLabel ? FLabel->fontMetrics() : fontMetrics();
    const QMargins margins = textMargins();
    const int needed = metrics.horizontalAdvance(text() + QLatin1Char('0')) + margins.left() +
                       margins.right() + 2 * kInnerMargin;
    QRect box = geometry();
    if (needed > box.width()) {
        const int growth = needed - box.width();
        switch (FExpDirection) {
        case edRight:
            // Moves the left edge and keeps the right one in place; edLeft does the opposite.
            box.setLeft(box.left() - growth);
            break;
        case edCenter:
            // An odd growth gives the spare pixel to the left: 5 becomes 3 on the left and 2 on
            // the right.
            box.adjust(-(growth + 1) / 2, 0, growth / 2, 0);
            break;
        case edLeft:
        case edNone:
            box.setWidth(needed);
            break;
        }
    }
    const int buttonWidth = FScrollButton ? FScrollButton->width() : 0;
    if (const QWidget* parent = parentWidget()) {
        // The button counts as part of the box: 180 + 40 + 20 in an owner 200 wide overflows by
        // 40, so the box moves to x = 140.
        const int overflow = box.x() + box.width() + buttonWidth - parent->width();
        if (overflow > 0) {
            box.translate(-overflow, 0);
        }
    }
    setGeometry(box);
    if (FScrollButton) {
        FScrollButton->move(box.x() + box.width(), FScrollButton->y());
    }
}

void TInplacedEdit::ShowGlyph(const QString& name) {
    if (!FScrollButton) {
        return;
    }
    FScrollButton->SetGlyph(SpinGlyph(name + QString::number(FGlyphSizeClass)));
    FScrollButton->SetNumGlyphs(1);
}

void TInplacedEdit::ButtonMouseMove(QPoint pos) {
    // The direction is fixed while the button is held, so dragging across the middle does not
    // reverse a running repeat.
    if (FButtonDown || !FScrollButton) {
        return;
    }
    // The upper half steps up: at a height of 20, y = 9 gives 1 and y = 10 gives -1.
    const int direction = 2 * pos.y() < FScrollButton->height() ? 1 : -1;
    if (direction != FIncrementDirection) {
        FIncrementDirection = direction;
        ShowGlyph(direction > 0 ? QStringLiteral("UpOnlyTriangle") : QStringLiteral("DownOnlyTriangle"));
    }
}

void TInplacedEdit::ButtonMouseDown(QPoint pos) {
    // The pointer's position at the press counts as a move there.
    ButtonMouseMove(pos);
    FButtonDown = true;
    const QPointer<TInplacedEdit> self(this);
    Increment(FIncrementDirection);
    if (!self) {
        return;
    }
    // The first repeat comes after one second; ResponseToRepeatTimer then shortens the interval to
    // 100 ms.
    FRepeatTimer->setInterval(1000);
    FRepeatTimer->start();
    FRepeatCount = 0;
}

void TInplacedEdit::ResponseToRepeatTimer() {
    // The first 15 ticks step by 1 and later ones by 10, so a button held without leaving it
    // speeds up after about 2.5 seconds.
    const int factor = FRepeatCount >= 15 ? 10 : 1;
    const QPointer<TInplacedEdit> self(this);
    if (FMouseOnButton && FIncrementDirection != 0) {
        Increment(factor * FIncrementDirection);
    } else {
        // With the pointer off the button the repeat pauses but the timer keeps running; on return
        // it starts again with single steps.
        FRepeatCount = 0;
    }
    if (!self) {
        return;
    }
    FRepeatTimer->setInterval(100);
    ++FRepeatCount;
}

void TInplacedEdit::ButtonMouseUp() {
    FButtonDown = false;
    FRepeatTimer->stop();
    const QPointer<TInplacedEdit> self(this);
    EndIncrement();
    // ButtonMouseExit leaves the glyph and the direction alone while the button is down, so a
    // release outside has to reset them here.
    if (self && !FMouseOnButton) {
        ShowGlyph(QStringLiteral("UpDownTriangles"));
        FIncrementDirection = 0;
    }
}

void TInplacedEdit::ButtonMouseEnter() {
    FMouseOnButton = true;
}

void TInplacedEdit::ButtonMouseExit() {
    FMouseOnButton = false;
    // While the button is held the direction is kept, so the repeat can go on when the pointer
    // comes back.
    if (!FButtonDown) {
        ShowGlyph(QStringLiteral("UpDownTriangles"));
        FIncrementDirection = 0;
    }
}

} // namespace zemra
