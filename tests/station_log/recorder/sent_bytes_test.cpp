// The recorder told, through the controller's watch, byte sequences the
// controller does not send today: its entries follow what was sent, each
// with the bytes that carry it, and what the transmitter was last told
// follows them too.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "station_log/record/entry.h"
#include "tests/station_log/recorder/recorder_rig.h"

namespace kestrane::station_log::recorder::testing {
namespace {

// One expected entry, compared field by field; the bytes must match in order as well as in value.
struct ExactEntry {
    std::string_view event;
    std::string details;
    std::vector<std::uint8_t> bytes;
};

// A made-up event: the states the recorder is given at its start and end, the bytes between them,
// and what must come out. The last four fields are what the transmitter was told, with nullopt
// where no byte of the event told it.
struct Sequence {
    std::string name;
    WindowEvent event;
    ControllerState before;
    // Only what the controller claims at the end; the bytes may say otherwise, and then the
    // entries and the told state go by the bytes.
    ControllerState after;
    std::vector<std::uint8_t> sent;
    std::string stored;  // the record an event's EEPROM writes store; empty: none
    std::vector<ExactEntry> entries;
    std::optional<bool> onAir;
    std::optional<int> channel;
    std::optional<bool> testBar;
    std::optional<int> fineTuning;
};

std::ostream& operator<<(std::ostream& out, const Sequence& sequence) { return out << sequence.name; }

// On air at channel 45 with the control byte 131 (fine tuning 3).
ControllerState OnAirAt45() {
    ControllerState state;
    state.ctrlByte = 131;
    state.powerOn = 1;
    state.channel = 45;
    state.channelText = "45";
    return state;
}

// Works on its own copy, so one state can be derived from another without altering it. The plain
// function pointer accepts only lambdas that capture nothing.
ControllerState Changed(ControllerState state, void (*change)(ControllerState&)) {
    change(state);
    return state;
}

// Each state is derived from an earlier one, and kSequences copies them as the program starts, so
// this order has to be kept. kStarting and kLinkLost come from kOff, so both have the power off.
const ControllerState kOnAir = OnAirAt45();
const ControllerState kOff = Changed(kOnAir, [](ControllerState& s) { s.powerOn = 0; });
const ControllerState kOnAirMarked = Changed(kOnAir, [](ControllerState& s) { s.testBar = 1; });
const ControllerState kStarting = Changed(kOff, [](ControllerState& s) { s.startPending = 1; });
const ControllerState kLinkLost = Changed(kOff, [](ControllerState& s) { s.linkError = 1; });

// Bytes that make up one known action share an entry, and those left over get their own. In
// OnAtPowerWithAnExtraControlByte, 147, 131 and 82 form the switch-on with fine tuning 3; the 133
// after them becomes a separate entry for fine tuning 5, and 5 is what the transmitter was told
// last. In LinkBackSwitchingOffTwice, 171 and 82 belong to the link's return, while 174 is a
// second switch-off that moves the fine tuning from 3 to 6.
const Sequence kSequences[] = {
    {"OffAtPowerWithTheChannelFirst",
     WindowEvent::kPower,
     kOnAir,
     kOff,
     {82, 171},
     "",
     {{record::kEventChannelChanged, "channel 45 sent at POWER", {82}},
      {record::kEventOffAir, "switched off at POWER", {171}}},
     false,
     45,
     std::nullopt,
     3},
    {"OnAtPowerWithAnExtraControlByte",
     WindowEvent::kPower,
     kOff,
     kOnAir,
     {147, 131, 82, 133},
     "",
     {{record::kEventOnAir, "switched on at POWER; channel 45, test bar off, fine tuning 3", {147, 131, 82}},
      {record::kEventFineTuningSet, "fine tuning 5 sent at POWER", {133}}},
     true,
     45,
     false,
     5},
    {"TestBarClickSentAsASwitchOn",
     WindowEvent::kTestBar,
     kOnAir,
     kOnAirMarked,
     {163, 147},
     "",
     {{record::kEventOnAir, "switched on at TEST BAR; test bar on, fine tuning 3", {163, 147}}},
     true,
     std::nullopt,
     true,
     3},
    {"StartUpWithTheChannelBeforeTheOffByte",
     WindowEvent::kTick,
     kStarting,
     kOff,
     {82, 171},
     "",
     {{record::kEventChannelChanged, "channel 45 sent at timer tick", {82}},
      {record::kEventOffAir, "start-up switched the transmitter off (\"OFF\" shown)", {171}}},
     false,
     45,
     std::nullopt,
     3},
    {"LinkBackSwitchingOffTwice",
     WindowEvent::kTick,
     kLinkLost,
     kOff,
     {171, 82, 174},
     "",
     {{record::kEventLinkBack,
       "the module answers again: the transmitter was switched off (\"OFF\" shown) and the stored channel 45 applied",
       {171, 82}},
      {record::kEventOffAir, "switched off at timer tick", {174}}},
     false,
     45,
     std::nullopt,
     6},
    {"ChannelStepSendingTwoChannels",
     WindowEvent::kChannelUp,
     kOnAir,
     Changed(kOnAir, [](ControllerState& s) { s.channel = 46; }),
     {83, 84},
     "46",
     {{record::kEventChannelChanged, "from 45 to 46; stored \"46\" in the module's EEPROM", {83}},
      {record::kEventChannelChanged, "from 45 to 47", {84}}},
     std::nullopt,
     47,
     std::nullopt,
     std::nullopt},
    // A byte whose terms are no known combination still gets its entry.
    {"UnknownControlByteAtAStep",
     WindowEvent::kChannelUp,
     kOnAir,
     kOnAir,
     {163},
     "",
     {{record::kEventChannelChanged, "\"+\": 1 byte sent that the log has no rule for", {163}}},
     std::nullopt,
     std::nullopt,
     std::nullopt,
     3},
};

class SentBytesTest : public ::testing::TestWithParam<Sequence> {};

// Plays the controller's part by hand: the event begins, the EEPROM writes and bytes follow, and
// the event ends. The entries and the told state are read only after EventEnds.
TEST_P(SentBytesTest, EntriesFollowTheBytesSent) {
    const Sequence& sequence = GetParam();
    RecordingSink sink;
    StationRecorder recorder(sink);
    StationState told;  // what the recorder says the transmitter was last told, at the event's end
    // The callback copies the state out, since the recorder hands it over only during the call.
    recorder.OnEvent([&told](const StationState& state, const std::string&) { told = state; });
    ControllerWatch& watch = recorder;
    watch.EventBegins(sequence.event, sequence.before, nullptr);
    // Character i of the record goes to address i, as in the rig's module: "46" writes '4' at 0
    // and '6' at 1.
    for (std::size_t i = 0; i < sequence.stored.size(); ++i) {
        watch.EepromWritten(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(sequence.stored[i]), {});
    }
    // The empty reply stands for a byte the module took; AByteNotTakenTellsNothing passes a
    // failing one instead.
    for (const std::uint8_t byte : sequence.sent) watch.ByteSent(byte, {});
    watch.EventEnds(sequence.event, sequence.after);

    // Stops the test on a wrong count, because the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(sink.entries.size(), sequence.entries.size()) << ::testing::PrintToString(sink.entries);
    for (std::size_t i = 0; i < sink.entries.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(sink.entries[i].event, sequence.entries[i].event);
        EXPECT_EQ(sink.entries[i].details, sequence.entries[i].details);
        EXPECT_EQ(sink.entries[i].bytes, sequence.entries[i].bytes);
    }
    const StationState& state = told;
    // In ChannelStepSendingTwoChannels the controller ends at 46 and stores "46", yet the last
    // byte, 84, is for 47, so 47 is expected here. Its second entry still counts from 45, the
    // channel before the event, and mentions no stored record.
    EXPECT_EQ(state.onAir, sequence.onAir);
    EXPECT_EQ(state.channel, sequence.channel);
    EXPECT_EQ(state.testBar, sequence.testBar);
    EXPECT_EQ(state.fineTuning, sequence.fineTuning);
}

INSTANTIATE_TEST_SUITE_P(Sequences, SentBytesTest, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& info) { return info.param.name; });

// A byte the module did not take is in its entry, and tells the transmitter
// nothing.
TEST(SentBytesTest, AByteNotTakenTellsNothing) {
    RecordingSink sink;
    StationRecorder recorder(sink);
    StationState told;  // what the recorder says the transmitter was last told, at the event's end
    recorder.OnEvent([&told](const StationState& state, const std::string&) { told = state; });
    ControllerWatch& watch = recorder;
    // The states say the transmitter goes from on to off, so a recorder that trusted them instead
    // of the replies would report it off.
    watch.EventBegins(WindowEvent::kPower, kOnAir, nullptr);
    watch.ByteSent(82, {});
    // The switch-off byte fails with result 1, the number the entry's details must repeat.
    watch.ByteSent(171, {ModuleReply::Outcome::kNotAnswering, 1});
    watch.EventEnds(WindowEvent::kPower, kOff);

    ASSERT_EQ(sink.entries.size(), 2u) << ::testing::PrintToString(sink.entries);
    EXPECT_EQ(sink.entries[1].details, "switched off at POWER; not taken by the module (result 1)");
    // The byte 82 was taken, so the channel counts as told, although the next byte of the same
    // event failed.
    EXPECT_EQ(told.channel, 45);
    // Neither true nor false: the only byte about being on air was not taken, and the state before
    // the event does not fill the gap.
    EXPECT_EQ(told.onAir, std::nullopt);
}

}  // namespace
}  // namespace kestrane::station_log::recorder::testing
