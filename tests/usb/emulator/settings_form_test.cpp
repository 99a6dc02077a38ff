// The settings file as people edit it: line ends, blank lines, keys the
// emulator does not know or given twice; and the repair that keeps the
// EEPROM, where reset erases it.

#include "tests/usb/emulator/emulator_test_support.h"

namespace kestrane::usb::emulator::testing {
namespace {

// Every key but the link's, whose line each case adds in its own form.
const std::string kOtherKeys = "delay-ms 0\nfail-reads no\nport-direction 5\nport-output 1\nfault none\n";

struct SettingsForm {
    const char* label;
    std::string text;
    bool plugged;       // the value read
    const char* noted;  // what stderr says of a line passed over; nullptr: nothing
};

void PrintTo(const SettingsForm& form, std::ostream* out) { *out << form.label; }

class SettingsFormTest : public EmulatorTest, public ::testing::WithParamInterface<SettingsForm> {};

// Read by the library and the tool alike: the port registers come back, the
// link is as written, and a line passed over is named on stderr by both.
TEST_P(SettingsFormTest, IsReadAndWhatIsPassedOverIsNamed) {
    const SettingsForm& form = GetParam();
    Tool({"status"});
    WriteFile(StateFile("settings"), form.text);
    std::uint8_t direction = 0;
    ::testing::internal::CaptureStderr();
    const std::int32_t result = library().getDirection(&direction);
    const std::string libraryOutput = ::testing::internal::GetCapturedStderr();
    if (form.plugged) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(direction, 5);
    } else {
        EXPECT_EQ(result, AVR309_NOT_PRESENT);
    }

    const ToolRun status = RunTool({"status"});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_TRUE(Contains(status.out, form.plugged ? "link: plugged\n" : "link: unplugged\n")) << status.out;
    EXPECT_TRUE(Contains(status.out, "data port: direction 5, output 1\n")) << status.out;
    if (form.noted == nullptr) {
        EXPECT_EQ(status.err, "");
        EXPECT_EQ(libraryOutput, "");
    } else {
        EXPECT_TRUE(Contains(status.err, StateFile("settings").string() + ", " + form.noted)) << status.err;
        EXPECT_TRUE(Contains(libraryOutput, form.noted)) << libraryOutput;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SettingsFormTest,
    ::testing::Values(SettingsForm{"CrlfLineEnds",
                                   "plugged yes\r\ndelay-ms 0\r\nfail-reads no\r\nport-direction 5\r\n"
                                   "port-output 1\r\nfault none\r\n",
                                   true, nullptr},
                      SettingsForm{"BlankLines", "\nplugged no\n\n  \n" + kOtherKeys + "\r\n\n", false, nullptr},
                      SettingsForm{"NoFinalNewline", kOtherKeys + "plugged no", false, nullptr},
                      SettingsForm{"UnknownKey", kOtherKeys + "colour red\nplugged yes\n", true,
                                   "line 6: unknown key 'colour', ignored"},
                      SettingsForm{"DuplicateKeyLastWins", "plugged yes\n" + kOtherKeys + "plugged no\n", false,
                                   "line 7: 'plugged' given again (first on line 1); this later value is taken"}),
    [](const auto& info) { return std::string(info.param.label); });

using SettingsRepairTest = EmulatorTest;

// A damaged file is named with its line, and every message advises repair,
// which keeps the stored channel and every line that could be read.
TEST_F(SettingsRepairTest, RepairKeepsTheEepromAndWhatCouldBeRead) {
    ASSERT_EQ(library().eepromWrite(0, 52), 0);
    const std::string eeprom = ReadFile(StateFile("eeprom.bin"));
    WriteFile(StateFile("settings"), "plugged no\nport-direction 7\nfault slow\n");

    const ToolRun status = RunTool({"status"});
    EXPECT_TRUE(Contains(status.out, "settings: damaged")) << status.out;
    EXPECT_TRUE(Contains(status.out, "line 3: 'slow' is not a value 'fault' can take")) << status.out;
    const ToolRun plug = RunTool({"plug"});
    EXPECT_EQ(plug.exitCode, 1);
    for (const std::string& said : {status.out, plug.err}) {
        EXPECT_TRUE(Contains(said, "'avr309-emulator repair'")) << said;
        EXPECT_FALSE(Contains(said, "'reset'")) << said;
    }

    const std::string repaired = Tool({"repair"});
    EXPECT_TRUE(Contains(repaired, "eeprom.bin is left as it is")) << repaired;
    EXPECT_EQ(ReadFile(StateFile("eeprom.bin")), eeprom);
    const std::string after = Tool({"status"});
    EXPECT_TRUE(Contains(after, "link: unplugged\n")) << after;
    EXPECT_TRUE(Contains(after, "data port: direction 7, output 0\n")) << after;
    EXPECT_TRUE(Contains(after, "fault: none\n")) << after;
    Tool({"plug"});
    std::uint8_t byte = 0;
    EXPECT_EQ(library().eepromRead(0, &byte), 0);
    EXPECT_EQ(byte, 52);
}

TEST_F(SettingsRepairTest, ResetSaysTheStoredChannelIsLost) {
    ASSERT_EQ(library().eepromWrite(0, 52), 0);
    const std::string said = Tool({"reset"});
    EXPECT_TRUE(Contains(said, "the EEPROM is erased")) << said;
    EXPECT_TRUE(Contains(said, "the stored channel is lost")) << said;
    EXPECT_TRUE(Contains(Tool({"help"}), "the stored channel")) << "help does not say what reset erases";
}

}  // namespace
}  // namespace kestrane::usb::emulator::testing
