#pragma once

#include <QProxyStyle>

namespace kestrane {

// Makes a QSlider answer the mouse as a Windows trackbar does: a left click
// anywhere on the slider's face away from the handle steps one page toward
// the click (repeating while held), never jumping to the clicked value, and
// other buttons do nothing. Dragging the handle and the keys are unchanged.
class TrackbarStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& point,
                                     const QWidget* widget = nullptr) const override;
};

}  // namespace kestrane
