/*
 * Steers QSlider's own mouse handling through two answers: which button pages, and which part of
 * the slider a point hits. Both are needed, since a press pages only where the hit test reports
 * the groove.
 */
#include "panel/qt/trackbar_style.h"

#include <QStyleOptionComplex>

#include "panel/behaviour/slider_clicks.h"

namespace kestrane::panel {
namespace {

// QRect's right() and bottom() are the last pixels inside, while the box gets the edges just past
// them: left 0 and width 10 give 9, passed on as 10.
behaviour::Box BoxOf(const QRect& rect) { return {rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1}; }

}  // namespace

int TrackbarStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const {
    static_assert(behaviour::kSteppingButton == behaviour::MouseButton::kLeft);
    switch (hint) {
        case SH_Slider_AbsoluteSetButtons: return Qt::NoButton;
        case SH_Slider_PageSetButtons: return Qt::LeftButton;
        default: return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QStyle::SubControl TrackbarStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                        const QPoint& point, const QWidget* widget) const {
    const SubControl hit = QProxyStyle::hitTestComplexControl(control, option, point, widget);
    if (control != CC_Slider) return hit;
    const QRect handle = subControlRect(CC_Slider, option, SC_SliderHandle, widget);
    if (behaviour::StepsAt({point.x(), point.y()}, BoxOf(option->rect), BoxOf(handle))) return SC_SliderGroove;
    return hit;
}

}  // namespace kestrane::panel
