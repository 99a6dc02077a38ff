// Scripts of window events through the real controller: the entries the
// recorder makes of them, each with its key details and its bytes exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "station_log/record/entry.h"
#include "tests/station_log/recorder/recorder_rig.h"

namespace kestrane::station_log::recorder::testing {
namespace {

using namespace std::string_literals;

// Runs each script's named steps through a RecorderRig that starts from a two-character EEPROM
// record, and compares what lands in the rig's sink with the entries written in the table. Steps
// and entries that recur are built first as constants, and the table extends copies of them, so a
// script mostly spells out what differs. Two parameterised tests share the table: one checks entry
// by entry (event, texts that must and must not occur, exact bytes), the other joins the bytes of
// all entries and compares them with the sends in the rig's trace. A new script therefore gets
// both checks.
struct Expected {
    std::string_view event;
    std::vector<std::string> fragments;  // each found in the details
    // Compared whole. An empty list states that the entry carries no bytes; it does not mean "any
    // bytes".
    std::vector<std::uint8_t> bytes;
    // The default lets a row end after its bytes. A row fills it where a wrong entry could still
    // contain the right fragments, such as a switch-off that names a channel although none has
    // been read.
    std::vector<std::string> absent = {};  // each found nowhere in the details
};

struct Script {
    // Also the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    std::string name;
    // Taken by index as two bytes, so it needs two characters: "45" gives '4' and '5', "\xff\xff"
    // gives 255 and 255.
    std::string record;  // the channel record in the module's EEPROM
    std::vector<std::string> steps;
    std::vector<Expected> entries;
};

// GoogleTest finds this by argument-dependent lookup and prints the script's name where it would
// otherwise dump the raw bytes of the struct. It has to stay in the namespace of Script for that.
std::ostream& operator<<(std::ostream& out, const Script& script) { return out << script.name; }

using record::kEventChannelChanged;
using record::kEventChannelUnread;
using record::kEventClickRefused;
using record::kEventFineTuningSet;
using record::kEventLinkBack;
using record::kEventLinkLost;
using record::kEventOffAir;
using record::kEventOnAir;
using record::kEventTestBarOff;
using record::kEventTestBarOn;

// Channel 45 (byte 82) stored; the control byte 131 (fine tuning 3), its
// off byte 171 and its on byte 147.
const std::vector<std::string> kStarted = {"load", "tick"};
// kStarted plus one click on POWER. The tick has to come before the click: it is the step that
// brings the start-up switch-off, the second entry of these scripts.
const std::vector<std::string> kOnAir = {"load", "tick", "power"};
// A channel's byte is the channel plus 37: 45 gives 82, and the ends of the range, 21 and 69, give
// 58 and 106.
const Expected kLoadAt45{kEventChannelChanged, {"from none to 45", "stored in the module's EEPROM"}, {82}};
// The off byte is the control byte plus 40, so it follows the fine tuning: 131 gives 171 here, and
// after "slider 5" 133 gives 173. The channel's byte goes out after it.
const Expected kStartUpOff{kEventOffAir, {"start-up switched the transmitter off", "channel 45"}, {171, 82}};
// Switching on sends 147, then 131, then the channel. Switching the test bar on while on air also
// sends 147, so the byte alone does not tell the two apart; the entry's event does.
const Expected kOnAirAt45{kEventOnAir, {"channel 45", "test bar off", "fine tuning 3"}, {147, 131, 82}};
// These fragments fit a loss whether or not it names bytes possibly not taken. Scripts that are
// about those names write their own fragments instead.
const Expected kLinkLost{kEventLinkLost, {"\"ERROR\" shown; the module does not answer"}, {}};
// The shared texts are string views, and a std::string is made from a view only explicitly, hence
// the std::string(...) around them in the table.
constexpr std::string_view kNotSent = "not sent: the transmitter is off";
constexpr std::string_view kUnread = "the stored channel could not be read from the module's EEPROM";
// Begins with the colon because the scripts put the channel in front, as in "channel 51" + this
// text.
constexpr std::string_view kReadAtLast = ": the channel stored in the module's EEPROM, read at last and applied";

// The text of `at` is the moment the read failed, such as "at window load" or "at POWER". It is a
// fragment of its own, so the wording between the two parts is left open. No bytes are expected,
// since nothing is sent for a channel that was not read.
Expected Unread(std::string_view at) { return {kEventChannelUnread, {std::string(kUnread), std::string(at)}, {}}; }

// `control` is the control's name as the entry writes it, including the quotes of "+" and "-". A
// refused click sends nothing, so the bytes are empty.
Expected Refused(std::string_view control) {
    return {kEventClickRefused, {std::string(control) + " while the module does not answer", "nothing sent"}, {}};
}
// Looked for in the start-up switch-off without the module: its byte 171 is still expected in the
// entry, because it was handed over even though it was not taken.
constexpr std::string_view kNotTaken = "not taken by the module (result 1)";

// `first` is taken by value, so the shared constant passed in stays as it is and the copy is what
// grows.
std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// The first argument picks the overload. The second is often a bare braced list, which has no type
// of its own to choose by.
std::vector<Expected> Then(std::vector<Expected> first, const std::vector<Expected>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// What kStarted yields at channel 45: the load makes the channel entry and the first tick the
// switch-off. Objects of one source file are initialised from top to bottom, so these lists have
// to stay below the entries they copy and above the table.
const std::vector<Expected> kStartUpPair = {kLoadAt45, kStartUpOff};
// What kOnAir yields at channel 45, one entry for each of its three steps.
const std::vector<Expected> kStartedOnAir = {kLoadAt45, kStartUpOff, kOnAirAt45};

// The order of the entries is part of each expectation. In LossNamesAtMostEightEntries eleven
// entries sent bytes since the module last answered: off air, on air and nine channel changes, 83
// to 91. Eight are named, the last of them 88, so 89, 90 and 91 become "and 3 more" and "(89)"
// must not appear. The load's 82 is not among them, as the loss after a single step up also shows.
// Steps such as "unplug" or "mendreads" change the conditions and make no entry themselves; the
// next event does.
const Script kScripts[] = {
    {"StartUpPair", "45", kStarted, kStartUpPair},
    {"OnAndOff", "45", Then(kOnAir, {"power"}),
     Then(kStartedOnAir, {{kEventOffAir, {"switched off at POWER", "channel 45"}, {171, 82}}})},
    {"ChannelStepsStoreTheChannel", "45", Then(kOnAir, {"up", "up", "down"}),
     Then(kStartedOnAir, {{kEventChannelChanged, {"from 45 to 46", "stored \"46\" in the module's EEPROM"}, {83}},
                          {kEventChannelChanged, {"from 46 to 47", "stored \"47\""}, {84}},
                          {kEventChannelChanged, {"from 47 to 46", "stored \"46\""}, {83}}})},
    {"TopOfTheRangeSendsTheChannelAgain",
     "69",
     Then(kOnAir, {"up", "down"}),
     {{kEventChannelChanged, {"from none to 69"}, {106}},
      {kEventOffAir, {"start-up", "channel 69"}, {171, 106}},
      {kEventOnAir, {"channel 69"}, {147, 131, 106}},
      {kEventChannelChanged, {"channel 69 sent again, at the top of the range", "stored \"70\""}, {106}},
      {kEventChannelChanged, {"from 69 to 68", "stored \"68\""}, {105}}}},
    {"BottomOfTheRangeSendsTheChannelAgain",
     "21",
     Then(kOnAir, {"down"}),
     {{kEventChannelChanged, {"from none to 21"}, {58}},
      {kEventOffAir, {"start-up", "channel 21"}, {171, 58}},
      {kEventOnAir, {"channel 21"}, {147, 131, 58}},
      {kEventChannelChanged, {"channel 21 sent again, at the bottom of the range", "stored \"20\""}, {58}}}},
    {"StepsWhileOffMakeNoEntry", "45", Then(kStarted, {"up", "up", "down", "power"}), kStartedOnAir},
    {"TestBarOnAir", "45", Then(kOnAir, {"testbar", "testbar"}),
     Then(kStartedOnAir,
          {{kEventTestBarOn, {"on air, channel 45"}, {147}}, {kEventTestBarOff, {"on air, channel 45"}, {131}}})},
    {"TestBarWhileOffIsNotSent", "45", Then(kStarted, {"testbar", "testbar"}),
     Then(kStartUpPair,
          {{kEventTestBarOn, {std::string(kNotSent)}, {}}, {kEventTestBarOff, {std::string(kNotSent)}, {}}})},
    // The mark was switched while off; the switch-on's control byte does not
    // carry the test bar, and the entry says so.
    {"TestBarSwitchedWhileOffIsNotToldAtPowerOn", "45", Then(kStarted, {"testbar", "power"}),
     Then(kStartUpPair, {{kEventTestBarOn, {std::string(kNotSent)}, {}},
                         {kEventOnAir,
                          {"test bar off (TEST BAR is marked: switched while off, it was not sent)", "fine tuning 3"},
                          {147, 131, 82}}})},
    {"SliderOnAir", "45", Then(kOnAir, {"slider 5", "power"}),
     Then(kStartedOnAir,
          {{kEventFineTuningSet, {"position 5"}, {133}}, {kEventOffAir, {"switched off at POWER"}, {173, 82}}})},
    {"SliderWhileOffIsNotSent", "45", Then(kStarted, {"slider 6", "power"}),
     Then(kStartUpPair, {{kEventFineTuningSet, {"position 6", std::string(kNotSent)}, {}}, kOnAirAt45})},
    // What left after the module last answered may have been dropped by the
    // library's queue when it fell silent: the loss names it.
    {"LossNamesWhatWasSentSinceTheModuleLastAnswered", "45", Then(kOnAir, {"up", "unplug", "tick"}),
     Then(kStartedOnAir,
          {{kEventChannelChanged, {"from 45 to 46"}, {83}},
           {kEventLinkLost, {"possibly not taken: off air (171 82), on air (147 131 82), channel changed (83)"}, {}}})},
    {"LossAfterAnAnsweredPollNamesNothing", "45", Then(kOnAir, {"tick", "unplug", "tick"}),
     Then(kStartedOnAir, {{kEventLinkLost, {"nothing was sent since the module last answered"}, {}, {"possibly"}}})},
    {"LossNamesAtMostEightEntries", "45",
     Then(kOnAir, {"up", "up", "up", "up", "up", "up", "up", "up", "up", "unplug", "tick"}),
     Then(kStartedOnAir, {{kEventChannelChanged, {"from 45 to 46"}, {83}},
                          {kEventChannelChanged, {"from 46 to 47"}, {84}},
                          {kEventChannelChanged, {"from 47 to 48"}, {85}},
                          {kEventChannelChanged, {"from 48 to 49"}, {86}},
                          {kEventChannelChanged, {"from 49 to 50"}, {87}},
                          {kEventChannelChanged, {"from 50 to 51"}, {88}},
                          {kEventChannelChanged, {"from 51 to 52"}, {89}},
                          {kEventChannelChanged, {"from 52 to 53"}, {90}},
                          {kEventChannelChanged, {"from 53 to 54"}, {91}},
                          {kEventLinkLost, {"channel changed (88) and 3 more"}, {}, {"(89)"}}})},
    {"LinkLostOnceOverFailedTicks", "45", Then(kStarted, {"unplug", "tick", "tick", "tick"}),
     Then(kStartUpPair, {kLinkLost})},
    {"LinkBackSwitchesOffAndAppliesTheStoredChannel", "45",
     Then(kOnAir, {"unplug", "tick", "tick", "plug", "tick", "tick"}),
     Then(kStartedOnAir,
          {kLinkLost, {kEventLinkBack, {"answers again", "switched off", "stored channel 45"}, {171, 82}}})},
    {"LinkLostAgainAfterItCameBack", "45", Then(kStarted, {"unplug", "tick", "plug", "tick", "unplug", "tick"}),
     Then(kStartUpPair, {kLinkLost, {kEventLinkBack, {"stored channel 45"}, {171, 82}}, kLinkLost})},
    // Without the module the record cannot be read: no channel is sent for
    // it, and that is told once.
    {"StartUpWithoutTheModule",
     "45",
     {"unplug", "load", "tick", "tick"},
     {Unread("at window load"), {kEventOffAir, {"start-up", std::string(kNotTaken)}, {171}, {"channel"}}, kLinkLost}},
    {"PowerWhileTheLinkIsLost", "45", Then(kStarted, {"unplug", "tick", "power"}),
     Then(kStartUpPair, {kLinkLost, Refused("POWER")})},
    // A read that fails is told once, never as a stored channel applied; the
    // read that later succeeds is applied and told.
    {"ReadFailingAtLoadIsToldOnceThenApplied",
     "51",
     {"failread 0", "load", "tick", "tick", "mendreads", "tick"},
     {Unread("at window load"),
      {kEventOffAir, {"start-up switched the transmitter off"}, {171}, {"channel"}},
      {kEventChannelChanged, {"channel 51" + std::string(kReadAtLast) + " at timer tick"}, {88}}}},
    {"ReadFailingAtRecoveryClaimsNoStoredChannel", "45",
     Then(kOnAir, {"unplug", "tick", "failread 0", "plug", "tick", "tick", "mendreads", "tick"}),
     Then(kStartedOnAir, {kLinkLost,
                          {kEventLinkBack, {"answers again", "switched off"}, {171}, {"stored channel", "applied"}},
                          Unread("at timer tick"),
                          {kEventChannelChanged, {"channel 45" + std::string(kReadAtLast)}, {82}}})},
    {"ReadFailingAtPowerIsToldOnceOverFailedRetries", "45", Then(kStarted, {"failread 1", "power", "tick", "tick"}),
     Then(kStartUpPair, {{kEventOnAir, {"switched on at POWER; test bar off, fine tuning 3"}, {147, 131}, {"channel"}},
                         Unread("at POWER")})},
    {"ReadFailingAgainAfterASuccessIsToldAgain", "45",
     Then(kStarted, {"failread 0", "power", "mendreads", "tick", "failread 0", "power"}),
     Then(kStartUpPair, {{kEventOnAir, {"switched on at POWER"}, {147, 131}},
                         Unread("at POWER"),
                         {kEventChannelChanged, {"channel 45" + std::string(kReadAtLast)}, {82}},
                         {kEventOffAir, {"switched off at POWER"}, {171}, {"channel"}},
                         Unread("at POWER")})},
    // While "ERROR" is shown each control's refused click is told once per
    // loss, and again in the next loss.
    {"RefusedClicksOncePerControlPerLoss", "45",
     Then(kOnAir, {"unplug", "tick", "power", "power", "up", "up", "down", "testbar", "testbar", "slider 6", "slider 7",
                   "tick", "plug", "tick", "unplug", "tick", "power", "up"}),
     Then(kStartedOnAir, {kLinkLost,
                          Refused("POWER"),
                          Refused("\"+\""),
                          Refused("\"-\""),
                          Refused("TEST BAR"),
                          Refused("fine-tuning slider"),
                          {kEventLinkBack, {"stored channel 45"}, {171, 82}},
                          kLinkLost,
                          Refused("POWER"),
                          Refused("\"+\"")})},
    {"RefusedWhileOffIsNotTakenForAClickWhileOff", "45", Then(kStarted, {"unplug", "tick", "testbar", "slider 6"}),
     Then(kStartUpPair, {kLinkLost, Refused("TEST BAR"), Refused("fine-tuning slider")})},
    // A record that is not a channel from 21 to 69 is applied as the
    // controller reads it, and the entry says what the EEPROM held.
    {"ErasedEepromAppliesTheLowestChannel",
     "\xff\xff",
     kStarted,
     {{kEventChannelChanged,
       {"from none to 21: the module's EEPROM held no channel (bytes 255 255); channel 21 applied at window load"},
       {58},
       {"the channel stored"}},
      {kEventOffAir, {"start-up", "channel 21"}, {171, 58}}}},
    {"RecordAboveTheRangeIsHeldToTheTop",
     "99",
     kStarted,
     {{kEventChannelChanged,
       {"from none to 69: the module's EEPROM held \"99\", not a channel from 21 to 69; channel 69 applied"},
       {106},
       {"the channel stored"}},
      {kEventOffAir, {"start-up", "channel 69"}, {171, 106}}}},
    {"RecordBelowTheRangeIsHeldToTheBottom",
     "05",
     kStarted,
     {{kEventChannelChanged, {"from none to 21: the module's EEPROM held \"05\", not a channel"}, {58}},
      {kEventOffAir, {"start-up", "channel 21"}, {171, 58}}}},
    {"ErasedEepromReadAtLastSaysItHeldNoChannel",
     "\xff\xff",
     {"failread 0", "load", "tick", "tick", "mendreads", "tick"},
     {Unread("at window load"),
      {kEventOffAir, {"start-up switched the transmitter off"}, {171}, {"channel"}},
      {kEventChannelChanged,
       {"channel 21: read at last, the module's EEPROM held no channel (bytes 255 255); channel 21 applied at timer "
        "tick"},
       {58},
       {"the channel stored"}}}},
    {"LinkBackOnAnErasedEepromSaysItHeldNoChannel",
     "\xff\xff",
     Then(kStarted, {"unplug", "tick", "plug", "tick"}),
     {{kEventChannelChanged, {"from none to 21"}, {58}},
      {kEventOffAir, {"start-up", "channel 21"}, {171, 58}},
      kLinkLost,
      {kEventLinkBack,
       {"switched off", "and channel 21 applied (the module's EEPROM held no channel (bytes 255 255))"},
       {171, 58},
       {"stored channel"}}}},
    {"OperationNoRuleForeseesKeepsItsBytes", "45", Then(kStarted, {"other"}),
     Then(kStartUpPair, {{kEventOffAir,
                          {"another operation: 1 byte sent that the log has no rule for", "shown channel \"45\""},
                          {82}}})},
};

// Empty because the rig depends on the script's record and so is built in each test body.
class StationRecorderScriptTest : public ::testing::TestWithParam<Script> {};

TEST_P(StationRecorderScriptTest, MakesTheEntries) {
    const Script& script = GetParam();
    // The casts turn a '\xff' into 255 whether or not plain char is signed on the platform.
    RecorderRig rig(static_cast<std::uint8_t>(script.record[0]), static_cast<std::uint8_t>(script.record[1]));
    rig.Run(script.steps);

    const std::vector<SunkEntry>& entries = rig.sink.entries;
    // An assertion rather than an expectation: the loop indexes script.entries by the position in
    // the sink's list, which is in range only when both have the same length. On a mismatch the
    // whole list is printed.
    ASSERT_EQ(entries.size(), script.entries.size()) << ::testing::PrintToString(entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Expected& expected = script.entries[i];
        // Adds the entry's position and content to each failure reported in this round of the
        // loop.
        SCOPED_TRACE("entry " + std::to_string(i) + ": " + ::testing::PrintToString(entries[i]));
        EXPECT_EQ(entries[i].event, expected.event);
        // Substring search, so a row fixes the details that matter to it and leaves the rest of
        // the sentence free.
        for (const std::string& fragment : expected.fragments) {
            EXPECT_NE(entries[i].details.find(fragment), std::string::npos) << "missing: " << fragment;
        }
        for (const std::string& fragment : expected.absent) {
            EXPECT_EQ(entries[i].details.find(fragment), std::string::npos) << "found: " << fragment;
        }
        EXPECT_EQ(entries[i].bytes, expected.bytes);
    }
    // Lost links and failed reads have to show up as entries; a script that leaves something in
    // the rig's failures does not pass, even when its entries match.
    EXPECT_TRUE(rig.failures.empty());
}

// Every byte the module was handed is in exactly one entry, in order.
TEST_P(StationRecorderScriptTest, EveryByteSentIsLoggedOnce) {
    const Script& script = GetParam();
    RecorderRig rig(static_cast<std::uint8_t>(script.record[0]), static_cast<std::uint8_t>(script.record[1]));
    rig.Run(script.steps);
    // Joined in the order of the entries. StartUpPair gives 82 from the first and 171 82 from the
    // second, so 82 171 82 must have been handed over.
    std::vector<std::uint8_t> logged;
    for (const SunkEntry& entry : rig.sink.entries) logged.insert(logged.end(), entry.bytes.begin(), entry.bytes.end());
    std::vector<std::uint8_t> handed;
    // The trace also holds calls other than sends; those are passed over.
    for (const std::string& call : rig.trace) {
        // rfind with position 0 tests for a prefix without searching further. The prefix is five
        // characters long, so substr(5) starts at the number: "send 171" gives 171.
        if (call.rfind("send ", 0) == 0) handed.push_back(static_cast<std::uint8_t>(std::stoi(call.substr(5))));
    }
    // Comparing the sequences catches a byte that is missing, logged twice or out of order, even
    // if each entry looks right by itself.
    EXPECT_EQ(logged, handed);
}

// The generated names let one script be run by filter, for example
// Scripts/StationRecorderScriptTest.MakesTheEntries/StartUpPair.
INSTANTIATE_TEST_SUITE_P(Scripts, StationRecorderScriptTest, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<Script>& info) { return info.param.name; });

}  // namespace
}  // namespace kestrane::station_log::recorder::testing
