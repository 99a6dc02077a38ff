/*
 * Checks the controller by playing named events into a rig and comparing the ordered trace of port
 * calls, the status text and, in some tests, the state flags. The table-driven cases carry a
 * stored channel, an event list and the trace expected after the last "mark"; the single tests
 * below them look at state that the trace can't show. An event reaches the controller, which calls
 * the fake module and panel, and both append to the same trace, so the order between serial bytes
 * and window changes is checked too. Two further tests pin the arithmetic of the bytes themselves.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "control/controller.h"
#include "tests/control/controller_rig.h"

namespace kestrane::testing {
namespace {

// One row of the table. The record goes into the fake EEPROM as characters, so "45" is stored as
// the bytes 52 and 53, and it needs two characters because the test reads both positions.
struct Scenario {
    std::string name;
    std::string record;               // the two bytes of the channel record
    std::vector<std::string> events;  // the trace is compared from the last "mark" on
    Trace expected;
    // The status text shown after the last event. "mark" clears the trace but not the panel, so a
    // row with an empty expected trace still checks that the earlier status survived.
    std::string status;
};

// Lets gtest name the scenario in a failure message instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Scenario& s) { return out << s.name; }

// Switching on with control byte 131 sends 131 + 16 = 147 first and then 131 itself. The stored
// channel is then read again and sent as channel + 37, here 45 + 37 = 82. This and the next two
// traces are copied into the table below, so they must stay defined above it: objects in one file
// are initialised in the order of their definitions.
const Trace kPowerOnAt45 = {"send 147", "send 131", "status ON AIR", "read 0", "read 1", "show 45", "send 82"};
// Switching off sends the control byte plus 40, here 131 + 40 = 171, and then reads, shows and
// sends the stored channel just as switching on does.
const Trace kPowerOffAt45 = {"send 171", "status OFF", "read 0", "read 1", "show 45", "send 82"};
// The first answering poll after a failure, with ctrlByte 131 and channel 45
// stored: switched off as by the power switch, then tuned to the record.
const Trace kRecoveryAt45 = {"poll", "status OFF", "send 171", "read 0", "read 1", "show 45", "send 82"};

// Strings traces together in the given order, so a row can put its own polls before or after one
// of the shared traces.
Trace Joined(std::initializer_list<Trace> parts) {
    Trace joined;
    for (const Trace& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// Control bytes in these rows are 128 plus the fine tuning, plus any terms. After "tune 6" the
// byte is 134, the test bar makes it 134 + 16 = 150, and switching off sends 134 + 40 = 174. In
// the last row power is pressed before the first tick, so the power term joins the base, 131 + 8 =
// 139, and the off byte becomes 179. EEPROM writes are character codes: channel 46 is written as
// 52 and 54. Each name becomes part of a test name, so it must be unique and hold only letters,
// digits and underscores.
const Scenario kScenarios[] = {
    {"StartUpWithModulePresent",
     "45",
     {"load", "tick"},
     {"build display", "fit window", "show 21", "tuner range 0 7", "tuner position 3", "tuner steps 1 1", "read 0",
      "read 1", "show 45", "send 82", "status WAIT", "send 171", "status OFF", "read 0", "read 1", "show 45", "send 82",
      "poll"},
     "OFF"},
    {"LoadAloneSendsOnlyTheStoredChannel",
     "69",
     {"load"},
     {"build display", "fit window", "show 21", "tuner range 0 7", "tuner position 3", "tuner steps 1 1", "read 0",
      "read 1", "show 69", "send 106"},
     "WAIT"},
    {"StartUpWithModuleAbsentShowsError",
     "45",
     {"unplug", "load", "tick", "mark", "tick"},
     {"poll", "status ERROR"},
     "ERROR"},
    {"ModuleConnectedAfterAbsentStartAppliesTheStoredChannel",
     "45",
     {"unplug", "load", "tick", "plug", "mark", "tick"},
     kRecoveryAt45,
     "OFF"},
    {"QuietTickOnlyPolls", "45", Started({"tick"}), {"poll"}, "OFF"},
    {"PowerOn", "45", Started({"power"}), kPowerOnAt45, "ON AIR"},
    {"PowerOnThenOff", "45", Started({"power", "mark", "power"}), kPowerOffAt45, "OFF"},
    {"PowerOnAtChannel21",
     "21",
     Started({"power"}),
     {"send 147", "send 131", "status ON AIR", "read 0", "read 1", "show 21", "send 58"},
     "ON AIR"},
    {"TestBarWhileOffSendsNothingAndLeavesPowerOnAlone", "45", Started({"testbar", "power"}), kPowerOnAt45, "ON AIR"},
    {"TestBarOnAndOffWhilePowered",
     "45",
     Started({"power", "mark", "testbar", "testbar"}),
     {"send 147", "send 131"},
     "ON AIR"},
    {"TuningWhilePoweredThenTestBarThenOff",
     "45",
     Started({"power", "mark", "tune 6", "testbar", "testbar", "power"}),
     {"tuner?", "send 134", "send 150", "send 134", "send 174", "status OFF", "read 0", "read 1", "show 45", "send 82"},
     "OFF"},
    {"TuningWhileOffIsForgottenAtPowerOn",
     "45",
     Started({"tune 6", "power"}),
     {"tuner?", "send 147", "send 131", "status ON AIR", "read 0", "read 1", "show 45", "send 82"},
     "ON AIR"},
    {"TuningEndsOfTheRange",
     "45",
     Started({"power", "mark", "tune 0", "tune 7"}),
     {"tuner?", "send 128", "tuner?", "send 135"},
     "ON AIR"},
    {"TuningWithTestBarOnSendsPlainTunedByte",
     "45",
     Started({"power", "testbar", "mark", "tune 2", "testbar"}),
     {"tuner?", "send 130", "send 130"},
     "ON AIR"},
    {"StepUpAt45WhilePowered",
     "45",
     Started({"power", "mark", "up"}),
     {"show 46", "send 83", "write 0 52", "write 1 54"},
     "ON AIR"},
    {"StepDownAt21HoldsChannelAndStores20",
     "21",
     Started({"power", "mark", "down"}),
     {"show 21", "send 58", "write 0 50", "write 1 48"},
     "ON AIR"},
    {"StepUpAt69HoldsChannelAndStores70",
     "69",
     Started({"power", "mark", "up"}),
     {"show 69", "send 106", "write 0 55", "write 1 48"},
     "ON AIR"},
    {"StepsWhileOffTouchNeitherModuleNorDisplay", "45", Started({"up", "down", "down"}), {}, "OFF"},
    {"StepsWhileOffAreReplacedAtPowerOn", "45", Started({"up", "up", "power"}), kPowerOnAt45, "ON AIR"},
    {"StepWhilePoweredAndUnpluggedIsRefused", "45", Started({"power", "unplug", "tick", "mark", "up"}), {}, "ERROR"},
    {"LinkLossWhileOnAirAndRecovery", "45",
     Started({"power", "unplug", "mark", "tick", "tick", "plug", "tick", "tick"}),
     Joined({{"poll", "status ERROR", "poll", "status ERROR"}, kRecoveryAt45, {"poll"}}), "OFF"},
    {"RecoveryAfterFineTuningSendsTheOffByteOfTheTunedControlByte",
     "45",
     Started({"power", "tune 5", "unplug", "mark", "tick", "plug", "tick"}),
     {"poll", "status ERROR", "poll", "status OFF", "send 173", "read 0", "read 1", "show 45", "send 82"},
     "OFF"},
    {"RecoveryWithPowerAlreadyOffStillSendsTheOffByte", "45",
     Started({"power", "power", "unplug", "tick", "plug", "mark", "tick"}), kRecoveryAt45, "OFF"},
    {"SecondRecoveryUsesTheControlByteAndRecordOfThatTime",
     "45",
     Started({"power", "unplug", "tick", "plug", "tick", "power", "up", "tune 6", "unplug", "mark", "tick", "plug",
              "tick"}),
     {"poll", "status ERROR", "poll", "status OFF", "send 174", "read 0", "read 1", "show 46", "send 83"},
     "OFF"},
    {"PowerPressedDuringErrorThenRecoverySwitchesOff", "45",
     Started({"unplug", "tick", "power", "mark", "tick", "plug", "tick"}),
     Joined({{"poll", "status ERROR"}, kRecoveryAt45}), "OFF"},
    {"AfterRecoveryPowerSwitchesOnAgain", "45", Started({"power", "unplug", "tick", "plug", "tick", "mark", "power"}),
     kPowerOnAt45, "ON AIR"},
    {"PollResultOtherThanOneCountsAsAnswering", "45", Started({"unplug", "tick", "answer 2", "mark", "tick", "tick"}),
     Joined({kRecoveryAt45, {"poll"}}), "OFF"},
    {"PowerPressedDuringErrorShowsOnAirUntilNextTick",
     "45",
     Started({"unplug", "tick", "mark", "power", "tick"}),
     // Refused while "ERROR" is shown: nothing sent, nothing read, the status stays.
     {"poll", "status ERROR"},
     "ERROR"},
    // A read that fails is never applied: nothing drawn or sent for it, and
    // the next answering tick reads the record again.
    {"StartUpWithTheTensReadFailingReadsAgainAtTheNextAnsweringTick",
     "51",
     {"failread 0", "load", "tick", "tick", "mendreads", "tick", "tick"},
     {"build display",   "fit window", "show 21",     "tuner range 0 7", "tuner position 3",
      "tuner steps 1 1", "read 0",     "status WAIT", "send 171",        "status OFF",
      "read 0",          "poll",       "poll",        "read 0",          "poll",
      "read 0",          "read 1",     "show 51",     "send 88",         "poll"},
     "OFF"},
    {"LoadWithTheUnitsReadFailingAppliesNothing",
     "50",
     {"failread 1", "load"},
     {"build display", "fit window", "show 21", "tuner range 0 7", "tuner position 3", "tuner steps 1 1", "read 0",
      "read 1"},
     "WAIT"},
    {"StartUpWithModuleAbsentReadsNothingAndSendsNoChannel",
     "45",
     {"unplug", "load", "tick"},
     {"build display", "fit window", "show 21", "tuner range 0 7", "tuner position 3", "tuner steps 1 1", "read 0",
      "status WAIT", "send 171", "status OFF", "read 0", "poll", "status ERROR"},
     "ERROR"},
    {"RecoveryWithTheReadFailingKeepsTheDisplayAndReadsAgain",
     "45",
     Started({"power", "unplug", "tick", "failread 0", "plug", "mark", "tick", "tick", "mendreads", "tick"}),
     {"poll", "status OFF", "send 171", "read 0", "poll", "read 0", "poll", "read 0", "read 1", "show 45", "send 82"},
     "OFF"},
    {"PowerOnWithTheReadFailingSendsNoChannelByte",
     "45",
     Started({"failread 1", "mark", "power", "tick", "mendreads", "tick"}),
     {"send 147", "send 131", "status ON AIR", "read 0", "read 1", "poll", "read 0", "read 1", "poll", "read 0",
      "read 1", "show 45", "send 82"},
     "ON AIR"},
    {"PowerOffWithTheReadFailingSendsNoChannelByte",
     "45",
     Started({"power", "failread 0", "mark", "power"}),
     {"send 171", "status OFF", "read 0"},
     "OFF"},
    {"ReadNotRetriedWhileTheModuleDoesNotAnswer",
     "45",
     Started({"failread 0", "power", "unplug", "mark", "tick", "tick"}),
     {"poll", "status ERROR", "poll", "status ERROR"},
     "ERROR"},
    // While "ERROR" is shown every control that acts on the transmitter is
    // refused: no byte, no EEPROM access, no display change, "ERROR" stays.
    {"PowerOnAirDuringErrorIsRefused", "45", Started({"power", "unplug", "tick", "mark", "power"}), {}, "ERROR"},
    {"StepDownDuringErrorIsRefused", "45", Started({"power", "unplug", "tick", "mark", "down"}), {}, "ERROR"},
    {"StepWhileOffDuringErrorIsRefused", "45", Started({"unplug", "tick", "mark", "up"}), {}, "ERROR"},
    {"TestBarDuringErrorIsRefused", "45", Started({"power", "unplug", "tick", "mark", "testbar"}), {}, "ERROR"},
    {"TuningDuringErrorIsRefused", "45", Started({"power", "unplug", "tick", "mark", "tune 6"}), {}, "ERROR"},
    // After the recovery the refused clicks have left no trace: the off byte
    // of fine tuning 3, and TEST BAR still switches the bar on.
    {"RefusedClicksChangeNothingForLater", "45",
     Started({"power", "unplug", "tick", "testbar", "tune 6", "up", "plug", "mark", "tick", "power", "testbar"}),
     Joined({kRecoveryAt45, kPowerOnAt45, {"send 147"}}), "ON AIR"},
    {"PowerBeforeFirstTickComposesWithPowerOn",
     "45",
     {"load", "power", "mark", "tick", "power"},
     {"status WAIT", "send 179", "status OFF", "read 0", "read 1", "show 45", "send 82", "poll", "send 179",
      "status OFF", "read 0", "read 1", "show 45", "send 82"},
     "OFF"},
};

// Holds nothing itself: each test builds its own rig, so no module, panel or controller state
// passes from one row to the next.
class ControllerScenario : public ::testing::TestWithParam<Scenario> {};

// Presets the record before any event runs, because "load" already reads it, then plays the events
// and compares what is left of the trace and the final status.
TEST_P(ControllerScenario, TraceAndStatus) {
    const Scenario& s = GetParam();
    ControllerRig rig(static_cast<std::uint8_t>(s.record[0]), static_cast<std::uint8_t>(s.record[1]));
    // An unknown event fails the test inside Run, but that leaves only Run. The remaining events
    // are still played, so the first failure reported is the one to read.
    for (const std::string& event : s.events) rig.Run(event);
    EXPECT_EQ(rig.trace, s.expected);
    EXPECT_EQ(rig.panel.statusText, s.status);
}

// Uses the scenario's name in place of gtest's running index, so adding a row doesn't rename the
// tests after it.
INSTANTIATE_TEST_SUITE_P(Events, ControllerScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return info.param.name; });

// Checks the state between loading and the first tick. The record '9', '9' reads as 99, above the
// highest channel, so this also shows that the channel and its text are held at 69.
TEST(ControllerStartUp, LeavesTheStartState) {
    ControllerRig rig('9', '9');
    rig.Run("load");
    // A reference, not a copy, so the check after the tick below sees the updated state.
    const ControllerState& state = rig.controller.state;
    EXPECT_EQ(state.ctrlByte, 131);
    EXPECT_EQ(state.testBar, 0);
    EXPECT_EQ(state.powerOn, 0);
    // Stays set until the first tick has done the start-up sends; the last check shows that tick
    // clearing it.
    EXPECT_EQ(state.startPending, 1);
    EXPECT_EQ(state.linkError, 0);
    EXPECT_EQ(state.channel, 69);
    EXPECT_EQ(state.channelText, "69");
    rig.Run("tick");
    EXPECT_EQ(state.startPending, 0);
}

// Power pressed between load and the first tick sets the flag, and the tick keeps it and composes
// the control byte with it: 131 + 8 = 139 instead of 131. The next press therefore counts as
// switching off.
TEST(ControllerStartUp, PowerBeforeFirstTickKeepsPowerFlag) {
    ControllerRig rig('4', '5');
    rig.Run("load");
    rig.Run("power");
    rig.Run("tick");
    EXPECT_EQ(rig.controller.state.ctrlByte, 139);
    EXPECT_EQ(rig.controller.state.powerOn, 1);
}

// A failed poll raises only the error flag. The first poll that answers again clears it and
// switches off, so the transmitter doesn't come back on air by itself.
TEST(ControllerLink, FailureAndRecoveryMoveTheFlags) {
    ControllerRig rig('4', '5');
    for (const char* event : {"load", "tick", "power", "unplug", "tick"}) rig.Run(event);
    EXPECT_EQ(rig.controller.state.linkError, 1);
    // Still set while the link is down; it falls only with the recovery further down.
    EXPECT_EQ(rig.controller.state.powerOn, 1);
    rig.Run("plug");
    rig.Run("tick");
    EXPECT_EQ(rig.controller.state.linkError, 0);
    EXPECT_EQ(rig.controller.state.powerOn, 0);
}

// Follows a module that is missing from the start. The bytes tried meanwhile are in the trace but
// not in the module's list of received bytes, so the first things it gets on being plugged in are
// the off byte 171 and the channel byte 47 + 37 = 84.
TEST(ControllerLink, ModuleAbsentAtStartGetsTheOffByteAndStoredChannelWhenPlugged) {
    ControllerRig rig('4', '7');
    for (const char* event : {"unplug", "load", "tick", "tick"}) rig.Run(event);
    // 21 is what start-up shows before it reads the record, and a failed read must not replace it.
    EXPECT_EQ(rig.panel.shownChannel, "21") << "nothing was read from the absent module";
    EXPECT_TRUE(rig.module.sent.empty());
    rig.Run("plug");
    rig.Run("tick");
    EXPECT_EQ(rig.module.sent, (std::vector<std::uint8_t>{171, 84})) << "what reached the module";
    EXPECT_EQ(rig.panel.shownChannel, "47");
    EXPECT_EQ(rig.controller.state.channel, 47);
    EXPECT_EQ(rig.controller.state.channelText, "47");
    EXPECT_EQ(rig.module.eeprom[0], '4') << "recovery only reads the record";
    EXPECT_EQ(rig.module.eeprom[1], '7');
    // Recovery belongs to the change from failing to answering. Another good poll must add no
    // bytes, or the module would be switched off on every tick.
    rig.Run("tick");
    EXPECT_EQ(rig.module.sent.size(), 2U) << "only the first answering poll recovers";
}

// Runs through the four combinations of the two flags to show that their terms add independently:
// 8 for power and 16 for the test bar on top of 131, so both together give 131 + 24 = 155.
TEST(CommandBytes, ComposedControlByte) {
    struct Case {
        std::uint8_t testBar, powerOn, composed;
    };
    for (const Case& c : {Case{0, 0, 131}, Case{0, 1, 139}, Case{1, 0, 147}, Case{1, 1, 155}}) {
        ControllerState state;
        state.testBar = c.testBar;
        state.powerOn = c.powerOn;
        // The casts make the flags print as digits; an unsigned byte would be written to the
        // message as a character.
        EXPECT_EQ(ComposedControlByte(state), c.composed) << int(c.testBar) << int(c.powerOn);
    }
}

// A channel byte is the channel plus 37. The highest, 69 + 37 = 106, stays below 128, where the
// control bytes begin, so a receiver can tell the two kinds apart by value alone.
TEST(CommandBytes, ChannelBytesStayBelowControlRange) {
    EXPECT_EQ(ChannelByte(21), 58);
    EXPECT_EQ(ChannelByte(45), 82);
    EXPECT_EQ(ChannelByte(69), 106);
}

}  // namespace
}  // namespace kestrane::testing
