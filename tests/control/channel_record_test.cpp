// The channel record as the controller reads it, its steps while off, and
// the state record left alone by every click refused while "ERROR" is shown.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "control/controller.h"
#include "tests/control/controller_rig.h"

namespace kestrane::testing {
namespace {

// What a channel record loads as.
struct RecordCase {
    // gtest builds the test's name from this, so it must be unique in the table and hold only
    // letters, digits and underscores.
    std::string name;
    // This and the next field are the bytes as stored at addresses 0 and 1, character codes and
    // not digit values: '4' is 52.
    std::uint8_t tens;
    std::uint8_t units;
    std::uint8_t channel;
};

// gtest prints the row through this operator, which it finds in the namespace of RecordCase.
std::ostream& operator<<(std::ostream& out, const RecordCase& c) { return out << c.name; }

class ChannelRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ChannelRecord, LoadsClampedAndSendsOneChannelByte) {
    const RecordCase& c = GetParam();
    // The rig gets the two record bytes first, then LoadChannel is called directly, so the trace
    // holds this one load and nothing else.
    ControllerRig rig(c.tens, c.units);
    rig.controller.LoadChannel();
    EXPECT_EQ(rig.controller.state.channel, c.channel);
    EXPECT_EQ(rig.controller.state.channelText, std::to_string(c.channel));
    // The byte sent is the channel plus 37: 45 goes out as 82, and the ends 21 and 69 as 58 and
    // 106. The cast is needed because the sum is an int, which a braced list of bytes does not
    // accept.
    EXPECT_EQ(rig.module.sent, std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.channel + 37)});
    // The comparison is of the whole trace, so an extra step or another order fails too, such as
    // sending before the channel is drawn.
    EXPECT_EQ(rig.trace, (Trace{"read 0", "read 1", "show " + std::to_string(c.channel),
                                "send " + std::to_string(c.channel + 37)}))
        << "reads both bytes, draws, sends, and never writes the record";
    EXPECT_EQ(rig.module.eeprom[0], c.tens);
    EXPECT_EQ(rig.module.eeprom[1], c.units);
}

// Two digits make a number that is then held within 21 to 69: "07" gives 21 and "99" gives 69. If
// either byte is no digit the result is 21, whatever the other says, so '4' with 'x' is not read
// as 4.
INSTANTIATE_TEST_SUITE_P(Contents, ChannelRecord,
                         ::testing::Values(RecordCase{"Digits45", '4', '5', 45}, RecordCase{"Digits07", '0', '7', 21},
                                           RecordCase{"Digits99", '9', '9', 69}, RecordCase{"Digits00", '0', '0', 21},
                                           RecordCase{"Digits20", '2', '0', 21}, RecordCase{"Digits70", '7', '0', 69},
                                           RecordCase{"DigitThenOther", '4', 'x', 21},
                                           RecordCase{"OtherThenDigit", 'x', '5', 21},
                                           RecordCase{"Erased", 255, 255, 21}, RecordCase{"Zeros", 0, 0, 21},
                                           RecordCase{"PlusAndDigit", '+', '5', 21},
                                           RecordCase{"MinusAndDigitIsClampedLikeAnyLowNumber", '-', '9', 21}),
                         [](const auto& info) { return info.param.name; });

// The state starts at 51, which is neither the 45 in the record nor the 21 that bad contents load
// as, so each wrong outcome would show.
TEST(ChannelRecord, FailedReadsApplyNothing) {
    ControllerRig second('4', '5');
    second.controller.state.channel = 51;
    second.controller.state.channelText = "51";
    // Reads fail by address: here the tens arrive and only the units are lost, which must still
    // leave channel and text alone and send nothing.
    second.module.failingReads = {1};
    second.controller.LoadChannel();
    EXPECT_EQ(second.controller.state.channel, 51) << "no copy of the first byte stands in for the second";
    EXPECT_EQ(second.controller.state.channelText, "51");
    EXPECT_EQ(second.controller.state.channelUnread, 1);
    EXPECT_TRUE(second.module.sent.empty());

    ControllerRig both('4', '5');
    both.controller.state.channel = 51;
    both.controller.state.channelText = "51";
    both.module.failingReads = {0, 1};
    both.controller.LoadChannel();
    EXPECT_EQ(both.controller.state.channel, 51) << "no code 0 loads as the lowest channel";
    EXPECT_EQ(both.controller.state.channelUnread, 1);
    EXPECT_EQ(both.trace, (Trace{"read 0"})) << "the units are not read after the tens failed";

    // With the reads working again, the same controller loads 45 and clears channelUnread, so a
    // failed load does not block a later one.
    both.module.failingReads.clear();
    both.controller.LoadChannel();
    EXPECT_EQ(both.controller.state.channel, 45);
    EXPECT_EQ(both.controller.state.channelUnread, 0);
}

// Each control clicked while "ERROR" is shown, with the power on and off:
// the state record is left exactly as it was.
struct RefusedCase {
    std::string name;
    // Events for the rig, played in order; an empty list leaves the power off.
    std::vector<std::string> before;  // after start-up, up to the loss
    std::string click;
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) { return out << c.name; }

class RefusedDuringError : public ::testing::TestWithParam<RefusedCase> {};

// Compares field by field, so a field added to ControllerState has to be added here as well, or a
// refused click could change it unnoticed.
bool SameState(const ControllerState& a, const ControllerState& b) {
    return a.ctrlByte == b.ctrlByte && a.testBar == b.testBar && a.powerOn == b.powerOn &&
           a.startPending == b.startPending && a.channelText == b.channelText && a.channel == b.channel &&
           a.linkError == b.linkError && a.channelUnread == b.channelUnread;
}

TEST_P(RefusedDuringError, LeavesTheStateAsItWas) {
    const RefusedCase& c = GetParam();
    ControllerRig rig('4', '5');
    for (const std::string& event : Started(c.before)) rig.Run(event);
    rig.Run("unplug");
    rig.Run("tick");
    // If the controls were still taken here, the click below would be an ordinary one and its
    // checks would mean nothing, so the test stops.
    ASSERT_FALSE(rig.controller.TakesControls());
    // A copy, made after the loss, so what the loss itself changed is not blamed on the click.
    const ControllerState before = rig.controller.state;
    rig.panel.tunerPosition = 6;  // where the operator moved the slider
    rig.Run("mark");
    rig.Run(c.click);
    EXPECT_TRUE(SameState(rig.controller.state, before));
    // The rig traces reads, drawing and sends, so an empty trace shows that the click caused none
    // of them.
    EXPECT_TRUE(rig.trace.empty()) << ::testing::PrintToString(rig.trace);
    EXPECT_EQ(rig.panel.statusText, "ERROR");
}

// Each control is clicked with the power on and off. The test bar has a third row in which it was
// switched on before the loss, because that click would turn it off.
INSTANTIATE_TEST_SUITE_P(
    Controls, RefusedDuringError,
    ::testing::Values(RefusedCase{"PowerOnAir", {"power"}, "power"}, RefusedCase{"PowerOff", {}, "power"},
                      RefusedCase{"UpOnAir", {"power"}, "up"}, RefusedCase{"UpOff", {}, "up"},
                      RefusedCase{"DownOnAir", {"power"}, "down"}, RefusedCase{"DownOff", {}, "down"},
                      RefusedCase{"TestBarOnAir", {"power"}, "testbar"}, RefusedCase{"TestBarOff", {}, "testbar"},
                      RefusedCase{"TestBarMarkedOnAir", {"power", "testbar"}, "testbar"},
                      RefusedCase{"TuningOnAir", {"power"}, "tune 6"}, RefusedCase{"TuningOff", {}, "tune 6"}),
    [](const auto& info) { return info.param.name; });

struct OffStepCase {
    std::string name;
    std::uint8_t from;
    bool up;
    std::uint8_t to;
};

std::ostream& operator<<(std::ostream& out, const OffStepCase& c) { return out << c.name; }

class StepWhileOff : public ::testing::TestWithParam<OffStepCase> {};

// The power is never switched on here, so a step may change the number and its text but must not
// send or draw.
TEST_P(StepWhileOff, MovesChannelAndTextOnlyAndHoldsAtTheByteEnds) {
    const OffStepCase& c = GetParam();
    ControllerRig rig('4', '5');
    // Set directly and without the text, so a matching text afterwards has to come from the step.
    rig.controller.state.channel = c.from;
    c.up ? rig.controller.StepChannelUp() : rig.controller.StepChannelDown();
    EXPECT_EQ(rig.controller.state.channel, c.to);
    EXPECT_EQ(rig.controller.state.channelText, std::to_string(c.to));
    EXPECT_TRUE(rig.trace.empty());
}

// Steps are not held to the 21 to 69 a record loads within: 21 goes down to 20 and 69 up to 70.
// They stop only at the ends of the byte, where plain arithmetic would wrap 0 - 1 to 255 and 255 +
// 1 to 0.
INSTANTIATE_TEST_SUITE_P(
    Ends, StepWhileOff,
    ::testing::Values(OffStepCase{"DownFrom21", 21, false, 20}, OffStepCase{"UpFrom69", 69, true, 70},
                      OffStepCase{"DownFromZeroHolds", 0, false, 0}, OffStepCase{"UpFrom255Holds", 255, true, 255},
                      OffStepCase{"UpFromZero", 0, true, 1}, OffStepCase{"DownFrom255", 255, false, 254}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrane::testing
