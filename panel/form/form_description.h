// The panel's one window as data: caption, every control's kind, caption,
// tooltip, font, colour and place in twips, the tab order, the initial focus,
// the channel display's cells and the rules that place them and fit the
// window. Both windows (Qt on Linux, Win32 on Windows) build themselves from
// this and from nothing else, so they never differ in where a control stands
// or what it says; the tests and the scripts that click read their places
// from here too. No toolkit here.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrane::panel::form {

// Every position and size of the window is in twips, 1/1440 inch, 15 to a
// pixel at 96 dpi. Left and Top count from the client area's top left corner.
inline constexpr int kTwipsPerPixel = 15;

// Pixels at 96 dpi; the form's twips are all whole pixels there.
constexpr int Px(int twips) { return twips / kTwipsPerPixel; }

// Twips as they are, for the rules below stated in the form's own unit.
constexpr int InTwips(int twips) { return twips; }

// A place: left and top count from the client area's top left corner. Each
// of the four is scaled alone from twips to a window's unit, so the right
// edge is left plus width as the window sees them.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    constexpr int Right() const { return left + width; }
    constexpr int Bottom() const { return top + height; }
    constexpr int CentreX() const { return left + width / 2; }
    constexpr int CentreY() const { return top + height / 2; }
};

// The form's places, in twips.
using Twips = Rect;

// scale turns twips into the window's unit (Px at 96 dpi, or the window's
// own for its dpi).
template <typename Scale>
constexpr Rect Scaled(const Twips& place, Scale scale) {
    return {scale(place.left), scale(place.top), scale(place.width), scale(place.height)};
}

enum class ControlKind { kCommandButton, kCheckBox, kSlider, kLabel, kImageView };

// An empty family means the window's default dialog font. All fonts use the
// ANSI (Western) character set.
struct Font {
    std::string_view family;
    double pointSize = 0;
    bool bold = false;
    bool italic = false;

    constexpr bool IsWindowDefault() const { return family.empty(); }
    constexpr int Weight() const { return bold ? 700 : 400; }
};

inline constexpr int kTakesNoFocus = -1;

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

struct Control {
    std::string_view name;
    ControlKind kind;
    std::string_view caption;
    std::string_view tooltip;
    Font font;
    Twips place;
    int tabIndex = kTakesNoFocus;
    const Rgb* textColour = nullptr;  // null: the window's own text colour
};

inline constexpr Rgb kStatusColour{255, 0, 0};

inline constexpr std::string_view kCaption = "Kestrane";

// The client area as created; the window is fitted once at load.
inline constexpr int kCreatedClientWidth = 5325;
inline constexpr int kCreatedClientHeight = 1560;
// Kept free right of and below the rightmost and lowest controls by the fit.
inline constexpr int kFitMargin = 120;

inline constexpr Font kArial{"Arial", 8.25};
inline constexpr Font kWindowDefault{};

inline constexpr Control kUp{"UP", ControlKind::kCommandButton, "+", "Up", kArial, {1800, 360, 375, 375}, 6};
inline constexpr Control kDown{"down", ControlKind::kCommandButton, "-", "Down", kArial, {1800, 840, 375, 375}, 5};
inline constexpr Control kPowerSw{"Power_sw",     ControlKind::kCommandButton, "POWER", "ON/OFF :)",
                                  kWindowDefault, {3960, 120, 1095, 495},      2};
inline constexpr Control kTuner{"tuner",        ControlKind::kSlider,   "", "Fine Tuning",
                                kWindowDefault, {240, 1320, 2295, 495}, 1};
inline constexpr Control kTestSw{"Test_SW",      ControlKind::kCheckBox, "TEST BAR", "Test Bar Switch",
                                 kWindowDefault, {3960, 840, 1215, 375}, 0};
inline constexpr Control kLabel2{"Label2",          ControlKind::kLabel, "CHANNEL", "",
                                 {"Verdana", 8.25}, {720, 0, 975, 255},  7};
// Element 0 of the display array; BuildChannelDisplay adds elements 1 and 2.
// Its size here holds only until it gets its first picture.
inline constexpr Control kImgClock{"imgClock", ControlKind::kImageView, "", "CH", kWindowDefault, {480, 360, 975, 855}};
inline constexpr Control kLabel1{
    "Label1", ControlKind::kLabel, "Kestrane team", "", {"Verdana Ref", 9.75, true, true}, {3240, 1320, 1680, 255}, 4};
// The tooltip's trailing blank is part of the text operators know.
inline constexpr Control kStatus{
    "status", ControlKind::kLabel, "WAIT", "TX's Status ", {"Verdana Ref", 9, true}, {3000, 240, 855, 255},
    3,        &kStatusColour};

// The visible controls in the order they are created.
inline constexpr std::array<const Control*, 9> kControls{&kUp,     &kDown,     &kPowerSw, &kTuner, &kTestSw,
                                                         &kLabel2, &kImgClock, &kLabel1,  &kStatus};

// Where a control stands in kControls; kControls.size() for none of them.
constexpr std::size_t IndexOf(const Control& control) {
    std::size_t index = 0;
    while (index < kControls.size() && kControls[index] != &control) ++index;
    return index;
}

// Labels and image views take no focus, whatever their tab index.
constexpr bool TakesFocus(const Control& control) {
    return control.tabIndex != kTakesNoFocus && control.kind != ControlKind::kLabel &&
           control.kind != ControlKind::kImageView;
}

inline constexpr std::size_t kFocusableControls = static_cast<std::size_t>(
    std::count_if(kControls.begin(), kControls.end(), [](const Control* control) { return TakesFocus(*control); }));

// Focus moves through the controls that take it by their tab index; the
// window opens with the focus on the first.
inline constexpr std::array<const Control*, kFocusableControls> kTabOrder = [] {
    std::array<const Control*, kFocusableControls> order{};
    std::copy_if(kControls.begin(), kControls.end(), order.begin(),
                 [](const Control* control) { return TakesFocus(*control); });
    std::sort(order.begin(), order.end(), [](const Control* a, const Control* b) { return a->tabIndex < b->tabIndex; });
    return order;
}();
inline constexpr const Control* kInitialFocus = kTabOrder.front();

// Label1 says so when the module library loaded is our emulator, so the
// emulator can never pass for the transmitter's module.
inline constexpr std::string_view kEmulatorNotice = "EMULATOR";

// The fine-tuning slider shows a tick at every position.
inline constexpr int kTunerTickInterval = 1;

// The channel display: cells cut from two picture strips, one row each.
inline constexpr int kDigitColumns = 11;       // digits 0..9 and a blank digit
inline constexpr int kPunctuationColumns = 8;  // only cell 0, the lit decimal point, is shown
inline constexpr int kBlankDigitCell = 10;
inline constexpr int kDecimalPointCell = 0;
inline constexpr int kDisplayElements = 3;  // tens, units, decimal point
inline constexpr int kDecimalPointElement = 2;
inline constexpr int kDigitCellWidth = 540;        // 36 px
inline constexpr int kPunctuationCellWidth = 150;  // 10 px
inline constexpr int kCellHeight = 810;            // 54 px

// The digit cell for one character: "0".."9" and ":" (the code after "9",
// the blank digit) have cells; anything else is drawn blank too.
constexpr int DigitCell(char c) {
    const int index = c - '0';
    return index >= 0 && index <= kBlankDigitCell ? index : kBlankDigitCell;
}

constexpr int DisplayElementWidth(int element) {
    return element == kDecimalPointElement ? kPunctuationCellWidth : kDigitCellWidth;
}

// Display element i once the display is built: at element 0's top, edge to
// edge from element 0, each as wide as its cell. Added up in the window's
// unit, so no gap or overlap opens at any dpi.
template <typename Scale>
constexpr Rect DisplayElementPlace(int element, Scale scale) {
    int left = scale(kImgClock.place.left);
    for (int before = 0; before < element; ++before) left += scale(DisplayElementWidth(before));
    return {left, scale(kImgClock.place.top), scale(DisplayElementWidth(element)), scale(kCellHeight)};
}

// The three elements together, as one rectangle.
template <typename Scale>
constexpr Rect DisplayPlace(Scale scale) {
    const Rect first = DisplayElementPlace(0, scale);
    return {first.left, first.top, DisplayElementPlace(kDisplayElements - 1, scale).Right() - first.left, first.height};
}

struct Size {
    int width;
    int height;
};

// The client area the window is fitted to at load: every control, and the
// built display, with kFitMargin kept free right and below.
template <typename Scale>
constexpr Size FittedClientArea(Scale scale) {
    const Rect display = DisplayPlace(scale);
    int right = display.Right();
    int bottom = display.Bottom();
    for (const Control* control : kControls) {
        if (control->kind == ControlKind::kImageView) continue;  // its created size gives way to its cell
        const Rect place = Scaled(control->place, scale);
        right = std::max(right, place.Right());
        bottom = std::max(bottom, place.Bottom());
    }
    return {right + scale(kFitMargin), bottom + scale(kFitMargin)};
}

static_assert(FittedClientArea(InTwips).width == 5295 && FittedClientArea(InTwips).height == 1935,
              "the fitted window is 353 x 129 pixels at 96 dpi");
static_assert(FittedClientArea(Px).width == 353 && FittedClientArea(Px).height == 129);

}  // namespace kestrane::panel::form
