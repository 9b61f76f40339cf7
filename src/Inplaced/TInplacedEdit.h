#pragma once

#include "Inplaced/Inplaced.h"
#include "LbButtons/TLbSpeedButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRect>

class QTimer;

namespace zemra {

// A short-lived edit box created over another control. It takes the focus at once, lets the user type
// or step a number, hands the result to its owner through the callbacks when it loses the focus, and
// then deletes itself; the owner keeps no reference to it.
//
// In numeric mode (an OnSetValue callback) a multiplier letter commits the value times that
// multiplier and closes (the letters of a unit typed straight after it are swallowed, see UnitKeys.h),
// "-" toggles the sign, "," and "." enter the one decimal point, and only
// digits and backspace are typed, at most 15 characters. Up/Down and Page Up/Page Down step the value
// through OnIncrement, as does the spin button beside the box. Enter closes; Escape closes without
// committing.
class TInplacedEdit : public QLineEdit {
    Q_OBJECT

public:
    // Over Rect (x, y, width, height in the owner's coordinates), the owner being the parent. With
    // OnIncrement the spin button takes (height - 1) * 11 / 15 pixels at the right of Rect. Steps of a
    // DelayedIncrement editor only change the text; their value is committed once the key or the spin
    // button is released.
    TInplacedEdit(QWidget* aOwner, const QRect& Rect, bool UseSuffixes, bool DelayedIncrement,
                  TOnGetValue OnGetValue, TOnSetValue OnSetValue, TOnIncrement OnIncrement, bool BigValue);
    // Text mode: every key is typed; on closing OnSetText receives the text.
    TInplacedEdit(QWidget* aOwner, int aLeft, int aTop, int aWidth, int aHeight, const QColor& aColor,
                  const QString& aText, const QString& aLabel, TExpDirection ExpDirection,
                  TOnSetText OnSetText, TOnNotify OnEnter, TOnNotify OnExit);
    // Numeric with a caption on the left and a square spin button at the box's right edge.
    TInplacedEdit(QWidget* aOwner, int aLeft, int aTop, int aWidth, int aHeight, const QColor& aColor,
                  const QString& aLabel, TExpDirection ExpDirection, bool UseSuffixes, bool DelayedIncrement,
                  TOnGetValue OnGetValue, TOnSetValue OnSetValue, TOnIncrement OnIncrement, bool BigValue);
    // Numeric on white without a caption, sunken.
    TInplacedEdit(QWidget* aOwner, int aLeft, int aTop, int aWidth, int aHeight, bool UseSuffixes,
                  bool DelayedIncrement, TOnGetValue OnGetValue, TOnSetValue OnSetValue,
                  TOnIncrement OnIncrement, bool BigValue);
    // Text mode over Rect.
    TInplacedEdit(QWidget* aOwner, const QRect& Rect, const QString& aText, TOnSetText OnSetText);
    ~TInplacedEdit() override;

    static constexpr int MaxTextLength = 15;

    // Closes the editor; with PreserveInput false nothing is committed.
    void Close(bool PreserveInput);
    // The text as a number with an optional multiplier letter at its end.
    bool DecodeString(double& value) const;
    void Increment(int Rate);
    void EndIncrement();
    // One tick of the spin button's auto-repeat; the repeat timer runs it.
    void ResponseToRepeatTimer();

    TLbSpeedButton* ScrollButton() const { return FScrollButton; }
    QTimer* RepeatTimer() const { return FRepeatTimer; }
    QLabel* EditLabel() const { return FLabel; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    enum class Bevel { None, Flat, Sunken };

    void CommonCreate(int aLeft, int aTop, int aWidth, int aHeight, const QColor& aColor,
                      const QString& aLabel, TExpDirection Expansion);
    void DigitCreate(TOnGetValue OnGetValue, TOnSetValue OnSetValue, TOnIncrement OnIncrement,
                     bool DelayedIncrement, bool UseSuffixes, const QRect& button, const QColor& shadow);
    void SetBevel(Bevel bevel);
    void TakeFocus();
    void ReturnFocus();
    void DoExit();
    void KeyPress(QKeyEvent* e, QChar c);
    void Change();
    void PlaceLabel();
    QString DisplayText(double v) const;
    void ShowGlyph(const QString& name);
    void ButtonMouseMove(QPoint pos);
    void ButtonMouseDown(QPoint pos);
    void ButtonMouseUp();
    void ButtonMouseEnter();
    void ButtonMouseExit();

    QPointer<TLbSpeedButton> FScrollButton;
    QTimer* FRepeatTimer = nullptr;
    int FRepeatCount = 0;
    QPointer<QWidget> FPrevFocusHandle;
    QPointer<QWidget> FOwner;
    QPointer<QLabel> FLabel;
    int FIncrementDirection = 0;
    bool FButtonDown = false;
    bool FMouseOnButton = false;
    bool FDelayedIncrement = false;
    bool FUseSuffixes = false;
    TExpDirection FExpDirection = edNone;
    TOnGetValue FOnGetValue;
    TOnSetValue FOnSetValue;
    TOnSetText FOnSetText;
    TOnIncrement FOnIncrement;
    bool FDiscardData = false;
    bool FBigValue = false;
    TOnNotify FOnEnter;
    TOnNotify FOnExit;
    Bevel FBevel = Bevel::None;
    bool FExited = false;
    int FGlyphSizeClass = 1;
};

} // namespace zemra
