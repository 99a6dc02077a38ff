// Remote requests through the runner and the recorder: each effect's entries
// are the click's, each ending with who asked for it; what is refused or
// already so writes nothing; the local operator's stop and resume have
// entries of their own; the sequence of an event's last entry is kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "control/remote_request.h"
#include "station_log/record/entry.h"
#include "station_log/recorder/remote_entries.h"
#include "tests/station_log/recorder/recorder_rig.h"

namespace kestrane::station_log::recorder::testing {
namespace {

// Runs the start-up to its end and leaves the transmitter off, with two entries in the sink, a
// number LastEventSequenceIsTheLastEntryOfTheLastEvent counts on. The tables below are built from
// this vector and kOnAir when the program starts, so both must stay defined above them.
const std::vector<std::string> kStarted = {"load", "tick"};
const std::vector<std::string> kOnAir = {"load", "tick", "power"};
// Must match the operator and command id that RecorderRig::RunRemote puts in its requests; a
// change there has to be made here too.
const std::string kByAlice = ", by remote operator alice, command c-17";

// Takes the steps by value, so the shared constants stay as they are and calls can be nested:
// Then(Then(kOnAir, "unplug"), "tick") gives load, tick, power, unplug, tick.
std::vector<std::string> Then(std::vector<std::string> first, const std::string& more) {
    first.push_back(more);
    return first;
}

// One remote request and the window step that must have the same effect when both start from the
// steps in before.
struct AsClick {
    std::string name;
    std::vector<std::string> before;
    std::string remote;
    std::string click;
};

// GoogleTest prints a failing parameter with this operator; without it the struct would be shown
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const AsClick& c) { return out << c.name; }

// A request names the state wanted while a click on POWER or TEST BAR toggles, so before must put
// the rig where the toggle lands on that state. TestBarOffAgain therefore clicks the test bar on
// first, and the channel rows ask for 46 and 44, one step either side of the stored 45.
const AsClick kAsClick[] = {
    {"SwitchOn", kStarted, "remote on 1", "power"},
    {"SwitchOff", kOnAir, "remote on 0", "power"},
    {"TestBarOnAir", kOnAir, "remote testbar 1", "testbar"},
    {"TestBarOffAir", kStarted, "remote testbar 1", "testbar"},
    {"TestBarOffAgain", Then(kOnAir, "testbar"), "remote testbar 0", "testbar"},
    {"ChannelUpOne", kOnAir, "remote channel 46", "up"},
    {"ChannelDownOne", kOnAir, "remote channel 44", "down"},
    {"FineTuning", kOnAir, "remote finetuning 5", "slider 5"},
};

class RemoteEntriesAsClick : public ::testing::TestWithParam<AsClick> {};

// Runs two rigs with the same EEPROM record through the same first steps, then gives one the
// request and the other the click, and compares their logs, windows and modules. The click's rig
// supplies the expected values, so the wording of the entries is not repeated here.
TEST_P(RemoteEntriesAsClick, TheClicksEntriesWithTheOrigin) {
    const AsClick& c = GetParam();
    RecorderRig remote('4', '5');
    RecorderRig clicked('4', '5');
    remote.Run(c.before);
    clicked.Run(c.before);
    // Counted before the request runs, this is also the index at which the request's own entry
    // will stand.
    const std::size_t before = remote.sink.entries.size();
    remote.Run(c.remote);
    clicked.Run(c.click);

    ASSERT_EQ(remote.answers.size(), 1u);
    EXPECT_EQ(remote.answers[0].result, RemoteResult::kDone);
    // The request is on record before its first byte, then the click's entries follow.
    ASSERT_EQ(remote.sink.entries.size(), clicked.sink.entries.size() + 1);
    // Asks for at least one entry after the request's own; without it a request and a click that
    // both recorded nothing would pass.
    ASSERT_GT(remote.sink.entries.size(), before + 1);
    const SunkEntry& taken = remote.sink.entries[before];
    EXPECT_EQ(taken.event, record::kEventRemoteCommandTaken);
    EXPECT_TRUE(taken.bytes.empty());
    // Here the origin opens the details instead of ending them, so substr(2) drops the leading
    // comma and space.
    EXPECT_TRUE(taken.details.starts_with(kByAlice.substr(2) + ": ")) << taken.details;
    EXPECT_TRUE(taken.details.ends_with(" asked; what it sends follows")) << taken.details;
    for (std::size_t i = 0; i < clicked.sink.entries.size(); ++i) {
        // Steps over the request's own entry, which the click's log lacks. With two entries from
        // the start-up, clicked entries 0 and 1 meet remote entries 0 and 1, and clicked entry 2
        // meets remote entry 3.
        const SunkEntry& made = remote.sink.entries[i < before ? i : i + 1];
        const SunkEntry& click = clicked.sink.entries[i];
        SCOPED_TRACE("entry " + std::to_string(i) + ": " + ::testing::PrintToString(made));
        EXPECT_EQ(made.event, click.event);
        EXPECT_EQ(made.bytes, click.bytes);
        // Entries made before the request came from window events and must not name the remote
        // operator.
        EXPECT_EQ(made.details, i < before ? click.details : click.details + kByAlice);
    }
    // Beyond the log, the request must leave the window as the click does, slider included, and
    // the same record in the EEPROM.
    EXPECT_EQ(remote.window.statusText, clicked.window.statusText);
    EXPECT_EQ(remote.window.shownChannel, clicked.window.shownChannel);
    EXPECT_EQ(remote.window.tunerPosition, clicked.window.tunerPosition);
    EXPECT_EQ(remote.module.eeprom, clicked.module.eeprom);
}

INSTANTIATE_TEST_SUITE_P(Requests, RemoteEntriesAsClick, ::testing::ValuesIn(kAsClick),
                         [](const auto& info) { return info.param.name; });

// The last entry runs straight from 45 to 52 and carries the single byte 89, so no channel in
// between was sent as part of it.
TEST(RemoteEntries, AChannelFarAwayIsOneStepFromTheOldOne) {
    RecorderRig rig('4', '5');
    rig.Run(Then(kOnAir, "remote channel 52"));
    const SunkEntry& entry = rig.sink.entries.back();
    EXPECT_EQ(entry.event, record::kEventChannelChanged);
    EXPECT_EQ(entry.details, "from 45 to 52; stored \"52\" in the module's EEPROM" + kByAlice);
    EXPECT_EQ(entry.bytes, (std::vector<std::uint8_t>{89}));
}

// The click on "+" follows a remote request in the same rig; its details must end without the
// operator and command of the event before.
TEST(RemoteEntries, TheOriginIsNotCarriedToTheNextEvent) {
    RecorderRig rig('4', '5');
    rig.Run(Then(Then(kOnAir, "remote channel 46"), "up"));
    EXPECT_EQ(rig.sink.entries.back().details, "from 46 to 47; stored \"47\" in the module's EEPROM");
}

struct Unmade {
    std::string name;
    std::vector<std::string> before;
    std::string remote;
    RemoteResult result;
    std::string_view reason;
};

std::ostream& operator<<(std::ostream& out, const Unmade& c) { return out << c.name; }

// Each row asks for what is already so or for what cannot be done in that state. Unplugging only
// changes the module and runs no event, so WhileLost adds a tick, the first event to meet a module
// that no longer answers.
const Unmade kUnmade[] = {
    {"OnWhileOn", kOnAir, "remote on 1", RemoteResult::kAlready, ""},
    {"SameChannel", kOnAir, "remote channel 45", RemoteResult::kAlready, ""},
    {"SameFineTuning", kOnAir, "remote finetuning 3", RemoteResult::kAlready, ""},
    {"ChannelWhileOff", kStarted, "remote channel 46", RemoteResult::kRefused, kChannelWhileOffAir},
    {"FineTuningWhileOff", kStarted, "remote finetuning 5", RemoteResult::kRefused, kFineTuningWhileOffAir},
    {"WhileLost", Then(Then(kOnAir, "unplug"), "tick"), "remote on 0", RemoteResult::kRefused, kModuleNotAnswering},
    {"ChannelOutOfRange", kOnAir, "remote channel 70", RemoteResult::kRefused, kValueOutOfRange},
};

class RemoteEntriesUnmade : public ::testing::TestWithParam<Unmade> {};

// Measures the log and the call trace after the first steps, so that only what the request itself
// adds is judged.
TEST_P(RemoteEntriesUnmade, NothingSentNothingWritten) {
    const Unmade& c = GetParam();
    RecorderRig rig('4', '5');
    rig.Run(c.before);
    const std::size_t entries = rig.sink.entries.size();
    // The trace is shared by the module and the window, so the slice taken from this index shows
    // calls to either of them.
    const std::size_t calls = rig.trace.size();
    rig.Run(c.remote);
    ASSERT_EQ(rig.answers.size(), 1u);
    EXPECT_EQ(rig.answers[0].result, c.result);
    EXPECT_EQ(rig.answers[0].reason, std::string(c.reason));
    EXPECT_EQ(rig.sink.entries.size(), entries);
    // Planning reads the slider; nothing else crosses the ports.
    EXPECT_EQ(std::vector<std::string>(rig.trace.begin() + static_cast<std::ptrdiff_t>(calls), rig.trace.end()),
              std::vector<std::string>{"tuner?"});
}

INSTANTIATE_TEST_SUITE_P(Requests, RemoteEntriesUnmade, ::testing::ValuesIn(kUnmade),
                         [](const auto& info) { return info.param.name; });

// Calls the recorder directly, with no window event run first, so the log holds these two entries
// and nothing from a start-up.
TEST(RemoteEntries, StopAndResumeAtTheWindow) {
    RecorderRig rig('4', '5');
    rig.recorder.RemoteCommandsStopped();
    rig.recorder.RemoteCommandsResumed();
    ASSERT_EQ(rig.sink.entries.size(), 2u);
    EXPECT_EQ(rig.sink.entries[0].event, record::kEventRemoteCommandsStopped);
    EXPECT_EQ(rig.sink.entries[0].details, kRemoteStoppedDetails);
    EXPECT_EQ(rig.sink.entries[1].event, record::kEventRemoteCommandsResumed);
    EXPECT_EQ(rig.sink.entries[1].details, kRemoteResumedDetails);
    EXPECT_TRUE(rig.sink.entries[0].bytes.empty());
}

// Follows the number through an event with entries, one without, and an entry made outside events.
// The sink numbers entries from 1, so an entry that has just been added has the sink's size as its
// sequence.
TEST(RemoteEntries, LastEventSequenceIsTheLastEntryOfTheLastEvent) {
    RecorderRig rig('4', '5');
    rig.Run(kStarted);
    EXPECT_EQ(rig.recorder.LastEventSequence(), 2u);  // the start-up's switch-off
    rig.Run("remote on 1");
    // The request adds two entries, the command taken and the switch-on, and the number must be
    // that of the second.
    EXPECT_EQ(rig.recorder.LastEventSequence(), rig.sink.entries.size());
    EXPECT_EQ(rig.sink.entries.back().event, record::kEventOnAir);
    rig.Run("tick");  // a quiet tick makes no entry
    EXPECT_EQ(rig.recorder.LastEventSequence(), std::nullopt);
    // Entries of the window's stop are not an event's.
    rig.Run("remote channel 50");
    rig.recorder.RemoteCommandsStopped();
    // The stop's entry took the newest number, so the event's last entry is one below the size.
    EXPECT_EQ(rig.recorder.LastEventSequence(), rig.sink.entries.size() - 1);
}

TEST(RemoteEntries, NoSequenceWhenTheLogCouldNotWriteTheEntry) {
    RecorderRig rig('4', '5');
    rig.Run(kStarted);
    // Set after the start-up, whose entries did get numbers, so the test also shows that an older
    // number is not handed out in place of the missing one. The sink still keeps the entry, which
    // lets the next check find it.
    rig.sink.writes = false;
    rig.Run("remote on 1");
    EXPECT_EQ(rig.sink.entries.back().event, record::kEventOnAir);
    EXPECT_EQ(rig.recorder.LastEventSequence(), std::nullopt);
}

struct OriginCase {
    std::string name;
    std::string operatorName;
    std::string commandId;
    std::string origin;
};

std::ostream& operator<<(std::ostream& out, const OriginCase& c) { return out << c.name; }

class RemoteOriginWords : public ::testing::TestWithParam<OriginCase> {};

TEST_P(RemoteOriginWords, NamesOperatorAndCommand) {
    EXPECT_EQ(RemoteOrigin(GetParam().operatorName, GetParam().commandId), GetParam().origin);
}

// Control characters and bytes that are not UTF-8 come out as a backslash, an x and two hex
// digits: the line feed in the second id becomes the four characters \x0a, and the b after it is
// ordinary text. Printable characters, such as the bracket after the escape byte, stay as they
// are.
INSTANTIATE_TEST_SUITE_P(
    Names, RemoteOriginWords,
    ::testing::Values(OriginCase{"Plain", "alice", "c-17", "by remote operator alice, command c-17"},
                      OriginCase{"ControlCharacters", "ev\x1b[2Jil", "a\nb",
                                 "by remote operator ev\\x1b[2Jil, command a\\x0ab"},
                      OriginCase{"NotUtf8", "bob\xff", "x_1", "by remote operator bob\\xff, command x_1"}),
    [](const auto& info) { return info.param.name; });

// Only the command id and the count of unrecorded refusals vary; the test fixes the operator and
// the reason.
struct RefusalCase {
    std::string name;
    std::string commandId;
    std::size_t unrecorded;
    std::string details;
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) { return out << c.name; }

class RefusalWords : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalWords, SaysWhoWhatAndWhy) {
    EXPECT_EQ(RefusalDetails("mallory", GetParam().commandId, "operator not listed", GetParam().unrecorded),
              GetParam().details);
}

// A count of 0 adds nothing after "nothing sent", while 41 adds a closing clause with that number.
// A command whose id cannot be read is described in words, so the sentence still names a command.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalWords,
    ::testing::Values(
        RefusalCase{"One", "c-9", 0, "by remote operator mallory, command c-9: operator not listed; nothing sent"},
        RefusalCase{"NoReadableId", "", 0,
                    "by remote operator mallory, a command without a readable id: operator not listed; nothing sent"},
        RefusalCase{"AfterUnrecorded", "c-9", 41,
                    "by remote operator mallory, command c-9: operator not listed; nothing sent; 41 more refused "
                    "since the last such entry"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrane::station_log::recorder::testing
