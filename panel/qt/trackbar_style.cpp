#include "panel/qt/trackbar_style.h"

#include <QStyleOptionComplex>

namespace kestrane {

int TrackbarStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const {
    switch (hint) {
        case SH_Slider_AbsoluteSetButtons:
            return Qt::NoButton;
        case SH_Slider_PageSetButtons:
            return Qt::LeftButton;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

// QSlider pages only on a press that hits the groove; the tick marks and the
// margins count as groove here, so the whole face steps.
QStyle::SubControl TrackbarStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                        const QPoint& point, const QWidget* widget) const {
    const SubControl hit = QProxyStyle::hitTestComplexControl(control, option, point, widget);
    if (control == CC_Slider && hit != SC_SliderHandle && option->rect.contains(point)) return SC_SliderGroove;
    return hit;
}

}  // namespace kestrane
