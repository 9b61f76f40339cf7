#pragma once

#include <QProxyStyle>

// The platform style, plus a frame around the control that has the keyboard focus. Some styles show
// no focus on sliders, radio buttons, check boxes or drop-down lists, so a keyboard user walking the
// window with Tab or Enter could not see where the focus is.
class FocusFrameStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;

    // Gives the style to every control under window that can take the focus; window owns the style.
    static void Install(QWidget* window);
};
