// The panel's one window as data: caption, every control's kind, caption,
// tooltip, font and place in twips, the tab order and the channel display's
// cells. Both windows (Qt on Linux, Win32 on Windows) build themselves from
// this and from nothing else, so they never differ in where a control stands
// or what it says. No toolkit here.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace kestrane::form {

// Every position and size of the window is in twips, 1/1440 inch, 15 to a
// pixel at 96 dpi. Left and Top count from the client area's top left corner.
inline constexpr int kTwipsPerPixel = 15;

// Pixels at 96 dpi; the form's twips are all whole pixels there.
constexpr int Px(int twips) { return twips / kTwipsPerPixel; }

struct Twips {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    constexpr int Right() const { return left + width; }
    constexpr int Bottom() const { return top + height; }
};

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

struct Control {
    std::string_view name;
    ControlKind kind;
    std::string_view caption;
    std::string_view tooltip;
    Font font;
    Twips place;
    int tabIndex = kTakesNoFocus;
};

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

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
inline constexpr Control kPowerSw{
    "Power_sw", ControlKind::kCommandButton, "POWER", "ON/OFF :)", kWindowDefault, {3960, 120, 1095, 495}, 2};
inline constexpr Control kTuner{
    "tuner", ControlKind::kSlider, "", "Fine Tuning", kWindowDefault, {240, 1320, 2295, 495}, 1};
inline constexpr Control kTestSw{
    "Test_SW", ControlKind::kCheckBox, "TEST BAR", "Test Bar Switch", kWindowDefault, {3960, 840, 1215, 375}, 0};
inline constexpr Control kLabel2{
    "Label2", ControlKind::kLabel, "CHANNEL", "", {"Verdana", 8.25}, {720, 0, 975, 255}, 7};
// Element 0 of the display array; BuildChannelDisplay adds elements 1 and 2.
// Its size here holds only until it gets its first picture.
inline constexpr Control kImgClock{"imgClock", ControlKind::kImageView, "", "CH", kWindowDefault, {480, 360, 975, 855}};
inline constexpr Control kLabel1{
    "Label1", ControlKind::kLabel, "Kestrane team", "", {"Verdana Ref", 9.75, true, true}, {3240, 1320, 1680, 255}, 4};
// The tooltip ends in a blank, as it always has.
inline constexpr Control kStatus{
    "status", ControlKind::kLabel, "WAIT", "TX's Status ", {"Verdana Ref", 9, true}, {3000, 240, 855, 255}, 3};

// The visible controls in the order they are created.
inline constexpr std::array<const Control*, 9> kControls{
    &kUp, &kDown, &kPowerSw, &kTuner, &kTestSw, &kLabel2, &kImgClock, &kLabel1, &kStatus};

// Focus moves in this order; the window opens with the focus on the first.
inline constexpr std::array<const Control*, 5> kTabOrder{&kTestSw, &kTuner, &kPowerSw, &kDown, &kUp};

// Labels and image views take no focus, whatever their tab index.
constexpr bool TakesFocus(const Control& control) {
    return control.tabIndex != kTakesNoFocus && control.kind != ControlKind::kLabel &&
           control.kind != ControlKind::kImageView;
}

inline constexpr Rgb kStatusColour{255, 0, 0};

// Label1 says so when the module library loaded is our emulator, so the
// emulator can never pass for the transmitter's module.
inline constexpr std::string_view kEmulatorNotice = "EMULATOR";

// The fine-tuning slider shows a tick at every position.
inline constexpr int kTunerTickInterval = 1;

// The channel display: cells cut from two picture strips, one row each.
inline constexpr int kDigitColumns = 11;        // digits 0..9 and a blank digit
inline constexpr int kPunctuationColumns = 8;   // only cell 0, the lit decimal point, is shown
inline constexpr int kBlankDigitCell = 10;
inline constexpr int kDecimalPointCell = 0;
inline constexpr int kDisplayElements = 3;      // tens, units, decimal point
inline constexpr int kDecimalPointElement = 2;
inline constexpr int kDigitCellWidth = 540;     // 36 px
inline constexpr int kPunctuationCellWidth = 150;  // 10 px
inline constexpr int kCellHeight = 810;         // 54 px

// The digit cell for one character: "0".."9" and ":" (the code after "9",
// the blank digit) have cells; anything else is drawn blank too.
constexpr int DigitCell(char c) {
    const int index = c - '0';
    return index >= 0 && index <= kBlankDigitCell ? index : kBlankDigitCell;
}

// Left of display element i once the display is built: edge to edge from
// element 0.
constexpr int DisplayElementLeft(int element) {
    return kImgClock.place.left + std::min(element, kDecimalPointElement) * kDigitCellWidth;
}

constexpr Twips DisplayElementPlace(int element) {
    return {DisplayElementLeft(element), kImgClock.place.top,
            element == kDecimalPointElement ? kPunctuationCellWidth : kDigitCellWidth, kCellHeight};
}

struct Size {
    int width;
    int height;
};

// The client area the window is fitted to at load: every control, and the
// built display, with kFitMargin kept free right and below.
constexpr Size FittedClientArea() {
    int right = DisplayElementPlace(kDecimalPointElement).Right();
    int bottom = DisplayElementPlace(0).Bottom();
    for (const Control* control : kControls) {
        if (control->kind == ControlKind::kImageView) continue;  // its created size gives way to its cell
        right = std::max(right, control->place.Right());
        bottom = std::max(bottom, control->place.Bottom());
    }
    return {right + kFitMargin, bottom + kFitMargin};
}

static_assert(FittedClientArea().width == 5295 && FittedClientArea().height == 1935,
              "the fitted window is 353 x 129 pixels at 96 dpi");

}  // namespace kestrane::form
