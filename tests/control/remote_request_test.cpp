/*
 * Checks remote operation from two sides. The first part feeds made-up state records, slider
 * positions and requests to the planner and compares the step and the reason for refusal, with no
 * controller involved. A short table then fixes the words used for results. The last part runs two
 * rigs through the same history, gives one the remote setting and the other the matching clicks,
 * and requires the same bytes, display and state from both.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "control/controller.h"
#include "control/remote_request.h"
#include "tests/control/controller_rig.h"

namespace kestrane::testing {
namespace {

// ---- What a request comes to, from the state record alone ----

struct Held {
    // The defaults describe an idle transmitter that is off air, answering, on channel 45 with
    // fine tuning 3. Cases name only what differs from that.
    bool onAir = false;
    bool testBar = false;
    int channel = 45;
    int fineTuning = 3;  // the last control byte's
    bool error = false;
    // Set when the stored channel could not be read. A request for the channel already held then
    // still has to tune, instead of being answered as already done.
    bool channelUnread = false;
};

// Builds the state record directly, without running a controller, so combinations that take a long
// event sequence can be written in one line. The control byte gets only the base and the fine
// tuning; power and test bar are given through their flags alone.
ControllerState StateOf(const Held& held) {
    ControllerState state;
    state.powerOn = held.onAir ? 1 : 0;
    state.testBar = held.testBar ? 1 : 0;
    state.channel = static_cast<std::uint8_t>(held.channel);
    state.channelText = std::to_string(held.channel);
    state.ctrlByte = static_cast<std::uint8_t>(kControlBase + held.fineTuning);
    state.linkError = held.error ? 1 : 0;
    state.channelUnread = held.channelUnread ? 1 : 0;
    return state;
}

// One request against one state, with the step the planner should choose and its reason.
struct PlanCase {
    std::string name;
    Held held;
    // Separate from the held fine tuning, because the slider can stand somewhere other than at the
    // value last sent.
    int tunerPosition;
    RemoteSetting setting;
    int value;
    RemoteStep step;
    // Empty unless the step is a refusal. It is only a view, so it must point to text that lives
    // as long as the table, such as a literal or a constant.
    std::string_view reason;
};

std::ostream& operator<<(std::ostream& out, const PlanCase& c) { return out << c.name; }

// The states the table draws on. The two with an error differ in the power flag, since losing the
// module doesn't clear it.
constexpr Held kOff{};
constexpr Held kOn{.onAir = true};
constexpr Held kOnWithBar{.onAir = true, .testBar = true};
constexpr Held kOffWithBar{.testBar = true};
constexpr Held kOnLost{.onAir = true, .error = true};
constexpr Held kOffLost{.error = true};
constexpr Held kOnUnread{.onAir = true, .channelUnread = true};

// The rows also fix which rule wins when several apply. A lost module outranks being off air, as
// the lost, off-air channel request shows, and being off air outranks "already", so even the held
// channel is refused then. Fine tuning counts as already done only if both the last control byte
// and the slider have the value: asking for 3 with the slider at 6, or for 5 when only the slider
// says 5, still sets it. Both ends of each number range are tried together with the values just
// outside.
const PlanCase kPlanCases[] = {
    {"SwitchOnWhileOff", kOff, 3, RemoteSetting::kOnAir, 1, RemoteStep::kTogglePower, ""},
    {"SwitchOnWhileOn", kOn, 3, RemoteSetting::kOnAir, 1, RemoteStep::kAlready, ""},
    {"SwitchOffWhileOn", kOn, 3, RemoteSetting::kOnAir, 0, RemoteStep::kTogglePower, ""},
    {"SwitchOffWhileOff", kOff, 3, RemoteSetting::kOnAir, 0, RemoteStep::kAlready, ""},
    {"SwitchOffWhileLost", kOnLost, 3, RemoteSetting::kOnAir, 0, RemoteStep::kRefuse, kModuleNotAnswering},
    {"SwitchOnWhileLost", kOffLost, 3, RemoteSetting::kOnAir, 1, RemoteStep::kRefuse, kModuleNotAnswering},
    {"OnAirTwo", kOff, 3, RemoteSetting::kOnAir, 2, RemoteStep::kRefuse, kValueOutOfRange},
    {"TestBarOnWhileOn", kOn, 3, RemoteSetting::kTestBar, 1, RemoteStep::kToggleTestBar, ""},
    {"TestBarOnWhileOnWithBar", kOnWithBar, 3, RemoteSetting::kTestBar, 1, RemoteStep::kAlready, ""},
    {"TestBarOffWhileOnWithBar", kOnWithBar, 3, RemoteSetting::kTestBar, 0, RemoteStep::kToggleTestBar, ""},
    {"TestBarOffWhileOn", kOn, 3, RemoteSetting::kTestBar, 0, RemoteStep::kAlready, ""},
    {"TestBarOnWhileOffAsTheClick", kOff, 3, RemoteSetting::kTestBar, 1, RemoteStep::kToggleTestBar, ""},
    {"TestBarOffWhileOffWithBar", kOffWithBar, 3, RemoteSetting::kTestBar, 0, RemoteStep::kToggleTestBar, ""},
    {"TestBarWhileLost", kOnLost, 3, RemoteSetting::kTestBar, 1, RemoteStep::kRefuse, kModuleNotAnswering},
    {"TestBarMinusOne", kOn, 3, RemoteSetting::kTestBar, -1, RemoteStep::kRefuse, kValueOutOfRange},
    {"ChannelWhileOn", kOn, 3, RemoteSetting::kChannel, 52, RemoteStep::kTuneChannel, ""},
    {"ChannelSentAlready", kOn, 3, RemoteSetting::kChannel, 45, RemoteStep::kAlready, ""},
    {"ChannelHeldButStoredOneUnread", kOnUnread, 3, RemoteSetting::kChannel, 45, RemoteStep::kTuneChannel, ""},
    {"ChannelWhileOff", kOff, 3, RemoteSetting::kChannel, 52, RemoteStep::kRefuse, kChannelWhileOffAir},
    {"SameChannelWhileOff", kOff, 3, RemoteSetting::kChannel, 45, RemoteStep::kRefuse, kChannelWhileOffAir},
    {"ChannelWhileLostOffAir", kOffLost, 3, RemoteSetting::kChannel, 52, RemoteStep::kRefuse, kModuleNotAnswering},
    {"LowestChannel", kOn, 3, RemoteSetting::kChannel, 21, RemoteStep::kTuneChannel, ""},
    {"HighestChannel", kOn, 3, RemoteSetting::kChannel, 69, RemoteStep::kTuneChannel, ""},
    {"ChannelBelowRange", kOn, 3, RemoteSetting::kChannel, 20, RemoteStep::kRefuse, kValueOutOfRange},
    {"ChannelAboveRange", kOn, 3, RemoteSetting::kChannel, 70, RemoteStep::kRefuse, kValueOutOfRange},
    {"FineTuningWhileOn", kOn, 3, RemoteSetting::kFineTuning, 5, RemoteStep::kSetFineTuning, ""},
    {"FineTuningSentAndShown", kOn, 3, RemoteSetting::kFineTuning, 3, RemoteStep::kAlready, ""},
    {"FineTuningSentButSliderElsewhere", kOn, 6, RemoteSetting::kFineTuning, 3, RemoteStep::kSetFineTuning, ""},
    {"SliderShowsItButNotSent", kOn, 5, RemoteSetting::kFineTuning, 5, RemoteStep::kSetFineTuning, ""},
    {"FineTuningWhileOff", kOff, 3, RemoteSetting::kFineTuning, 5, RemoteStep::kRefuse, kFineTuningWhileOffAir},
    {"FineTuningWhileLost", kOnLost, 3, RemoteSetting::kFineTuning, 5, RemoteStep::kRefuse, kModuleNotAnswering},
    {"FineTuningZero", kOn, 3, RemoteSetting::kFineTuning, 0, RemoteStep::kSetFineTuning, ""},
    {"FineTuningSeven", kOn, 3, RemoteSetting::kFineTuning, 7, RemoteStep::kSetFineTuning, ""},
    {"FineTuningMinusOne", kOn, 3, RemoteSetting::kFineTuning, -1, RemoteStep::kRefuse, kValueOutOfRange},
    {"FineTuningEight", kOn, 3, RemoteSetting::kFineTuning, 8, RemoteStep::kRefuse, kValueOutOfRange},
};

class RemotePlanCase : public ::testing::TestWithParam<PlanCase> {};

// The planner gets the state, the slider position and the request, and returns a plan; the test
// runs no step.
TEST_P(RemotePlanCase, StepAndReason) {
    const PlanCase& c = GetParam();
    // The first two fields are the same for every row, so the outcome can depend only on the
    // setting and its value.
    const RemoteRequest request{"alice", "c-17", c.setting, c.value};
    const RemotePlan plan = PlanRemote(StateOf(c.held), c.tunerPosition, request);
    EXPECT_EQ(plan.step, c.step);
    EXPECT_EQ(plan.reason, std::string(c.reason));
}

INSTANTIATE_TEST_SUITE_P(Requests, RemotePlanCase, ::testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return info.param.name; });

// Pairs a result with the exact word a reply uses for it, so a changed word shows up here.
struct NameCase {
    RemoteResult result;
    std::string name;
};

class RemoteResultWords : public ::testing::TestWithParam<NameCase> {};

TEST_P(RemoteResultWords, AsTheReplySaysIt) { EXPECT_EQ(RemoteResultName(GetParam().result), GetParam().name); }

INSTANTIATE_TEST_SUITE_P(Results, RemoteResultWords,
                         ::testing::Values(NameCase{RemoteResult::kDone, "done"},
                                           NameCase{RemoteResult::kAlready, "already"},
                                           NameCase{RemoteResult::kRefused, "refused"}));

// ---- The controller's remote settings do what their clicks do ----

struct SameAsClick {
    std::string name;
    // Two digits, preset in both rigs so that they start from the same stored channel.
    std::string record;
    std::vector<std::string> before;  // the trace is compared after these
    std::string remote;               // the remote setting, as a rig event
    // Played on the second rig only, whose trace then serves as the expected one.
    std::vector<std::string> click;   // the clicks it stands for
    Trace setsFirst;                  // what the remote setting does before the click's trace
};

std::ostream& operator<<(std::ostream& out, const SameAsClick& c) { return out << c.name; }

// Channel rows move by one, because a single click can't go further; the longer jump has its own
// test below. Every history ends with a mark, since Started adds one itself, so only the setting
// or the click is compared. Remote fine tuning first moves the slider, which a user's hand has
// already done before a click is handled, hence the extra trace line. With the module lost there
// is no such line, as the setting is refused before the slider moves.
const SameAsClick kSameAsClick[] = {
    {"ChannelUpOne", "45", Started({"power", "mark"}), "channel 46", {"up"}, {}},
    {"ChannelDownOne", "45", Started({"power", "mark"}), "channel 44", {"down"}, {}},
    {"ToTheTop", "68", Started({"power", "mark"}), "channel 69", {"up"}, {}},
    {"ToTheBottom", "22", Started({"power", "mark"}), "channel 21", {"down"}, {}},
    {"ChannelWhileOffSendsNothing", "45", Started({}), "channel 46", {"up"}, {}},
    {"ChannelWhileLostSendsNothing", "45", Started({"power", "unplug", "tick", "mark"}), "channel 46", {"up"}, {}},
    {"FineTuning", "45", Started({"power", "mark"}), "finetuning 5", {"tune 5"}, {"tuner position 5"}},
    {"FineTuningZero", "45", Started({"power", "mark"}), "finetuning 0", {"tune 0"}, {"tuner position 0"}},
    {"FineTuningWithTestBar",
     "45",
     Started({"power", "testbar", "mark"}),
     "finetuning 7",
     {"tune 7"},
     {"tuner position 7"}},
    {"FineTuningWhileOffOnlyMovesTheSlider", "45", Started({}), "finetuning 6", {"tune 6"}, {"tuner position 6"}},
    {"FineTuningWhileLostDoesNothing",
     "45",
     Started({"power", "unplug", "tick", "mark"}),
     "finetuning 5",
     {"tune 5"},
     {}},
};

class RemoteSettingCase : public ::testing::TestWithParam<SameAsClick> {};

// Plays events in order on one rig, which keeps the two histories in the test below identical.
void RunAll(ControllerRig& rig, const std::vector<std::string>& events) {
    for (const std::string& event : events) rig.Run(event);
}

// The clicked rig supplies the expected values, so the table needs no bytes. For "finetuning 5"
// the remote trace must be "tuner position 5" followed by the click's own "tuner?" and "send 133",
// which is 128 + 5.
TEST_P(RemoteSettingCase, TraceAndStateAreTheClicks) {
    const SameAsClick& c = GetParam();
    ControllerRig remote(static_cast<std::uint8_t>(c.record[0]), static_cast<std::uint8_t>(c.record[1]));
    ControllerRig clicked(static_cast<std::uint8_t>(c.record[0]), static_cast<std::uint8_t>(c.record[1]));
    RunAll(remote, c.before);
    RunAll(clicked, c.before);
    // Taken after the shared history and before either action, so it tells whether the controls
    // were accepted at the moment of the click.
    const bool taken = clicked.controller.TakesControls();
    // Must be read before the remote setting runs, which may move the slider.
    const int sliderBefore = remote.panel.tunerPosition;
    remote.Run(c.remote);
    RunAll(clicked, c.click);

    Trace expected = c.setsFirst;
    expected.insert(expected.end(), clicked.trace.begin(), clicked.trace.end());
    EXPECT_EQ(remote.trace, expected);
    // Compares the bytes that arrived, not just those attempted.
    EXPECT_EQ(remote.module.sent, clicked.module.sent);
    EXPECT_EQ(remote.module.eeprom, clicked.module.eeprom);
    EXPECT_EQ(remote.panel.statusText, clicked.panel.statusText);
    EXPECT_EQ(remote.panel.shownChannel, clicked.panel.shownChannel);
    // A refused move of the slider is put back by the window; a refused
    // remote setting never moves it.
    EXPECT_EQ(remote.panel.tunerPosition, taken ? clicked.panel.tunerPosition : sliderBefore);
    // Equal traces aren't enough. A control byte or flag that differs now would only show later,
    // for example in the off byte, which is built from the control byte.
    EXPECT_EQ(remote.controller.state.channel, clicked.controller.state.channel);
    EXPECT_EQ(remote.controller.state.channelText, clicked.controller.state.channelText);
    EXPECT_EQ(remote.controller.state.ctrlByte, clicked.controller.state.ctrlByte);
    EXPECT_EQ(remote.controller.state.powerOn, clicked.controller.state.powerOn);
    EXPECT_EQ(remote.controller.state.testBar, clicked.controller.state.testBar);
}

INSTANTIATE_TEST_SUITE_P(Settings, RemoteSettingCase, ::testing::ValuesIn(kSameAsClick),
                         [](const auto& info) { return info.param.name; });

// A jump from 45 to 52 is made in one go: one display change, one channel byte 52 + 37 = 89 and
// one write of each digit, '5' as 53 and '2' as 50, with no channels in between.
TEST(ControllerTuneChannel, GoesStraightToAFarChannelAndStoresIt) {
    ControllerRig rig('4', '5');
    // The second mark drops the trace of switching on, so only the jump is left.
    RunAll(rig, Started({"power", "mark", "channel 52"}));
    EXPECT_EQ(rig.trace, (Trace{"show 52", "send 89", "write 0 53", "write 1 50"}));
    EXPECT_EQ(rig.controller.state.channelText, "52");
}

}  // namespace
}  // namespace kestrane::testing
