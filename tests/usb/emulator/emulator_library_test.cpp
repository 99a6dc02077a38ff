// The library as the panel sees it: loaded by path, state in a fresh folder.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <regex>

#include "tests/usb/emulator/emulator_test_support.h"

namespace kestrane::usb::emulator::testing {
namespace {

namespace fs = std::filesystem;

// No test here expects an entry to deliver this value, so a byte that still holds it shows the
// call wrote nothing to the caller.
constexpr std::uint8_t kUntouched = 0xA5;
// The result for a module that does not answer. A refused address or a failed read has to give
// some other nonzero result, which is why those tests compare with both 0 and this.
constexpr std::int32_t kNotPresent = 1;

using LibraryTest = EmulatorTest;

// The whole image a new or reset module must have on disk. Each byte is 0xFF, which eepromRead
// delivers as 255.
std::string ErasedEeprom() { return std::string(512, '\xff'); }

TEST_F(LibraryTest, NewModuleHasErasedEepromInNewFolder) {
    // SetUp has already loaded the library, so this also checks that loading alone does not create
    // the folder; the calls below do.
    ASSERT_FALSE(fs::exists(stateFolder()));
    // Both ends of the memory, and 255, the last address that fits in one byte.
    for (const std::uint16_t address : {0, 1, 255, 511}) {
        std::uint8_t byte = 0;
        EXPECT_EQ(library().eepromRead(address, &byte), 0) << address;
        EXPECT_EQ(byte, 255) << address;
    }
    EXPECT_EQ(ReadFile(StateFile("eeprom.bin")), ErasedEeprom());
}

TEST_F(LibraryTest, EepromKeepsWritesAcrossReload) {
    ASSERT_EQ(library().eepromWrite(0, 52), 0);
    ASSERT_EQ(library().eepromWrite(1, 54), 0);
    ASSERT_EQ(library().eepromWrite(511, 7), 0);
    // The new copy starts without the old one's memory, so what it reads below must have come from
    // the state folder.
    ReloadLibrary();
    // Address 2 was not written and must still read 255, which shows that the write to its
    // neighbour 1 did not spill over.
    for (const auto& [address, expected] : {std::pair<std::uint16_t, int>{0, 52}, {1, 54}, {2, 255}, {511, 7}}) {
        std::uint8_t byte = 0;
        EXPECT_EQ(library().eepromRead(address, &byte), 0);
        EXPECT_EQ(byte, expected) << address;
    }
}

TEST_F(LibraryTest, AddressOutsideEepromIsRefusedAndChangesNothing) {
    ASSERT_EQ(library().eepromWrite(0, 1), 0);
    const std::string before = ReadFile(StateFile("eeprom.bin"));
    // 512 is the first address past the end and 65535 the largest the type holds. If 512 were cut
    // to nine bits it would become 0, where a 1 is stored, so a wrapped write of 9 would show in
    // the file comparison at the end.
    for (const std::uint16_t address : {512, 1000, 65535}) {
        const std::int32_t written = library().eepromWrite(address, 9);
        EXPECT_NE(written, 0) << address;
        // The module is there and answering, so a refusal must not look like a missing one.
        EXPECT_NE(written, kNotPresent) << address;
        std::uint8_t byte = kUntouched;
        const std::int32_t read = library().eepromRead(address, &byte);
        EXPECT_NE(read, 0) << address;
        EXPECT_NE(read, kNotPresent) << address;
        EXPECT_EQ(byte, kUntouched) << address;
    }
    EXPECT_EQ(ReadFile(StateFile("eeprom.bin")), before);
}

TEST_F(LibraryTest, DataPortKeepsDirectionAndOutputAcrossReload) {
    ASSERT_EQ(library().setDirection(0x0F), 0);
    ASSERT_EQ(library().setOutPort(0x3C), 0);
    ReloadLibrary();
    std::uint8_t direction = 0;
    std::uint8_t output = 0;
    std::uint8_t input = 0;
    std::uint8_t infrared = kUntouched;
    EXPECT_EQ(library().getDirection(&direction), 0);
    EXPECT_EQ(library().getOutPort(&output), 0);
    EXPECT_EQ(library().inPort(&input), 0);
    EXPECT_EQ(library().infraCode(&infrared), 0);
    EXPECT_EQ(direction, 0x0F);
    EXPECT_EQ(output, 0x3C);
    // A set direction bit makes the pin an output. 0x0F & 0x3C = 0x0C: pins 2 and 3 are outputs
    // driven high, while pins 4 and 5 are high in the output register but are inputs, and so read
    // 0.
    EXPECT_EQ(input, 0x0C) << "output pins read back their level, inputs read low";
    EXPECT_EQ(infrared, 0) << "no code received";
}

TEST_F(LibraryTest, CallLogHasOneLinePerCallInMonotonicTime) {
    const std::uint64_t start = MonotonicNow();
    std::uint8_t byte = 0;
    library().send(83);
    library().eepromWrite(1, 54);
    library().eepromRead(1, &byte);
    library().eepromWrite(600, 1);
    Tool({"unplug"});
    // The byte still holds 54 from the EEPROM read; it goes back to 0 to match the 0 that the
    // expected line has after the result 1.
    byte = 0;
    library().inPort(&byte);
    const std::uint64_t end = MonotonicNow();

    // The refused write and the call to the unplugged module are logged too, with results 3 and 1.
    // The tool's unplug must add no line, or the count of five fails.
    const std::vector<std::string> expected = {
        "DoRS232Send 83 -> 0",      "DoEEPROMWrite 1 54 -> 0", "DoEEPROMRead 1 -> 0 54",
        "DoEEPROMWrite 600 1 -> 3", "DoGetInDataPort -> 1 0",
    };
    const std::vector<std::string> lines = LinesOf(ReadFile(StateFile("calls.log")));
    ASSERT_EQ(lines.size(), expected.size());
    // Group 1 is the time in nanoseconds, group 2 the call and its result.
    const std::regex lineForm(R"((\d+) (.*))");
    // Starting from the time taken before the first call gives the first line a lower bound as
    // well; after that each line is held against the one before it.
    std::uint64_t previous = start;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(lines[index], parts, lineForm)) << lines[index];
        const std::uint64_t nanoseconds = std::stoull(parts[1]);
        EXPECT_GE(nanoseconds, previous) << lines[index];
        EXPECT_LE(nanoseconds, end) << lines[index];
        EXPECT_EQ(parts[2], expected[index]);
        previous = nanoseconds;
    }
}

// There is no reload between the steps, so a library that kept the link state or the EEPROM in
// memory from an earlier call would fail here.
TEST_F(LibraryTest, ChangesByTheToolAreSeenByTheLoadedLibrary) {
    std::uint8_t byte = 0;
    ASSERT_EQ(library().inPort(&byte), 0);
    Tool({"unplug"});
    EXPECT_EQ(library().inPort(&byte), kNotPresent);
    Tool({"plug"});
    EXPECT_EQ(library().inPort(&byte), 0);
    Tool({"eeprom", "9", "77"});
    EXPECT_EQ(library().eepromRead(9, &byte), 0);
    EXPECT_EQ(byte, 77);
    Tool({"reset"});
    EXPECT_EQ(library().eepromRead(9, &byte), 0);
    EXPECT_EQ(byte, 255);
}

TEST_F(LibraryTest, WriteSurvivesTheWriterBeingKilledRightAfter) {
    std::uint8_t byte = 0;
    ASSERT_EQ(library().eepromRead(5, &byte), 0);  // the state folder in use before the child is forked
    // The child inherits the loaded library and its state folder, so it can call the entry
    // straight away.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        library().eepromWrite(5, 0x5A);
        // SIGKILL runs no destructors and flushes no buffers in the process, so the byte survives
        // only if eepromWrite had handed it to the system before it returned.
        kill(getpid(), SIGKILL);
        // Keeps the child from running on into the rest of the test should the signal not end it.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Makes sure the child ended by the signal, not by a normal exit that could have flushed
    // something.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // This process read the address before the fork, so it must notice a change made by another
    // process.
    EXPECT_EQ(library().eepromRead(5, &byte), 0);
    EXPECT_EQ(byte, 0x5A);
    EXPECT_EQ(static_cast<std::uint8_t>(ReadFile(StateFile("eeprom.bin")).at(5)), 0x5A);
}

TEST_F(LibraryTest, FailingReadsLeaveTheByteAndOtherCallsWork) {
    ASSERT_EQ(library().eepromWrite(3, 40), 0);
    Tool({"fail-reads", "on"});
    EXPECT_NE(Tool({"status"}).find("EEPROM reads: failing"), std::string::npos);
    std::uint8_t byte = kUntouched;
    const std::int32_t failed = library().eepromRead(3, &byte);
    EXPECT_NE(failed, 0);
    EXPECT_NE(failed, kNotPresent) << "the module itself still answers";
    EXPECT_EQ(byte, kUntouched);
    EXPECT_EQ(library().inPort(&byte), 0);
    // Only reads fail. The write must report success and also take effect, which the read of 41
    // below confirms once reads work again.
    EXPECT_EQ(library().eepromWrite(3, 41), 0);
    Tool({"fail-reads", "off"});
    EXPECT_EQ(library().eepromRead(3, &byte), 0);
    EXPECT_EQ(byte, 41);
}

TEST_F(LibraryTest, DelayHoldsEveryCallBack) {
    Tool({"delay", "60"});
    EXPECT_NE(Tool({"status"}).find("delay per call: 60 ms"), std::string::npos);
    std::uint8_t byte = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(library().inPort(&byte), 0);
    // Only a lower bound is checked, since a busy machine can stretch the call by any amount.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    Tool({"delay", "0"});
    EXPECT_NE(Tool({"status"}).find("delay per call: off"), std::string::npos);
}

TEST_F(LibraryTest, UnusableStateFolderMeansNoModule) {
    fs::create_directories(stateFolder().parent_path());
    // With a regular file at this path, no folder can be made and nothing can be opened beneath
    // it. Unlike removed permissions, this stops root as well.
    WriteFile(stateFolder(), "a file where the folder should be");
    std::uint8_t byte = kUntouched;
    EXPECT_EQ(library().inPort(&byte), kNotPresent);
    EXPECT_EQ(library().send(58), kNotPresent);
    EXPECT_EQ(byte, kUntouched);
    const ToolRun run = RunTool({"status"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(LinesOf(run.err).size(), 1u) << run.err;
}

// The call log and the serial record each stay within their limit, and the
// serial record outlives the call log's rotation.
TEST_F(LibraryTest, RecordsStayBoundedAndSerialBytesOutliveLogRotation) {
    constexpr std::uint64_t kLimit = 2000;
    // Room for the line that takes a file past its limit: a file may end one line beyond kLimit,
    // but no further.
    constexpr std::uint64_t kLongestLine = 64;
    setenv("AVR309_EMULATOR_RECORD_LIMIT", std::to_string(kLimit).c_str(), 1);
    // SetUp loaded the library with this variable unset, so a new copy is loaded to work under the
    // limit.
    ReloadLibrary();
    library().send(171);
    library().send(58);
    std::uint8_t byte = 0;
    // A poll's line holds at least 25 bytes: 22 for "DoGetInDataPort -> 0 0", then time, space and
    // line end. That makes 25,000 bytes or more against a limit of 2000, so the log rotates many
    // times and its first lines are lost.
    for (int poll = 0; poll < 1000; ++poll) library().inPort(&byte);
    library().send(147);

    for (const char* name : {"calls.log", "calls.log.1"}) {
        ASSERT_TRUE(fs::exists(StateFile(name))) << name;
        EXPECT_LT(fs::file_size(StateFile(name)), kLimit + kLongestLine) << name;
    }
    const std::vector<std::string> log = LinesOf(Tool({"log"}));
    ASSERT_GT(log.size(), 2u);
    EXPECT_LT(log.size(), 1000u) << "the oldest calls are gone";
    // Cuts off the time up to the first space, leaving the call.
    EXPECT_EQ(log.back().substr(log.back().find(' ') + 1), "DoRS232Send 147 -> 0");
    for (std::size_t index = 1; index < log.size(); ++index) {
        // stoull stops at the space, so whole lines can be compared by their leading time.
        EXPECT_LE(std::stoull(log[index - 1]), std::stoull(log[index])) << "older part first";
    }
    // 171 and 58 went out before the 1000 polls. Their lines are gone from the call log, so this
    // listing must come from the serial record.
    EXPECT_EQ(Tool({"sent"}), "171\n58\n147\n");

    // The last values are 998 % 100 = 98 and 999 % 100 = 99, which the checks on the end of the
    // listing rely on.
    for (int sent = 0; sent < 1000; ++sent) library().send(static_cast<std::uint8_t>(sent % 100));
    for (const char* name : {"serial.log", "serial.log.1"}) {
        // file_size throws when the file is missing, so this also requires that the serial record
        // has rotated.
        EXPECT_LT(fs::file_size(StateFile(name)), kLimit + kLongestLine) << name;
    }
    const std::vector<std::string> sent = LinesOf(Tool({"sent"}));
    ASSERT_GT(sent.size(), 2u);
    EXPECT_EQ(sent.back(), "99");
    EXPECT_EQ(std::stoi(sent[sent.size() - 2]), 98) << "oldest first";
}

// Two ways for the module to stop answering.
enum class Silencing { kUnplugged, kWrongSizeEeprom };

// Each parameter pairs one way of silencing with one entry, which gives 2 x 9 = 18 tests.
class SilentModuleTest : public EmulatorTest, public ::testing::WithParamInterface<std::tuple<Silencing, EntryCall>> {
protected:
    void Silence(Silencing how) {
        if (how == Silencing::kUnplugged) {
            Tool({"unplug"});
        } else {
            // Written past the tool, straight into the state folder. The fill byte is neither 0xFF
            // nor kUntouched, so content mistaken for data would show.
            WriteFile(StateFile("eeprom.bin"), std::string(100, '\x34'));
        }
    }
    // Each way needs its own cure: plugging in does not mend a file of the wrong size, while reset
    // starts a new one.
    void Revive(Silencing how) { Tool({how == Silencing::kUnplugged ? "plug" : "reset"}); }
};

// A module that does not answer: 1 from every entry, nothing sent, stored or
// changed, the caller's byte left as it was.
TEST_P(SilentModuleTest, AnswersOneAndChangesNothing) {
    const auto& [how, entry] = GetParam();
    std::uint8_t byte = 0;
    ASSERT_EQ(library().inPort(&byte), 0);  // loaded and working first
    Silence(how);
    FolderSnapshot before = SnapshotOf(stateFolder());
    // The unanswered call is still logged, so the log has to differ; it is left out here and its
    // last line is checked separately below.
    before.erase("calls.log");

    byte = kUntouched;
    EXPECT_EQ(entry.call(library(), byte), kNotPresent);
    EXPECT_EQ(byte, kUntouched);

    FolderSnapshot after = SnapshotOf(stateFolder());
    after.erase("calls.log");
    EXPECT_EQ(after, before);
    const std::vector<std::string> log = LinesOf(ReadFile(StateFile("calls.log")));
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find(std::string(" ") + entry.name + " "), std::string::npos) << log.back();
    EXPECT_NE(log.back().find(" -> 1"), std::string::npos) << log.back();

    Revive(how);
    EXPECT_EQ(entry.call(library(), byte), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryEntry, SilentModuleTest,
                         ::testing::Combine(::testing::Values(Silencing::kUnplugged, Silencing::kWrongSizeEeprom),
                                            ::testing::ValuesIn(kEveryEntry)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Silencing::kUnplugged ? "Unplugged_"
                                                                                                 : "WrongSize_") +
                                    std::get<1>(info.param).name;
                         });

class WrongSizeEepromTest : public EmulatorTest, public ::testing::WithParamInterface<std::size_t> {};

// Never truncated, padded or read as data; status says why; reset repairs.
TEST_P(WrongSizeEepromTest, IsLeftAloneUntilReset) {
    const std::size_t size = GetParam();
    std::uint8_t byte = 0;
    // Also creates the folder, which WriteFile needs, as it makes none itself.
    ASSERT_EQ(library().eepromRead(0, &byte), 0);
    const std::string damaged(size, '\x34');
    WriteFile(StateFile("eeprom.bin"), damaged);

    byte = kUntouched;
    EXPECT_EQ(library().eepromRead(0, &byte), kNotPresent);
    EXPECT_EQ(byte, kUntouched);
    EXPECT_EQ(library().eepromWrite(0, 50), kNotPresent);
    // A fresh load must not take the damaged file for a new module and overwrite it.
    ReloadLibrary();
    EXPECT_EQ(library().eepromRead(0, &byte), kNotPresent);
    EXPECT_EQ(ReadFile(StateFile("eeprom.bin")), damaged);

    EXPECT_NE(Tool({"status"}).find("eeprom.bin holds " + std::to_string(size) + " bytes instead of 512"),
              std::string::npos);
    const ToolRun readByTool = RunTool({"eeprom", "0"});
    EXPECT_EQ(readByTool.exitCode, 1);
    // The tool's failed read and its status must not have repaired the file on the way.
    EXPECT_EQ(ReadFile(StateFile("eeprom.bin")), damaged);

    Tool({"reset"});
    EXPECT_EQ(ReadFile(StateFile("eeprom.bin")), ErasedEeprom());
    EXPECT_EQ(library().eepromRead(0, &byte), 0);
    EXPECT_EQ(byte, 255);
    EXPECT_NE(Tool({"status"}).find("EEPROM file: ok"), std::string::npos);
}

// Empty, one byte, one to each side of 512, and double. An empty file counts as damaged too, not
// as a new EEPROM.
INSTANTIATE_TEST_SUITE_P(Sizes, WrongSizeEepromTest, ::testing::Values(0, 1, 511, 513, 1024));

}  // namespace
}  // namespace kestrane::usb::emulator::testing
