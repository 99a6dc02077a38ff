// The faults of a misbehaving module, set with the bench tool: what each
// entry then gives, and that nothing it was asked reached the records.

#include <chrono>

#include "tests/usb/emulator/emulator_test_support.h"

namespace kestrane::usb::emulator::testing {
namespace {

constexpr std::uint8_t kUntouched = 0xA5;
constexpr auto kTransferTimeout = std::chrono::milliseconds(50);
constexpr auto kMargin = std::chrono::seconds(1);

struct FaultCase {
    const char* name;  // as the tool takes it
    // Each entry's result, in the order of kEveryEntry: DoRS232Send,
    // DoEEPROMWrite, DoEEPROMRead, DoGetInDataPort, DoGetInfraCode,
    // DoSetDataPortDirection, DoGetDataPortDirection, DoSetOutDataPort,
    // DoGetOutDataPort.
    std::array<std::int32_t, 9> results;
};

const FaultCase kFaults[] = {
    {"stall", {2, 2, 2, 1, 2, 2, 2, 2, 2}},
    // An empty answer completes the requests that bring no byte back.
    {"short", {0, 0, 2, 1, 2, 0, 2, 0, 2}},
    {"silent", {1, 1, 1, 1, 1, 1, 1, 1, 1}},
};

class FaultTest : public EmulatorTest, public ::testing::WithParamInterface<std::tuple<FaultCase, std::size_t>> {};

TEST_P(FaultTest, GivesItsResultAndNothingIsActedOn) {
    const auto& [fault, index] = GetParam();
    const EntryCall& entry = kEveryEntry[index];
    const std::int32_t expected = fault.results[index];
    std::uint8_t byte = 0;
    ASSERT_EQ(entry.call(library(), byte), 0);  // loaded and working first
    Tool({"fault", fault.name});
    EXPECT_TRUE(Contains(Tool({"status"}), std::string("fault: ") + fault.name + "\n"));
    FolderSnapshot before = SnapshotOf(stateFolder());
    before.erase("calls.log");

    byte = kUntouched;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(entry.call(library(), byte), expected);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(byte, kUntouched);
    if (std::string_view(fault.name) == "silent") {
        EXPECT_GE(took, kTransferTimeout) << "a silent module is waited for";
        EXPECT_LT(took, kTransferTimeout + kMargin) << "but no longer than the transfer timeout";
    }

    FolderSnapshot after = SnapshotOf(stateFolder());
    after.erase("calls.log");
    EXPECT_EQ(after, before) << "the EEPROM, the serial record or the port registers changed";
    const std::vector<std::string> log = LinesOf(ReadFile(StateFile("calls.log")));
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(Contains(log.back(), std::string(" ") + entry.name + " ")) << log.back();
    EXPECT_TRUE(Contains(log.back(), " -> " + std::to_string(expected))) << log.back();

    Tool({"fault", "none"});
    EXPECT_EQ(entry.call(library(), byte), 0) << "the module answers again";
}

INSTANTIATE_TEST_SUITE_P(EveryEntry, FaultTest,
                         ::testing::Combine(::testing::ValuesIn(kFaults),
                                            ::testing::Range<std::size_t>(0, kEveryEntry.size())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    kEveryEntry[std::get<1>(info.param)].name;
                         });

using FaultSettingTest = EmulatorTest;

// A settings file written before the fault line existed still reads, as no
// fault; a fault the emulator does not know makes the file damaged.
TEST_F(FaultSettingTest, FileWithoutTheFaultLineReadsAsNoFault) {
    Tool({"fault", "stall"});
    const std::string current = ReadFile(StateFile("settings"));
    const std::size_t faultLine = current.find("fault stall\n");
    ASSERT_NE(faultLine, std::string::npos) << current;

    std::string withoutFault = current;
    withoutFault.erase(faultLine, std::string("fault stall\n").size());
    WriteFile(StateFile("settings"), withoutFault);
    std::uint8_t byte = kUntouched;
    EXPECT_EQ(library().inPort(&byte), 0);
    EXPECT_TRUE(Contains(Tool({"status"}), "fault: none\n"));

    std::string unknown = current;
    unknown.replace(faultLine, std::string("fault stall\n").size(), "fault slow\n");
    WriteFile(StateFile("settings"), unknown);
    EXPECT_EQ(library().inPort(&byte), 1);
    EXPECT_TRUE(Contains(Tool({"status"}), "settings: damaged"));
    Tool({"reset"});
    EXPECT_EQ(library().inPort(&byte), 0);
    EXPECT_TRUE(Contains(Tool({"status"}), "fault: none\n"));
}

// The delay holds back each request, and a silent module's wait comes on
// top of it.
TEST_F(FaultSettingTest, DelayAppliesToEachRequestBeforeTheFault) {
    Tool({"delay", "40"});
    Tool({"fault", "silent"});
    std::uint8_t byte = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(library().inPort(&byte), 1);
    EXPECT_EQ(library().send(83), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2 * (std::chrono::milliseconds(40) + kTransferTimeout));
    EXPECT_EQ(Tool({"sent"}), "");
}

}  // namespace
}  // namespace kestrane::usb::emulator::testing
