// kestrane-remote's command line and its words: a table of command lines and
// what each asks for or why it is refused, a table of replies and the line
// each prints, and what a silent site is said to be.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitoring/messages.h"
#include "monitoring/remote_tool/remote_command_line.h"
#include "monitoring/remote_tool/remote_words.h"

namespace kestrane::monitoring::remote_tool {
namespace {

// One command line and what parsing it must give. A non-empty error makes the row a refusal, and
// the fields from verb to config are then not compared. The arguments are views that own no text:
// string literals suit them, while a temporary string would leave them dangling.
struct LineCase {
    std::string name;
    std::vector<std::string_view> arguments;
    Verb verb = Verb::kHelp;
    RemoteSetting setting = RemoteSetting::kOnAir;
    int value = 0;
    std::chrono::seconds wait = kDefaultWait;
    std::string config;  // the file named, or empty for the default
    std::string error;   // empty: accepted
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Builds a row with an empty error, which sends the test down its accepting path. For verbs other
// than kSet the setting and value are not compared, so a row passes them merely to reach the wait
// and config parameters behind them.
LineCase Accepts(std::string name, std::vector<std::string_view> arguments, Verb verb,
                 RemoteSetting setting = RemoteSetting::kOnAir, int value = 0, std::chrono::seconds wait = kDefaultWait,
                 std::string config = "") {
    return {std::move(name), std::move(arguments), verb, setting, value, wait, std::move(config), ""};
}

// Builds a refusal row. The verb, setting, value and wait are filled in because the aggregate
// needs them in order; the test returns before it reads them.
LineCase Refuses(std::string name, std::vector<std::string_view> arguments, std::string error) {
    return {std::move(name), std::move(arguments), Verb::kHelp, RemoteSetting::kOnAir, 0, kDefaultWait, "",
            std::move(error)};
}

class RemoteCommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(RemoteCommandLine, AsksForItsSettingOrSaysWhyNot) {
    const LineCase& c = GetParam();
    const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
    // A refused line must give no command at all as well as the exact words, so a half-parsed
    // command beside an error fails here.
    if (!c.error.empty()) {
        EXPECT_FALSE(parsed.command.has_value());
        EXPECT_EQ(parsed.error, c.error);
        return;
    }
    // This has to be an ASSERT: the next line dereferences the optional, and going on without a
    // command would be undefined behaviour.
    ASSERT_TRUE(parsed.command.has_value()) << parsed.error;
    const Command& command = *parsed.command;
    EXPECT_EQ(command.verb, c.verb);
    EXPECT_EQ(command.wait, c.wait);
    // A command that names no file is compared as an empty string, so rows without a config also
    // check that none was picked up.
    EXPECT_EQ(command.configFile.value_or("").string(), c.config);
    // Status, watch, help and version set nothing, so what their setting and value hold is left
    // open.
    if (c.verb == Verb::kSet) {
        EXPECT_EQ(command.setting, c.setting);
        EXPECT_EQ(command.value, c.value);
    }
}

using std::chrono::seconds;
constexpr auto kSet = Verb::kSet;

// Ranges are tested on both sides of their limits: channels 21 and 69 pass while 20 and 70 do not,
// fine tuning 7 passes and 8 does not, and a wait of 300 seconds passes while 0 and 301 do not.
// Options are tried before and after the command, with a space and with an equals sign. The
// refusal words are compared in full, so a change to a message in the parser needs the same change
// here.
INSTANTIATE_TEST_SUITE_P(
    Lines, RemoteCommandLine,
    ::testing::Values(
        Accepts("OnAir", {"on-air"}, kSet, RemoteSetting::kOnAir, 1),
        Accepts("OffAir", {"off-air"}, kSet, RemoteSetting::kOnAir, 0),
        Accepts("LowestChannel", {"channel", "21"}, kSet, RemoteSetting::kChannel, 21),
        Accepts("HighestChannel", {"channel", "69"}, kSet, RemoteSetting::kChannel, 69),
        Accepts("TestBarOn", {"test-bar", "on"}, kSet, RemoteSetting::kTestBar, 1),
        Accepts("TestBarOff", {"test-bar", "off"}, kSet, RemoteSetting::kTestBar, 0),
        Accepts("FineTuningLowest", {"fine-tuning", "0"}, kSet, RemoteSetting::kFineTuning, 0),
        Accepts("FineTuningHighest", {"fine-tuning", "7"}, kSet, RemoteSetting::kFineTuning, 7),
        Accepts("Status", {"status"}, Verb::kStatus), Accepts("Watch", {"watch"}, Verb::kWatch),
        Accepts("Help", {"--help"}, Verb::kHelp), Accepts("HelpWord", {"help"}, Verb::kHelp),
        Accepts("SlashHelp", {"/?"}, Verb::kHelp), Accepts("HelpAfterCommand", {"channel", "--help"}, Verb::kHelp),
        Accepts("Version", {"--version"}, Verb::kVersion),
        Accepts("ConfigAndWait", {"--config", "/etc/site/remote.conf", "--wait", "12", "on-air"}, kSet,
                RemoteSetting::kOnAir, 1, seconds(12), "/etc/site/remote.conf"),
        Accepts("OptionsWithEqualsAfterTheCommand", {"status", "--wait=300", "--config=/r.conf"}, Verb::kStatus,
                RemoteSetting::kOnAir, 0, seconds(300), "/r.conf"),
        Refuses("Nothing", {}, "no command given (see 'kestrane-remote --help')"),
        Refuses("UnknownCommand", {"reboot"}, "unknown command 'reboot' (see 'kestrane-remote --help')"),
        Refuses("OneDashOption", {"-wait", "3", "status"}, "unknown option '-wait'; options take two dashes: --wait"),
        Refuses("ChannelBelow", {"channel", "20"}, "channel takes a channel, 21 to 69, got '20'"),
        Refuses("ChannelAbove", {"channel", "70"}, "channel takes a channel, 21 to 69, got '70'"),
        Refuses("ChannelNotANumber", {"channel", "4x"}, "channel takes a channel, 21 to 69, got '4x'"),
        Refuses("ChannelMissing", {"channel"}, "channel takes a channel, 21 to 69"),
        Refuses("ChannelTwice", {"channel", "30", "31"}, "channel takes one argument, got '31'"),
        Refuses("FineTuningAbove", {"fine-tuning", "8"}, "fine-tuning takes a position, 0 to 7, got '8'"),
        Refuses("TestBarYes", {"test-bar", "yes"}, "test-bar takes on or off, got 'yes'"),
        Refuses("OnAirWithArgument", {"on-air", "now"}, "on-air takes no argument, got 'now'"),
        Refuses("StatusWithArgument", {"status", "all"}, "status takes no argument, got 'all'"),
        Refuses("WaitZero", {"--wait", "0", "on-air"}, "--wait takes whole seconds, 1 to 300, got '0'"),
        Refuses("WaitTooLong", {"--wait", "301", "on-air"}, "--wait takes whole seconds, 1 to 300, got '301'"),
        Refuses("WaitWithoutValue", {"on-air", "--wait"}, "--wait needs a number of seconds"),
        Refuses("ConfigTwice", {"--config", "/a", "--config", "/b", "status"}, "--config is given twice"),
        Refuses("ConfigRelative", {"--config", "remote.conf", "status"},
                common::RelativePathRefusal("--config", "remote.conf", kProgram)),
        Refuses("VersionWithCommand", {"--version", "status"}, "--version takes no command, got 'status'")),
    [](const auto& info) { return info.param.name; });

// One reply and the line and exit status it must give. The setting and value are those the
// operator asked for: they are passed beside the reply because the reply has no field for them,
// and the words name them.
struct ReplyCase {
    std::string name;
    ReadReply reply;
    RemoteSetting setting = RemoteSetting::kOnAir;
    int value = 0;
    std::string words;
    int status = 0;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyLine : public ::testing::TestWithParam<ReplyCase> {};

// Done and already both exit with 0, since the panel is then as the operator asked; a refusal
// exits with 1.
TEST_P(ReplyLine, SaysTheReplyInWordsWithItsExitStatus) {
    const ReplyCase& c = GetParam();
    EXPECT_EQ(ReplyWords(c.reply, c.setting, c.value), c.words);
    EXPECT_EQ(ReplyExitStatus(c.reply), c.status);
}

// The state text as a parsed reply carries it. Rows that expect it in the printed line append it
// after "; now ", so the words around it stay readable in the table.
const std::string kOnAir46 = "on air, channel 46, test bar off, fine tuning 3";

// The setting and value turn into words: kOnAir with 1 gives "on air". Sequence 1234 adds "(entry
// 1234)", while a done without a sequence says that no entry could be written; an already without
// one says nothing of entries. An empty state text drops the "; now" part. A refusal prints its
// reason alone, even where the reply has sequence 9 and a state. A line feed in the reason comes
// out as \x0a, which keeps the output on one line.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyLine,
    ::testing::Values(ReplyCase{"OnAirDone",
                                {"a1", RemoteResult::kDone, "", 1234, kOnAir46},
                                RemoteSetting::kOnAir,
                                1,
                                "done: on air (entry 1234); now " + kOnAir46,
                                0},
                      ReplyCase{"ChannelDoneWithoutEntry",
                                {"a2", RemoteResult::kDone, "", std::nullopt, kOnAir46},
                                RemoteSetting::kChannel,
                                46,
                                "done: channel 46 (no station-log entry could be written); now " + kOnAir46,
                                0},
                      ReplyCase{"TestBarAlready",
                                {"a3", RemoteResult::kAlready, "", std::nullopt, kOnAir46},
                                RemoteSetting::kTestBar,
                                0,
                                "already: test bar off; now " + kOnAir46,
                                0},
                      ReplyCase{"FineTuningAlreadyWithoutState",
                                {"a4", RemoteResult::kAlready, "", std::nullopt, ""},
                                RemoteSetting::kFineTuning,
                                3,
                                "already: fine tuning 3",
                                0},
                      ReplyCase{"OffAirRefused",
                                {"a5", RemoteResult::kRefused, "the module does not answer", 9, kOnAir46},
                                RemoteSetting::kOnAir,
                                0,
                                "refused: the module does not answer",
                                1},
                      ReplyCase{"ReasonWithControlCharacters",
                                {"a6", RemoteResult::kRefused, "bad\nline", std::nullopt, ""},
                                RemoteSetting::kOnAir,
                                0,
                                "refused: bad\\x0aline",
                                1}),
    [](const auto& info) { return info.param.name; });

// The availability is optional because nothing retained differs from a retained text: nullopt must
// give words of its own.
struct SilenceCase {
    std::string name;
    std::optional<std::string> availability;
    std::string words;
};

void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }

class SilentSite : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(SilentSite, IsSaidByItsRetainedAvailability) {
    EXPECT_EQ(SilenceWords("alpine-7", GetParam().availability), GetParam().words);
}

// A text other than offline and online is quoted as it came, so an unexpected value still reaches
// the operator.
INSTANTIATE_TEST_SUITE_P(
    Availability, SilentSite,
    ::testing::Values(SilenceCase{"Offline", "offline",
                                  "site alpine-7 is offline: its panel is not connected to the broker"},
                      SilenceCase{"Online", "online", "site alpine-7 is online but did not answer"},
                      SilenceCase{"NoneRetained", std::nullopt,
                                  "site alpine-7 has never said it is online (no availability retained on the broker)"},
                      SilenceCase{"Other", "rebooting", "site alpine-7's availability is 'rebooting'"}),
    [](const auto& info) { return info.param.name; });

// The same state message is read in two ways, inside a reply by ParseReply and alone by
// StateWords, and the part they share must come out in the same words.
TEST(StateLine, SaysThePublishedStateAsTheReplySaysIt) {
    PanelState state;
    state.onAir = true;
    state.channel = 46;
    state.testBar = false;
    state.fineTuning = 3;
    state.status = "ON AIR";
    state.remoteControl = "accepted";
    const auto updated = std::chrono::system_clock::time_point(std::chrono::milliseconds(1766139499123));
    const std::string message = StateMessage(state, updated);
    // The message goes in without quotes because it is itself a JSON object; quoted, it would be a
    // string and not a state.
    const std::optional<ReadReply> reply =
        ParseReply(R"({"id":"a1","result":"done","reason":"","state":)" + message + R"(,"sequence":1})");
    ASSERT_TRUE(reply.has_value());
    // StateWords starts with the text the reply gives and adds the status, the remote control and
    // the time of the update.
    EXPECT_EQ(StateWords(message),
              reply->stateText + "; status ON AIR; remote control accepted; updated " + UtcStamp(updated));
    // The literal pins the shared wording: the comparison above would still hold if both readers
    // drifted together.
    EXPECT_EQ(reply->stateText, "on air, channel 46, test bar off, fine tuning 3");
    // Valid JSON that is not an object gives no words.
    EXPECT_EQ(StateWords("[1]"), std::nullopt);
}

// The words take the sequence, local time, offset, event and details; the zone and the bytes are
// in the message but not in the line.
TEST(EntryLine, SaysTheEntrysSequenceTimeEventAndDetails) {
    const std::string message =
        R"({"sequence":1207,"local_time":"2026-12-18 23:28:19.123","utc_offset":"+01:00","zone":"CET",)"
        R"("event":"on air","details":"by remote operator alice, command 5f","bytes":"147 131 83"})";
    EXPECT_EQ(EntryWords(message),
              "entry 1207, 2026-12-18 23:28:19.123 +01:00: on air (by remote operator alice, "
              "command 5f)");
    // A sequence that is a string instead of a number, with the other members absent, gives
    // nullopt, as does text that is not JSON.
    EXPECT_EQ(EntryWords(R"({"sequence":"x"})"), std::nullopt);
    EXPECT_EQ(EntryWords("not json"), std::nullopt);
}

}  // namespace
}  // namespace kestrane::monitoring::remote_tool
