// The bench tool, run as a child process on the test's state folder.

#include <regex>

#include "tests/usb/emulator/emulator_test_support.h"

namespace kestrane::usb::emulator::testing {
namespace {

namespace fs = std::filesystem;

using ToolTest = EmulatorTest;

TEST_F(ToolTest, EepromCommandsStoreReadAndDumpBytes) {
    Tool({"eeprom", "16", "171"});
    // Numbers may be decimal or hexadecimal: 0x1ff is 511 and 0x41 is 65. The reads below use the
    // other notation for the same addresses, and the answer comes back in decimal.
    Tool({"eeprom", "0x1ff", "0x41"});
    EXPECT_EQ(Tool({"eeprom", "0x10"}), "171\n");
    EXPECT_EQ(Tool({"eeprom", "511"}), "65\n");
    // The neighbour of the written address 16 must still be erased.
    EXPECT_EQ(Tool({"eeprom", "17"}), "255\n");
    std::uint8_t byte = 0;
    // The library reads what the tool stored, without a reload.
    EXPECT_EQ(library().eepromRead(16, &byte), 0);
    EXPECT_EQ(byte, 171);

    const std::vector<std::string> dump = LinesOf(Tool({"eeprom"}));
    // 512 bytes at 16 to a line make 32 lines.
    ASSERT_EQ(dump.size(), 32u);
    EXPECT_EQ(dump[0], "000  ff ff ff ff ff ff ff ff  ff ff ff ff ff ff ff ff  |................|");
    // The line starts with its first address in hexadecimal, so 010 is address 16, where 171
    // appears as ab. Bytes that are not printable ASCII show as a dot on the right.
    EXPECT_EQ(dump[1], "010  ab ff ff ff ff ff ff ff  ff ff ff ff ff ff ff ff  |................|");
    // The last line starts at 0x1f0 = 496, so its sixteenth byte is address 511, the 0x41 stored
    // above, shown as A.
    EXPECT_EQ(dump[31], "1f0  ff ff ff ff ff ff ff ff  ff ff ff ff ff ff ff 41  |...............A|");
}

TEST_F(ToolTest, StatusReportsLinkFaultsEepromAndCounts) {
    // Run before any entry is called, so the tool must cope with a state folder that does not
    // exist yet and report a new module.
    const std::string fresh = Tool({"status"});
    EXPECT_TRUE(Contains(fresh, "state folder: " + stateFolder().string() + "\n")) << fresh;
    EXPECT_TRUE(Contains(fresh, "link: plugged\n")) << fresh;
    EXPECT_TRUE(Contains(fresh, "delay per call: off\n")) << fresh;
    EXPECT_TRUE(Contains(fresh, "EEPROM reads: normal\n")) << fresh;
    EXPECT_TRUE(Contains(fresh, "fault: none\n")) << fresh;
    EXPECT_TRUE(Contains(fresh, "EEPROM file: ok, 512 bytes, 0 not erased")) << fresh;
    EXPECT_TRUE(Contains(fresh, "calls logged: 0\n")) << fresh;

    std::uint8_t byte = 0;
    library().send(171);
    library().send(58);
    library().eepromWrite(0, 50);
    library().inPort(&byte);
    Tool({"unplug"});
    // The link and the fault are separate settings: each must show its own value while both are
    // set.
    Tool({"fault", "short"});
    const std::string later = Tool({"status"});
    EXPECT_TRUE(Contains(later, "link: unplugged\n")) << later;
    EXPECT_TRUE(Contains(later, "fault: short\n")) << later;
    // Only address 0 was changed from 255, hence 1.
    EXPECT_TRUE(Contains(later, "EEPROM file: ok, 512 bytes, 1 not erased")) << later;
    // The counts are listed by entry name, not in the order of the calls, and add up to the total:
    // 1 + 1 + 2 = 4. The tool's own runs are not counted.
    EXPECT_TRUE(Contains(later, "calls logged: 4 (DoEEPROMWrite 1, DoGetInDataPort 1, DoRS232Send 2)\n")) << later;
    EXPECT_TRUE(Contains(later, "serial bytes recorded: 2\n")) << later;
}

TEST_F(ToolTest, SentListsBytesThatWentOutOldestFirst) {
    library().send(171);
    library().send(58);
    Tool({"unplug"});
    library().send(99);  // dropped
    Tool({"plug"});
    library().send(147);
    EXPECT_EQ(Tool({"sent"}), "171\n58\n147\n");
}

TEST_F(ToolTest, ClearForgetsRecordsButKeepsTheModule) {
    library().send(171);
    library().eepromWrite(0, 50);
    Tool({"unplug"});
    // Empties the call log and the serial record only. The stored 50 and the unplugged link belong
    // to the module and must outlast it, as the last two checks show.
    Tool({"clear"});
    EXPECT_EQ(Tool({"log"}), "");
    EXPECT_EQ(Tool({"sent"}), "");
    EXPECT_EQ(Tool({"eeprom", "0"}), "50\n");
    EXPECT_TRUE(Contains(Tool({"status"}), "link: unplugged\n"));
}

TEST_F(ToolTest, ResetGivesANewModule) {
    Tool({"status"});
    // The state to return to, taken after one status on a new module. The comparison covers names
    // and contents, so a leftover record fails it just as a changed setting does.
    const FolderSnapshot fresh = SnapshotOf(stateFolder());
    library().send(171);
    library().eepromWrite(0, 50);
    library().setDirection(0xFF);
    Tool({"unplug"});
    Tool({"delay", "5"});
    Tool({"fail-reads", "on"});
    Tool({"fault", "silent"});
    // Without a difference here, the comparison after the reset would prove nothing.
    ASSERT_NE(SnapshotOf(stateFolder()), fresh);
    Tool({"reset"});
    EXPECT_EQ(SnapshotOf(stateFolder()), fresh);
    std::uint8_t byte = 0;
    EXPECT_EQ(library().eepromRead(0, &byte), 0);
    EXPECT_EQ(byte, 255);
}

TEST_F(ToolTest, HelpNamesEveryCommand) {
    const std::string help = Tool({"help"});
    for (const char* command :
         {"status", "plug", "unplug", "eeprom ADDR VALUE", "sent", "log", "watch [--all]", "clear", "reset", "delay MS",
          "fail-reads on|off", "fault stall|short|silent|none", "help"}) {
        EXPECT_TRUE(Contains(help, command)) << command;
    }
}

TEST_F(ToolTest, HelpOptionsPrintTheUsageAndExitZero) {
    const std::string usage = Tool({"help"});
    for (const char* option : {"--help", "-h"}) {
        const ToolRun run = RunTool({option});
        EXPECT_EQ(run.exitCode, 0) << option << ": " << run.err;
        // Both options must give the same text as the help command, on stdout and with stderr left
        // empty.
        EXPECT_EQ(run.out, usage) << option;
        EXPECT_EQ(run.err, "") << option;
    }
}

// The line that watch prints for a serial byte.
std::regex WatchLine(int byte, const std::string& meaning) {
    // The meaning goes into the pattern unescaped, so callers escape characters such as + and
    // parentheses themselves. WatchLine(58, "channel 21") matches a time in digits followed by "58
    // channel 21".
    return std::regex(R"(\d+ )" + std::to_string(byte) + " " + meaning);
}

TEST_F(ToolTest, WatchFollowsNewBytesWithTheirMeaning) {
    library().send(171);  // before the watch: not shown
    RunningTool watch({"watch"});
    // Waiting for the banner makes sure the watch has begun before the next bytes go out;
    // otherwise they might count as already sent and not be shown.
    const std::optional<std::string> banner = watch.NextLine();
    ASSERT_TRUE(banner.has_value());
    EXPECT_TRUE(Contains(*banner, "watching")) << *banner;
    const std::uint64_t before = MonotonicNow();
    library().send(58);
    library().send(147);
    const std::optional<std::string> channel = watch.NextLine();
    const std::optional<std::string> control = watch.NextLine();
    ASSERT_TRUE(channel && control);
    // A channel's byte is its number plus 37: 58 - 37 = 21. That this is the first line after the
    // banner also shows that the earlier 171 was skipped.
    EXPECT_TRUE(std::regex_match(*channel, WatchLine(58, "channel 21"))) << *channel;
    // The line begins with a time on the same monotonic clock, so it can be compared with one
    // taken just before the send.
    EXPECT_GE(std::stoull(*channel), before);
    // The message takes the byte apart: 131 + 16 = 147.
    EXPECT_TRUE(std::regex_match(*control, WatchLine(147, R"(control: fine tuning 3, 131 \+ 16 .*)"))) << *control;
}

TEST_F(ToolTest, WatchMissesNothingWhenTheSerialRecordRotates) {
    // 24 lines of 14..20 bytes pass this limit exactly once.
    setenv("AVR309_EMULATOR_RECORD_LIMIT", "300", 1);
    // SetUp loaded the library without a limit; the tool started below gets the same variable from
    // the environment.
    ReloadLibrary();
    RunningTool watch({"watch"});
    ASSERT_TRUE(watch.NextLine().has_value());  // the banner
    for (int byte = 60; byte < 84; ++byte) library().send(static_cast<std::uint8_t>(byte));
    // Confirms that the rotation happened, or the test would pass without trying it.
    ASSERT_TRUE(fs::exists(StateFile("serial.log.1")));
    // The lines are read only after every byte is sent, so some of them may by then sit in the
    // rotated file. Each must still come once and in order, from channel 60 - 37 = 23 to 83 - 37 =
    // 46.
    for (int byte = 60; byte < 84; ++byte) {
        const std::optional<std::string> line = watch.NextLine();
        ASSERT_TRUE(line.has_value()) << "no line for " << byte;
        EXPECT_TRUE(std::regex_match(*line, WatchLine(byte, "channel " + std::to_string(byte - 37)))) << *line;
    }
}

TEST_F(ToolTest, WatchAllStartsWithTheBytesAlreadySent) {
    library().send(171);
    library().send(82);
    RunningTool watch({"watch", "--all"});
    ASSERT_TRUE(watch.NextLine().has_value());  // the banner
    const std::optional<std::string> first = watch.NextLine();
    const std::optional<std::string> second = watch.NextLine();
    ASSERT_TRUE(first && second);
    // Here 131 + 40 = 171, the same split as for 147 above but with another second part.
    EXPECT_TRUE(std::regex_match(*first, WatchLine(171, R"(control: fine tuning 3, 131 \+ 40 \(off\))"))) << *first;
    // 82 - 37 = 45.
    EXPECT_TRUE(std::regex_match(*second, WatchLine(82, "channel 45"))) << *second;
}

struct BadCommandLine {
    const char* label;
    std::vector<std::string> arguments;
};

// GoogleTest finds this through the type's namespace and prints the label in failures instead of
// the raw bytes of the struct.
void PrintTo(const BadCommandLine& bad, std::ostream* out) { *out << bad.label; }

class BadInputTest : public EmulatorTest, public ::testing::WithParamInterface<BadCommandLine> {};

// Refused with exit 2 and one line on stderr, before anything is touched.
TEST_P(BadInputTest, ExitsTwoWithOneLineAndChangesNothing) {
    const ToolRun onNewFolder = RunTool(GetParam().arguments);
    EXPECT_EQ(onNewFolder.exitCode, 2);
    // The arguments have to be checked before the state folder is opened, since opening it would
    // create it.
    EXPECT_FALSE(fs::exists(stateFolder())) << "the state folder was created";

    std::uint8_t byte = 0;
    // Fills the records and the EEPROM, so that the second run has something it could damage.
    library().send(171);
    library().eepromWrite(0, 50);
    library().eepromRead(0, &byte);
    // The call log stays in this snapshot, unlike in the tests of the entries, because a refused
    // command must not add to it either.
    const FolderSnapshot before = SnapshotOf(stateFolder());
    const ToolRun run = RunTool(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(LinesOf(run.err).size(), 1u) << run.err;
    EXPECT_TRUE(run.err.starts_with("avr309-emulator: ") && run.err.ends_with("\n")) << run.err;
    EXPECT_EQ(SnapshotOf(stateFolder()), before);
}

// The numbers test the edges: 512 is one past the last address and 256 one past the largest byte.
// "12x" makes sure that a number with text after it is refused, not read as 12. The labels become
// test names, so each must be unique and made of letters and digits.
const BadCommandLine kBadCommandLines[] = {
    {"NoCommand", {}},
    {"UnknownCommand", {"frobnicate"}},
    {"AddressPastEnd", {"eeprom", "512"}},
    {"AddressNegative", {"eeprom", "-1"}},
    {"AddressText", {"eeprom", "one"}},
    {"AddressTrailingText", {"eeprom", "12x"}},
    {"ValueTooLarge", {"eeprom", "1", "256"}},
    {"ValueText", {"eeprom", "1", "high"}},
    {"EepromExtraArgument", {"eeprom", "1", "2", "3"}},
    {"StatusExtraArgument", {"status", "now"}},
    {"ResetExtraArgument", {"reset", "all"}},
    {"DelayMissing", {"delay"}},
    {"DelayText", {"delay", "ten"}},
    {"DelayTooLong", {"delay", "60001"}},
    {"FailReadsOther", {"fail-reads", "maybe"}},
    {"FaultMissing", {"fault"}},
    {"FaultOther", {"fault", "slow"}},
    {"FaultExtraArgument", {"fault", "stall", "now"}},
    {"WatchUnknownOption", {"watch", "--some"}},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, BadInputTest, ::testing::ValuesIn(kBadCommandLines),
                         [](const auto& info) { return std::string(info.param.label); });

struct EchoedArgument {
    const char* label;
    std::string argument;
    std::string shown;  // what the message quotes
};

void PrintTo(const EchoedArgument& echoed, std::ostream* out) { *out << echoed.label; }

// Built on the plain test class, without a state folder or a loaded library, because an unknown
// command is refused before any state is touched.
class EchoTest : public ::testing::TestWithParam<EchoedArgument> {};

// Both tools quote a bad argument escaped and cut, so it cannot drive the
// terminal or flood it.
TEST_P(EchoTest, BothToolsQuoteTheArgumentSafely) {
    std::vector<std::string> tools{AVR309_TOOL_PATH};
#ifdef AVR309_MODULE_TOOL_PATH
    // The second tool is tested only in builds that define its path.
    tools.push_back(AVR309_MODULE_TOOL_PATH);
#endif
    for (const std::string& tool : tools) {
        const ToolRun run = kestrane::testing::RunChild(tool, {GetParam().argument});
        EXPECT_EQ(run.exitCode, 2) << tool;
        EXPECT_TRUE(Contains(run.err, "unknown command '" + GetParam().shown + "'")) << tool << ": " << run.err;
        // The raw escape byte must not get through, whatever else the message holds.
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << tool;
        // Leaves room for the cut argument, at most 64 characters and an ellipsis in the longest
        // case here, and the text around it.
        EXPECT_LT(run.err.size(), 200u) << tool;
    }
}

// Control characters come out as \x and two hex digits. The bytes c2 9b are valid UTF-8 but encode
// a control character, so they are escaped like the stray ff, while the accented letter is kept.
// That literal is split because the compiler would otherwise read the following 2 as part of the
// hex escape.
INSTANTIATE_TEST_SUITE_P(Arguments, EchoTest,
                         ::testing::Values(EchoedArgument{"Escape", "\x1b[31mred", "\\x1b[31mred"},
                                           EchoedArgument{"NewlineAndDelete", "a\nb\x7f", "a\\x0ab\\x7f"},
                                           EchoedArgument{"C1ControlAndBrokenUtf8",
                                                          "\xc2\x9b"
                                                          "2J\xff",
                                                          "\\xc2\\x9b2J\\xff"},
                                           EchoedArgument{"Utf8Kept", "h\xc3\xa9", "h\xc3\xa9"},
                                           EchoedArgument{"LongCut", std::string(100'000, 'a'),
                                                          std::string(64, 'a') + "\u2026"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kestrane::usb::emulator::testing
