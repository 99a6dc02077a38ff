#pragma once

#include <QProxyStyle>

namespace kestrane::panel {

// Makes a QSlider answer the mouse by the slider's click-to-step rule
// (panel/behaviour/slider_clicks.h): QSlider pages one step toward a click
// of a page-set button on its groove, so the stepping button is the one
// page-set button and the whole face off the handle counts as groove.
// Dragging the handle and the keys are unchanged.
class TrackbarStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& point,
                                     const QWidget* widget = nullptr) const override;
};

}  // namespace kestrane::panel
