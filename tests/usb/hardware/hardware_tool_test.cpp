// The field tool, run as a child process against the fake module: the mock
// bus serves the child's ioctls as well, through umockdev's socket.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/child_process.h"
#include "tests/usb/hardware/module_test_support.h"

namespace kestrane::usb::hardware::testing {
namespace {

namespace fs = std::filesystem;
using kestrane::testing::ChildRun;
using kestrane::testing::EnvironmentChanges;
using kestrane::testing::LinesOf;
using kestrane::testing::RunChild;

constexpr const char* kTool = AVR309_MODULE_TOOL_PATH;

using kestrane::testing::Contains;

class ToolTest : public ModuleTest {
protected:
    // emplace leaves an existing key alone, so a test that passes its own AVR309_DEVICE keeps it.
    // Other runs get an entry with no value, so that a setting in the environment of the test run
    // does not decide which module is used.
    static ChildRun Tool(const std::vector<std::string>& arguments, const EnvironmentChanges& environment = {}) {
        EnvironmentChanges changes = environment;
        changes.emplace(kDeviceVariable, std::nullopt);
        return RunChild(kTool, arguments, {}, changes);
    }
};

TEST_F(ToolTest, ListShowsEveryModuleWithItsAddressAndProduct) {
    FakeModule variant;
    bus_.Plug(fake_, 1, 2, kProductId, 1);
    bus_.Plug(variant, 3, 4, kVariantProductId, 2);
    const ChildRun run = Tool({"list"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(LinesOf(run.out), (std::vector<std::string>{"bus 1 device 2  03eb:21ff  can be opened",
                                                          "bus 3 device 4  03eb:21fe  can be opened"}));
    EXPECT_TRUE(fake_.Wire().empty()) << "list sends no request";
}

TEST_F(ToolTest, StatusShowsTheModuleInUseItsPortAndChannelRecord) {
    fake_.SetInPort(12);
    // The digits are stored as characters: '4' is 52 and '5' is 53. The expected output shows the
    // same two bytes both as numbers and as channel 45.
    fake_.SetEeprom(0, '4');
    fake_.SetEeprom(1, '5');
    bus_.Plug(fake_, 1, 2);
    const ChildRun run = Tool({"status"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The whole output is compared, so any change to the wording or order of the status lines has
    // to be made here too.
    EXPECT_EQ(run.out,
              "module: bus 1 device 2  03eb:21ff\nin port: 12\neeprom 0: 52\neeprom 1: 53\n"
              "channel record: channel 45\n");
}

TEST_F(ToolTest, EepromCommandsReadAndWriteOneByte) {
    bus_.Plug(fake_, 1, 2);
    // 0x1ff is 511, the last address. The write uses hex and the read below decimal, so both
    // notations must reach the same byte.
    ASSERT_EQ(Tool({"eeprom", "0x1ff", "171"}).exitCode, 0);
    EXPECT_EQ(fake_.Eeprom(511), 171);
    const ChildRun read = Tool({"eeprom", "511"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(read.out, "171\n");
    const ChildRun record = Tool({"eeprom"});
    // Nothing was stored at addresses 0 and 1, and the fake gives 255 for both. That is no ASCII
    // digit, so the tool must say so and not print a channel.
    EXPECT_EQ(record.out, "eeprom 0: 255\neeprom 1: 255\nchannel record: not a channel\n");
    // The log runs across the three child processes: the write, the read of 511, then the reads of
    // 0 and 1 for the record. The write is not followed by a read to verify it.
    EXPECT_EQ(fake_.Wire(), (std::vector<WireRequest>{
                                {0xC0, 9, 511, 171, 1}, {0xC0, 8, 511, 0, 1}, {0xC0, 8, 0, 0, 1}, {0xC0, 8, 1, 0, 1}}));
}

TEST_F(ToolTest, SendAndPollGoToTheModule) {
    fake_.SetInPort(3);
    bus_.Plug(fake_, 1, 2);
    EXPECT_EQ(Tool({"send", "0x93"}).exitCode, 0);
    // 0x93 is 147, so hex is accepted here as well.
    EXPECT_EQ(fake_.Serial(), std::vector<std::uint8_t>{147});
    const ChildRun poll = Tool({"poll", "2"});
    EXPECT_EQ(poll.exitCode, 0) << poll.err;
    const std::vector<std::string> lines = LinesOf(poll.out);
    ASSERT_EQ(lines.size(), 2u) << poll.out;
    // Only the end of each line is compared; what the tool prints before it is left open.
    for (const std::string& line : lines) EXPECT_TRUE(line.ends_with("in port 3")) << line;
}

TEST_F(ToolTest, DeviceVariablePicksTheModule) {
    FakeModule other;
    bus_.Plug(fake_, 1, 2, kProductId, 1);
    bus_.Plug(other, 1, 3, kProductId, 2);
    // Left to itself the library takes the lowest address, 1:2, so a byte arriving at 1:3 shows
    // that the variable reached the child and was obeyed.
    EXPECT_EQ(Tool({"send", "82"}, {{kDeviceVariable, "1:3"}}).exitCode, 0);
    EXPECT_EQ(other.Serial(), std::vector<std::uint8_t>{82});
    EXPECT_TRUE(fake_.Serial().empty());
}

struct MissingCase {
    const char* label;
    std::vector<std::string> arguments;
};

void PrintTo(const MissingCase& missing, std::ostream* out) { *out << missing.label; }

class ToolWithoutModuleTest : public ToolTest, public ::testing::WithParamInterface<MissingCase> {};

// The arguments are well formed and nothing is plugged in, so the exit code is 1; 2 is kept for
// bad command lines. Either wording will do, because the commands do not all report absence in the
// same words.
TEST_P(ToolWithoutModuleTest, ExitsOneWithAMessage) {
    const ChildRun run = Tool(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.starts_with("avr309-module: ")) << run.err;
    EXPECT_TRUE(Contains(run.err, "not present") || Contains(run.err, "no module found")) << run.err;
}

const MissingCase kMissingCases[] = {
    {"List", {"list"}},        {"Status", {"status"}},          {"ChannelRecord", {"eeprom"}},
    {"Read", {"eeprom", "1"}}, {"Write", {"eeprom", "1", "2"}}, {"Send", {"send", "1"}},
    {"Poll", {"poll", "1"}},
};

INSTANTIATE_TEST_SUITE_P(Commands, ToolWithoutModuleTest, ::testing::ValuesIn(kMissingCases),
                         [](const auto& info) { return std::string(info.param.label); });

struct BadCommandLine {
    const char* label;
    std::vector<std::string> arguments;
};

void PrintTo(const BadCommandLine& bad, std::ostream* out) { *out << bad.label; }

class ToolBadInputTest : public ToolTest, public ::testing::WithParamInterface<BadCommandLine> {};

// Refused with exit 2 and one line on stderr, before the module is touched.
TEST_P(ToolBadInputTest, ExitsTwoWithOneLineAndTouchesNothing) {
    // With a module on the bus, a command that checked its arguments too late would reach it and
    // leave ioctls in the log.
    bus_.Plug(fake_, 1, 2);
    const ChildRun run = Tool(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(LinesOf(run.err).size(), 1u) << run.err;
    EXPECT_TRUE(run.err.starts_with("avr309-module: ")) << run.err;
    // libusb asks for the capabilities of a usbfs device when it opens it, so even an open with no
    // request after it would show up here.
    EXPECT_TRUE(fake_.Ioctls().empty()) << "the device was opened";
}

// The numeric limits are tried one step too far: 512, also written 0x200, follows the last
// address, and 256 follows the largest byte. "12x" must be refused whole and not read as 12.
const BadCommandLine kBadCommandLines[] = {
    {"NoCommand", {}},
    {"UnknownCommand", {"frobnicate"}},
    {"ListExtraArgument", {"list", "all"}},
    {"StatusExtraArgument", {"status", "now"}},
    {"HelpExtraArgument", {"--help", "me"}},
    {"AddressPastEnd", {"eeprom", "512"}},
    {"AddressNegative", {"eeprom", "-1"}},
    {"AddressText", {"eeprom", "one"}},
    {"AddressTrailingText", {"eeprom", "12x"}},
    {"AddressHexPastEnd", {"eeprom", "0x200"}},
    {"ValueTooLarge", {"eeprom", "1", "256"}},
    {"ValueText", {"eeprom", "1", "high"}},
    {"EepromExtraArgument", {"eeprom", "1", "2", "3"}},
    {"SendMissing", {"send"}},
    {"SendTooLarge", {"send", "256"}},
    {"SendText", {"send", "x"}},
    {"SendExtraArgument", {"send", "1", "2"}},
    {"PollZero", {"poll", "0"}},
    {"PollText", {"poll", "often"}},
    {"PollExtraArgument", {"poll", "1", "2"}},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, ToolBadInputTest, ::testing::ValuesIn(kBadCommandLines),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ToolTest, HelpNamesEveryCommand) {
    const ChildRun run = Tool({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* command : {"list", "status", "eeprom ADDR VALUE", "send BYTE", "poll", "--help"}) {
        EXPECT_TRUE(Contains(run.out, command)) << command;
    }
}

// The module is there but this user may not open its node. Root opens any
// node whatever its mode, so as root the tool runs as nobody (setpriv).
class PermissionTest : public ToolTest {
protected:
    // Without root the file mode already applies to the caller, so the tool runs directly. As
    // root, setpriv gives up the user, the group and the extra groups before it starts the tool
    // with the same arguments.
    ChildRun AsUnprivileged(const std::vector<std::string>& arguments) {
        if (geteuid() != 0) return Tool(arguments);
        std::vector<std::string> wrapped{"--reuid=65534", "--regid=65534", "--clear-groups", kTool};
        wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
        // This path does not go through Tool, so the device variable has to be dealt with again
        // here.
        EnvironmentChanges changes{{kDeviceVariable, std::nullopt}};
        return RunChild("/usr/bin/setpriv", wrapped, {}, changes);
    }

    void SetUp() override {
        // A skip in SetUp also keeps the test body from running. Without setpriv, root would open
        // the node in spite of its mode and the tests would fail for the wrong reason.
        if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
        const Plugged plugged = bus_.Plug(fake_, 1, 2);
        // The mock tree is private to its creator; nobody must read it, and
        // bind the socket that stands for the uevent netlink in its root.
        fs::permissions(bus_.RootDir(), fs::perms::all);
        // Mode 0 shuts out the owner too, so the open is also denied when the tests run as an
        // ordinary user who created the node.
        ASSERT_EQ(chmod(bus_.NodePath(plugged).c_str(), 0), 0);
        // Only the node is closed to nobody, not umockdev's socket behind it.
        const fs::path root = bus_.RootDir();
        // Maps a node at ROOT/x to ROOT/ioctl/x. The node path must be made relative first,
        // because appending an absolute path with the / operator would replace ROOT/ioctl
        // altogether.
        fs::permissions(root / "ioctl" / fs::path(bus_.NodePath(plugged)).lexically_relative(root), fs::perms::all);
    }
};

TEST_F(PermissionTest, CallsSayOnceWhyAndGiveOne) {
    const ChildRun run = AsUnprivileged({"poll", "3"});
    // 127 is the usual exit code for a command that could not be found; stopping here keeps a
    // broken setup from looking like a wrong answer of the tool.
    ASSERT_NE(run.exitCode, 127) << "setpriv or the tool could not start: " << run.err;
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::vector<std::string> lines = LinesOf(run.err);
    const auto says = [](const std::string& line) {
        return Contains(line,
                        "found module at bus 1 device 2 but cannot open it: permission denied; install "
                        "the udev rule 60-avr309.rules");
    };
    // Lines are counted, not just searched for, so a warning repeated on the second or third poll
    // fails the test.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), says), 1) << run.err;
    // A failed poll still prints its line, so three are expected although the exit code is 1.
    EXPECT_EQ(LinesOf(run.out).size(), 3u) << run.out;
    EXPECT_TRUE(fake_.Wire().empty());
}

TEST_F(PermissionTest, ListSaysPermissionDenied) {
    const ChildRun run = AsUnprivileged({"list"});
    // Listing a module that cannot be opened still counts as success, whereas the poll above exits
    // with 1.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "bus 1 device 2  03eb:21ff  permission denied")) << run.out;
}

}  // namespace
}  // namespace kestrane::usb::hardware::testing
