/*
 * Draws a frame in the highlight colour on top of the base style's drawing for controls whose
 * option reports the keyboard focus. Each override lets QProxyStyle paint first, because the frame
 * could otherwise be painted over, and then picks the rectangle that suits the control. Install
 * puts one shared style object on the controls of a window.
 */
#include "app/FocusFrameStyle.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

namespace {

bool HasFocus(const QStyleOption* option) {
    return option != nullptr && option->state.testFlag(QStyle::State_HasFocus);
}

// A solid line in the selection colour, one pixel inside rect, which every control's own drawing
// leaves visible.
void DrawFocusFrame(QPainter* painter, const QStyleOption* option, const QRect& rect) {
    if (rect.width() < 3 || rect.height() < 3)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(option->palette.color(QPalette::Highlight), 1));
    painter->setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect cover one pixel more than the given width and height; a
    // 10-pixel-wide rect is passed as 9 to fill columns 0 to 9.
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

} // namespace

void FocusFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // The element may be drawn for other widgets too; the cast limits the frame to line edits, and
    // a null widget fails it.
    if (element == PE_PanelLineEdit && HasFocus(option) && qobject_cast<const QLineEdit*>(widget))
        DrawFocusFrame(painter, option, option->rect.adjusted(1, 1, -1, -1));
}

void FocusFrameStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (!HasFocus(option))
        return;
    switch (element) {
    case CE_RadioButton:
    case CE_CheckBox: {
        const SubElement label = element == CE_RadioButton ? SE_RadioButtonFocusRect : SE_CheckBoxFocusRect;
        const QRect text = subElementRect(label, option, widget);
        DrawFocusFrame(painter, option, text.adjusted(-1, -1, 1, 1).intersected(option->rect));
        break;
    }
    case CE_ShapedFrame:
        // Other frames may draw this element as well; item views are the ones framed here.
        if (qobject_cast<const QAbstractItemView*>(widget))
            DrawFocusFrame(painter, option, option->rect);
        break;
    default:
        break;
    }
}

void FocusFrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                         QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (!HasFocus(option))
        return;
    if (control == CC_Slider)
        DrawFocusFrame(painter, option, option->rect);
    else if (control == CC_ComboBox)
        DrawFocusFrame(
            painter, option,
            subControlRect(CC_ComboBox, option, SC_ComboBoxEditField, widget).adjusted(-1, -1, 1, 1));
}

void FocusFrameStyle::Install(QWidget* window) {
    auto* style = new FocusFrameStyle();
    // setStyle does not take ownership, so the parent keeps the style alive and deletes it with
    // the window. Controls added after this call are not reached, so it belongs after the window
    // is built.
    style->setParent(window);
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (control->focusPolicy() != Qt::NoFocus)
            control->setStyle(style);
    }
}
