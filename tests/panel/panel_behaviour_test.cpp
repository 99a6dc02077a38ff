// What both windows do alike without a toolkit: the operation each event
// runs and the failure that stops them, the cells of the channel display,
// the slider's click-to-step rule, and the form's placement and fit rules at
// any scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "panel/behaviour/channel_cells.h"
#include "panel/behaviour/panel_events.h"
#include "panel/behaviour/slider_clicks.h"
#include "panel/form/form_description.h"

namespace kestrane::panel::testing {
namespace {

using behaviour::Cell;
using behaviour::Strip;

// A module whose record reads "21" (channel byte 58); with failing set,
// every call raises the binding's kind of error instead; with answering
// cleared, its poll finds it not answering.
class FakeModule final : public ModulePort {
public:
    // Makes Enter throw, so with this set a call to any of the four entries ends in an exception.
    bool failing = false;
    // Looked at by DoGetInDataPort alone: the other entries go on succeeding while it is false, so
    // the controller learns of a lost module from its next poll.
    bool answering = true;
    // Counts attempts, including those that throw.
    int calls = 0;
    // Serial bytes in order of sending. A byte whose call threw is not in it.
    std::vector<int> sent;

    // Enter comes first so that a failing send leaves no trace in sent.
    ModuleReply DoRS232Send(std::uint8_t data) override {
        Enter();
        sent.push_back(data);
        return {};
    }
    ModuleReply DoEEPROMWrite(std::uint8_t, std::uint8_t) override { return Enter(); }
    // Address 0 gives the tens '2' and any other address gives '1', which makes up the record
    // "21".
    ModuleReply DoEEPROMRead(std::uint8_t address, std::uint8_t& data) override {
        Enter();
        data = address == 0 ? '2' : '1';
        return {};
    }
    // The poll is counted, and can throw, before answering is looked at, so failing wins when both
    // flags are set.
    ModuleReply DoGetInDataPort(std::uint8_t& data) override {
        data = 0;
        const ModuleReply reply = Enter();
        return answering ? reply : ModuleReply{ModuleReply::Outcome::kNotAnswering, 1};
    }

private:
    // Counting comes before the throw, which is why one failed call leaves calls at 1. The message
    // names DoEEPROMRead whichever entry was called. That suits StopsAtTheFirstFailure, where the
    // load's first call fails.
    ModuleReply Enter() {
        ++calls;
        if (failing) throw std::runtime_error("The module library has no entry DoEEPROMRead.");
        return {};
    }
};

// Swallows all output, so tests using it judge by the module's bytes and the runner's answers. The
// fixed slider position 3 shows up in the tuning byte: 128 + 3 = 131.
class QuietPanel final : public PanelPort {
public:
    void SetStatusText(std::string_view) override {}
    void ShowChannel(const std::string&) override {}
    int TunerPosition() override { return 3; }
    void BuildChannelDisplay() override {}
    void FitWindowToDisplay() override {}
    void SetTunerRange(int, int) override {}
    void SetTunerPosition(int) override {}
    void SetTunerStepSizes(int, int) override {}
};

// Pairs a control with the Controller member function its event must run; nullptr means that its
// event runs nothing.
struct EventCase {
    const form::Control* control;
    behaviour::Operation operation;
};

class OperationOfTest : public ::testing::TestWithParam<EventCase> {};

// The control's name is added to a failure because the pointers in the case would not tell which
// control was wrong.
TEST_P(OperationOfTest, RunsTheControlsOperation) {
    EXPECT_EQ(behaviour::OperationOf(*GetParam().control), GetParam().operation) << GetParam().control->name;
}

// Five controls have an operation; the three labels and the display picture must have none. No
// name generator is given, so the cases are numbered 0 to 8 in this order, and inserting one
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Controls, OperationOfTest,
                         ::testing::Values(EventCase{&form::kUp, &Controller::StepChannelUp},
                                           EventCase{&form::kDown, &Controller::StepChannelDown},
                                           EventCase{&form::kPowerSw, &Controller::TogglePower},
                                           EventCase{&form::kTestSw, &Controller::ToggleTestBar},
                                           EventCase{&form::kTuner, &Controller::ApplyTuning},
                                           EventCase{&form::kLabel1, nullptr}, EventCase{&form::kLabel2, nullptr},
                                           EventCase{&form::kStatus, nullptr}, EventCase{&form::kImgClock, nullptr}));

// Follows a good run from load through a tick to switching on, looking at the bytes that come out.
TEST(EventRunnerTest, HandsEventsToTheController) {
    FakeModule module;
    QuietPanel panel;
    int failures = 0;
    // The handler counts by reference, so failures must outlive the runner.
    behaviour::EventRunner events(module, panel, [&](const std::string&) { ++failures; });
    events.Run(behaviour::kLoadOperation);
    EXPECT_EQ(module.sent, (std::vector<int>{58}));
    events.RunFor(form::kStatus);  // raises no operation
    events.Run(behaviour::kTimer1Operation);
    events.RunFor(form::kPowerSw);
    // Stops the test before end() - 3 could step outside a short vector. Four is the load's byte
    // plus the three that POWER sends.
    ASSERT_GE(module.sent.size(), 4u);
    // Taking the last three leaves the tick's own bytes out of the comparison: 131 is 128 plus
    // slider position 3, and 58 is the channel byte again.
    EXPECT_EQ(std::vector<int>(module.sent.end() - 3, module.sent.end()), (std::vector<int>{147, 131, 58}));
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(events.HasFailed());
}

// The first error is told once, and from then on nothing reaches the module.
TEST(EventRunnerTest, StopsAtTheFirstFailure) {
    FakeModule module;
    // Set before the load, so the very first call throws.
    module.failing = true;
    QuietPanel panel;
    std::vector<std::string> failures;
    behaviour::EventRunner events(module, panel, [&](const std::string& message) { failures.push_back(message); });
    events.Run(behaviour::kLoadOperation);
    ASSERT_TRUE(events.HasFailed());
    const int callsAtFailure = module.calls;
    EXPECT_EQ(callsAtFailure, 1);

    // The module is still failing, so a call that slipped through would raise calls and could add
    // a second message.
    events.Run(behaviour::kTimer1Operation);
    events.RunFor(form::kPowerSw);
    events.RunFor(form::kUp);
    EXPECT_EQ(module.calls, callsAtFailure);
    EXPECT_EQ(failures, (std::vector<std::string>{"The module library has no entry DoEEPROMRead."}));
}

// Whether the controller took a control's click, which tells both windows
// whether to keep or put back what their toolkit changed by itself.
class ClickTakenTest : public ::testing::TestWithParam<const form::Control*> {};

// Each control goes through three phases: answering, lost, answering again. Taken does not mean
// that a byte was sent: except in the POWER case the transmitter is still off at the first click,
// and RunFor must return true all the same.
TEST_P(ClickTakenTest, TakenWhileTheModuleAnswersRefusedWhileErrorIsShown) {
    FakeModule module;
    QuietPanel panel;
    behaviour::EventRunner events(module, panel, nullptr);
    events.Run(behaviour::kLoadOperation);
    events.Run(behaviour::kTimer1Operation);
    EXPECT_TRUE(events.RunFor(*GetParam()));
    // The flag alone changes nothing for the controller; the tick that follows polls the module
    // and brings up the error.
    module.answering = false;
    events.Run(behaviour::kTimer1Operation);
    // Copied after that tick, so that bytes the tick itself may send are not blamed on the click.
    const std::vector<int> sentDuringError = module.sent;
    EXPECT_FALSE(events.RunFor(*GetParam()));
    EXPECT_EQ(module.sent, sentDuringError);
    module.answering = true;
    events.Run(behaviour::kTimer1Operation);
    EXPECT_TRUE(events.RunFor(*GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Controls, ClickTakenTest,
                         ::testing::Values(&form::kUp, &form::kDown, &form::kPowerSw, &form::kTestSw, &form::kTuner),
                         [](const auto& info) { return std::string(info.param->name); });

// Shares its name with the parameterized suite above without clashing, because that one is
// registered as Controls/ClickTakenTest. No failure handler is given although a click fails here,
// so the runner must also manage without one.
TEST(ClickTakenTest, NotTakenWithoutAnOperationNorAfterAFailure) {
    FakeModule module;
    QuietPanel panel;
    behaviour::EventRunner events(module, panel, nullptr);
    events.Run(behaviour::kLoadOperation);
    EXPECT_FALSE(events.RunFor(form::kStatus));
    module.failing = true;
    EXPECT_FALSE(events.RunFor(form::kPowerSw)) << "the click that fails";
    EXPECT_FALSE(events.RunFor(form::kTestSw)) << "a click after the failure";
}

// Before any channel text is drawn, the first two elements hold digit 0 and the third holds the
// decimal point.
TEST(ChannelCellsTest, BuiltDisplayShowsZeroZeroPoint) {
    EXPECT_EQ(behaviour::BuiltCell(0), (Cell{Strip::kDigits, 0}));
    EXPECT_EQ(behaviour::BuiltCell(1), (Cell{Strip::kDigits, 0}));
    EXPECT_EQ(behaviour::BuiltCell(2), (Cell{Strip::kPunctuation, form::kDecimalPointCell}));
}

// The field elements is how many display elements exist when the text is drawn. The expected
// digitCells are columns of the digit strip, where 10 is the blank.
struct TextCase {
    const char* name;
    std::string text;
    int elements;
    std::vector<int> digitCells;
};

class ChannelCellsTest : public ::testing::TestWithParam<TextCase> {};

// The number of cells is the smaller of text length and elements: "98765" on 3 elements gives 9,
// 8, 7, and "45" on 1 gives 4. Even a third character, which covers the point, comes from the
// digit strip.
TEST_P(ChannelCellsTest, DrawsTheLeadingCharacters) {
    const TextCase& c = GetParam();
    std::vector<int> digitCells;
    for (const Cell& cell : behaviour::ChannelCells(c.text, c.elements)) {
        EXPECT_EQ(cell.strip, Strip::kDigits);
        digitCells.push_back(cell.index);
    }
    EXPECT_EQ(digitCells, c.digitCells);
}

// The odd characters lie around the digits in ASCII: ':' is 58, so 58 - 48 lands on column 10 by
// itself, while '/' is 47, one below '0', and must be turned into the blank. The literal with \xff
// is split because the escape would otherwise take the 9 as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, ChannelCellsTest,
    ::testing::Values(TextCase{"Digits", "45", 3, {4, 5}}, TextCase{"ColonIsTheBlankDigit", ":", 3, {10}},
                      TextCase{"LetterDrawsBlank", "x7", 3, {10, 7}}, TextCase{"BelowTheDigits", "/9", 3, {10, 9}},
                      TextCase{"ByteAbove127",
                               "\xff"
                               "9",
                               3,
                               {10, 9}},
                      TextCase{"Empty", "", 3, {}}, TextCase{"ThirdOverThePoint", "123", 3, {1, 2, 3}},
                      TextCase{"OnlyAsManyAsElements", "98765", 3, {9, 8, 7}},
                      TextCase{"BeforeTheDisplayIsBuilt", "45", 1, {4}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// A slider face 0..152 x 0..32 with its thumb at 62..72 x 3..21 and its
// channel line at 8..144 x 9..13.
constexpr behaviour::Box kFace{0, 0, 153, 33};
// Right and bottom are exclusive: x 72 is still on the thumb and x 73 is beside it.
constexpr behaviour::Box kThumb{62, 3, 73, 22};
// Here too the right edge is exclusive, so 144 is the furthest x a click may be moved to.
constexpr behaviour::Box kChannel{8, 9, 145, 13};

struct ClickCase {
    const char* name;
    behaviour::Point click;
    bool steps;
};

class SliderClicksTest : public ::testing::TestWithParam<ClickCase> {};

// A click steps when it is inside the face and outside the thumb; the channel line has no say in
// it.
TEST_P(SliderClicksTest, StepsOffTheThumbOnTheFace) {
    EXPECT_EQ(behaviour::StepsAt(GetParam().click, kFace, kThumb), GetParam().steps);
}

// The cases sit on the edges. {66, 25} shares the thumb's columns but is below its bottom 22, so
// it steps; {153, 10} is the first column past the face, so it does not.
INSTANTIATE_TEST_SUITE_P(
    Clicks, SliderClicksTest,
    ::testing::Values(ClickCase{"OnTheThumb", {66, 10}, false}, ClickCase{"ThumbsLastColumn", {72, 10}, false},
                      ClickCase{"RightOfTheThumb", {73, 10}, true}, ClickCase{"OnTheTicks", {140, 30}, true},
                      ClickCase{"BelowTheThumb", {66, 25}, true}, ClickCase{"LeftMargin", {0, 0}, true},
                      ClickCase{"PastTheFace", {153, 10}, false}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

// The x is kept but held within 8..144, and y becomes 11, halfway between 9 and 13. Thus {66, 30}
// moves to {66, 11}, which is on the thumb, although StepsAt counts a place below the thumb as a
// step.
TEST(SliderClicksTest, HandsAClickOnToTheChannelLineStraightAcross) {
    EXPECT_EQ(behaviour::OnChannelLine({100, 30}, kChannel).x, 100);
    EXPECT_EQ(behaviour::OnChannelLine({100, 30}, kChannel).y, 11);
    EXPECT_EQ(behaviour::OnChannelLine({2, 1}, kChannel).x, 8);      // before the line's start
    EXPECT_EQ(behaviour::OnChannelLine({150, 1}, kChannel).x, 144);  // past its end
    // Below the thumb the place on the line is the thumb's own.
    EXPECT_TRUE(kThumb.Contains(behaviour::OnChannelLine({66, 30}, kChannel)));
}

// The Win32 window's scale: twips to pixels at a dpi, rounded to the nearest.
struct DpiScale {
    int dpi;
    // Adding half the divisor before the division rounds to the nearest pixel: 5295 twips at 100
    // dpi are 367.7 pixels, and (529500 + 720) / 1440 gives 368. Integer division cuts toward
    // zero, so this holds for lengths that are not negative.
    constexpr int operator()(int twips) const {
        return (twips * dpi + form::kTwipsPerPixel * 96 / 2) / (form::kTwipsPerPixel * 96);
    }
};

class FormRulesTest : public ::testing::TestWithParam<int> {};

// At every dpi the display's cells stand edge to edge and the fit holds
// every control with the margin right and below.
TEST_P(FormRulesTest, CellsMeetAndTheFitHoldsEveryControl) {
    const DpiScale scale{GetParam()};
    // Starts at 1 because each element is compared with the one before it. Rounding places and
    // widths separately could open a gap or an overlap of a pixel.
    for (int element = 1; element < form::kDisplayElements; ++element) {
        EXPECT_EQ(form::DisplayElementPlace(element, scale).left,
                  form::DisplayElementPlace(element - 1, scale).Right());
    }
    const form::Size fitted = form::FittedClientArea(scale);
    // The display gives the starting extent, and the loop widens it by every control that is not
    // an image view.
    int right = form::DisplayPlace(scale).Right();
    int bottom = form::DisplayPlace(scale).Bottom();
    for (const form::Control* control : form::kControls) {
        if (control->kind == form::ControlKind::kImageView) continue;
        right = std::max(right, form::Scaled(control->place, scale).Right());
        bottom = std::max(bottom, form::Scaled(control->place, scale).Bottom());
    }
    // The margin is scaled by itself and added to edges already in pixels. Scaling the sum in
    // twips could differ by one pixel.
    EXPECT_EQ(fitted.width - right, scale(form::kFitMargin));
    EXPECT_EQ(fitted.height - bottom, scale(form::kFitMargin));
}

// At 100 dpi a pixel is 14.4 twips, so rounding really matters there; 192 is the plain doubling.
INSTANTIATE_TEST_SUITE_P(Dpi, FormRulesTest, ::testing::Values(96, 100, 120, 144, 192));

TEST(FormRulesTest, FitsThePanelAt96Dpi) {
    EXPECT_EQ(form::FittedClientArea(DpiScale{96}).width, 353);
    EXPECT_EQ(form::FittedClientArea(DpiScale{96}).height, 129);
    EXPECT_EQ(form::FittedClientArea(DpiScale{192}).width, 706);
}

}  // namespace
}  // namespace kestrane::panel::testing
