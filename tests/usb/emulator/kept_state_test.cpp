// The library keeps its state files open from one call to the next; what
// another process does to them meanwhile (the tool, a second library, a
// hand edit) is seen by the very next call, and a file replaced by a link is
// refused as on the first call.

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <regex>

#include "tests/usb/emulator/emulator_test_support.h"

namespace kestrane::usb::emulator::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kNotPresent = AVR309_NOT_PRESENT;
constexpr std::uint8_t kUntouchedPort = 0xA5;

// Every state file in use, so that each is kept open by the library.
void UseEveryFile(LoadedLibrary& library) {
    std::uint8_t byte = 0;
    ASSERT_EQ(library.send(171), 0);
    ASSERT_EQ(library.setOutPort(0x81), 0);
    ASSERT_EQ(library.eepromWrite(9, 40), 0);
    ASSERT_EQ(library.inPort(&byte), 0);
}

std::size_t CountLines(const fs::path& path) { return LinesOf(ReadFile(path)).size(); }

// The text with `from` put in the place of `to`, written over the same file
// (same inode, same length): nothing but its content says it changed.
void RewriteInPlace(const fs::path& path, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    std::string text = ReadFile(path);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, from.size(), to);
    std::fstream stream(path, std::ios::in | std::ios::out | std::ios::binary);
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

struct OutsideChange {
    const char* name;
    std::function<void(const fs::path& folder)> change;
    // What the very next call must find.
    std::function<void(LoadedLibrary& library, const fs::path& folder)> check;
};

void PrintTo(const OutsideChange& change, std::ostream* out) { *out << change.name; }

const OutsideChange kOutsideChanges[] = {
    {"SettingsRewrittenInPlaceAtTheSameLength",
     [](const fs::path& folder) { RewriteInPlace(folder / "settings", "port-output 129", "port-output 130"); },
     [](LoadedLibrary& library, const fs::path&) {
         std::uint8_t byte = 0;
         EXPECT_EQ(library.getOutPort(&byte), 0);
         EXPECT_EQ(byte, 130);
     }},
    {"UnpluggedByTheTool", [](const fs::path&) { EXPECT_EQ(RunTool({"unplug"}).exitCode, 0); },
     [](LoadedLibrary& library, const fs::path&) {
         std::uint8_t byte = 0;
         EXPECT_EQ(library.inPort(&byte), kNotPresent);
     }},
    {"StalledByTheTool",
     [](const fs::path&) {
         EXPECT_EQ(RunTool({"fault", "stall"}).exitCode, 0);
     },
     [](LoadedLibrary& library, const fs::path& folder) {
         const std::string serialBefore = ReadFile(folder / "serial.log");
         EXPECT_EQ(library.send(58), 2);
         EXPECT_EQ(ReadFile(folder / "serial.log"), serialBefore);
     }},
    {"EepromByteStoredByTheTool",
     [](const fs::path&) {
         EXPECT_EQ(RunTool({"eeprom", "9", "77"}).exitCode, 0);
     },
     [](LoadedLibrary& library, const fs::path&) {
         std::uint8_t byte = 0;
         EXPECT_EQ(library.eepromRead(9, &byte), 0);
         EXPECT_EQ(byte, 77);
     }},
    {"EepromResetByTheTool", [](const fs::path&) { EXPECT_EQ(RunTool({"reset"}).exitCode, 0); },
     [](LoadedLibrary& library, const fs::path&) {
         std::uint8_t byte = 0;
         EXPECT_EQ(library.eepromRead(9, &byte), 0);
         EXPECT_EQ(byte, 255);
     }},
    {"EepromByteRewrittenInPlace",
     [](const fs::path& folder) { RewriteInPlace(folder / "eeprom.bin", std::string(1, '\x28'), "\x41"); },
     [](LoadedLibrary& library, const fs::path&) {
         std::uint8_t byte = 0;
         EXPECT_EQ(library.eepromRead(9, &byte), 0);
         EXPECT_EQ(byte, 0x41);
     }},
    {"EepromReplacedByAShortFile",
     [](const fs::path& folder) {
         WriteFile(folder / "other", std::string(100, '\0'));
         fs::rename(folder / "other", folder / "eeprom.bin");
     },
     [](LoadedLibrary& library, const fs::path&) {
         std::uint8_t byte = 0;
         EXPECT_EQ(library.inPort(&byte), kNotPresent);
     }},
    {"CallLogRemoved", [](const fs::path& folder) { fs::remove(folder / "calls.log"); },
     [](LoadedLibrary& library, const fs::path& folder) {
         std::uint8_t byte = 0;
         EXPECT_EQ(library.inPort(&byte), 0);
         const std::vector<std::string> lines = LinesOf(ReadFile(folder / "calls.log"));
         ASSERT_EQ(lines.size(), 1u);
         EXPECT_TRUE(Contains(lines[0], " DoGetInDataPort -> 0 ")) << lines[0];
     }},
    // As a second library's rotation does.
    {"CallLogMovedToItsOlderFile",
     [](const fs::path& folder) { fs::rename(folder / "calls.log", folder / "calls.log.1"); },
     [](LoadedLibrary& library, const fs::path& folder) {
         const std::string older = ReadFile(folder / "calls.log.1");
         std::uint8_t byte = 0;
         EXPECT_EQ(library.inPort(&byte), 0);
         EXPECT_EQ(ReadFile(folder / "calls.log.1"), older);
         EXPECT_EQ(CountLines(folder / "calls.log"), 1u);
     }},
    {"SerialRecordMovedToItsOlderFile",
     [](const fs::path& folder) { fs::rename(folder / "serial.log", folder / "serial.log.1"); },
     [](LoadedLibrary& library, const fs::path& folder) {
         const std::string older = ReadFile(folder / "serial.log.1");
         EXPECT_EQ(library.send(58), 0);
         EXPECT_EQ(ReadFile(folder / "serial.log.1"), older);
         const std::vector<std::string> lines = LinesOf(ReadFile(folder / "serial.log"));
         ASSERT_EQ(lines.size(), 1u);
         EXPECT_TRUE(std::regex_match(lines[0], std::regex("[0-9]+ 58"))) << lines[0];
     }},
    {"RecordsClearedByTheTool", [](const fs::path&) { EXPECT_EQ(RunTool({"clear"}).exitCode, 0); },
     [](LoadedLibrary& library, const fs::path& folder) {
         EXPECT_EQ(library.send(58), 0);
         EXPECT_EQ(CountLines(folder / "serial.log"), 1u);
         EXPECT_EQ(CountLines(folder / "calls.log"), 1u);
     }},
    {"LockRemoved", [](const fs::path& folder) { fs::remove(folder / "lock"); },
     [](LoadedLibrary& library, const fs::path& folder) {
         std::uint8_t byte = 0;
         EXPECT_EQ(library.inPort(&byte), 0);
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "lock")));
     }},
};

class OutsideChangeTest : public EmulatorTest, public ::testing::WithParamInterface<OutsideChange> {};

TEST_P(OutsideChangeTest, IsSeenByTheNextCall) {
    UseEveryFile(library());
    GetParam().change(stateFolder());
    GetParam().check(library(), stateFolder());
}

INSTANTIATE_TEST_SUITE_P(Changes, OutsideChangeTest, ::testing::ValuesIn(kOutsideChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// The folder the library works in is taken away under it; the next call
// works in whatever the path names then.
struct FolderReplacement {
    const char* name;
    bool keepOldFolder;  // moved aside, rather than removed
    bool unplugged;      // the new folder's module, made by the tool
};

void PrintTo(const FolderReplacement& replacement, std::ostream* out) { *out << replacement.name; }

class FolderReplacementTest : public EmulatorTest, public ::testing::WithParamInterface<FolderReplacement> {};

TEST_P(FolderReplacementTest, NextCallWorksInTheNewFolder) {
    UseEveryFile(library());
    const fs::path aside = scratchFolder() / "aside";
    if (GetParam().keepOldFolder) {
        fs::rename(stateFolder(), aside);
    } else {
        fs::remove_all(stateFolder());
    }
    if (GetParam().unplugged) {
        EXPECT_EQ(RunTool({"unplug"}).exitCode, 0);
    }
    const std::string oldCalls = GetParam().keepOldFolder ? ReadFile(aside / "calls.log") : std::string();

    std::uint8_t byte = 0;
    EXPECT_EQ(library().inPort(&byte), GetParam().unplugged ? kNotPresent : 0);
    const std::vector<std::string> lines = LinesOf(ReadFile(StateFile("calls.log")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Contains(lines[0], " DoGetInDataPort -> ")) << lines[0];
    EXPECT_EQ(library().eepromRead(9, &byte), GetParam().unplugged ? kNotPresent : 0);
    if (!GetParam().unplugged) {
        EXPECT_EQ(byte, 255) << "the old folder's EEPROM was used";
    }
    if (GetParam().keepOldFolder) {
        EXPECT_EQ(ReadFile(aside / "calls.log"), oldCalls);
    }
}

INSTANTIATE_TEST_SUITE_P(Replacements, FolderReplacementTest,
                         ::testing::Values(FolderReplacement{"Removed", false, false},
                                           FolderReplacement{"MovedAsideAndMadeAnewByTheTool", true, true},
                                           FolderReplacement{"RemovedAndMadeAnewByTheTool", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A kept file replaced by a symbolic link: the next call refuses it, says so,
// and leaves what the link points to as it was.
struct ReplacedByLink {
    const char* file;
    std::function<std::int32_t(LoadedLibrary&)> call;
    std::int32_t result;
};

void PrintTo(const ReplacedByLink& replaced, std::ostream* out) { *out << replaced.file; }

std::int32_t PollInPort(LoadedLibrary& library) {
    std::uint8_t byte = 0;
    return library.inPort(&byte);
}

class ReplacedByLinkTest : public EmulatorTest, public ::testing::WithParamInterface<ReplacedByLink> {};

TEST_P(ReplacedByLinkTest, IsRefusedByTheNextCall) {
    UseEveryFile(library());
    const fs::path victim = scratchFolder() / "victim";
    const std::string victimContent = ReadFile(StateFile(GetParam().file));
    WriteFile(victim, victimContent);
    const fs::path link = stateFolder() / "link";
    fs::create_symlink(victim, link);
    fs::rename(link, StateFile(GetParam().file));

    ::testing::internal::CaptureStderr();
    const std::int32_t result = GetParam().call(library());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, GetParam().result);
    EXPECT_EQ(ReadFile(victim), victimContent);
    EXPECT_TRUE(Contains(said, std::string(GetParam().file) + ": is a symbolic link, not followed") ||
                Contains(said, std::string(GetParam().file) + " is a symbolic link, not followed"))
        << said;
}

INSTANTIATE_TEST_SUITE_P(
    StateFiles, ReplacedByLinkTest,
    ::testing::Values(ReplacedByLink{"lock", PollInPort, kNotPresent},
                      ReplacedByLink{"settings", PollInPort, kNotPresent},
                      ReplacedByLink{"eeprom.bin", PollInPort, kNotPresent}, ReplacedByLink{"calls.log", PollInPort, 0},
                      ReplacedByLink{"serial.log", [](LoadedLibrary& library) { return library.send(58); },
                                     kNotPresent}),
    [](const auto& info) { return std::regex_replace(info.param.file, std::regex(R"(\.)"), "_"); });

// Two processes calling at once on one folder, each keeping its files: the
// lock keeps them apart and every line lands in the current record, none in
// a file the other moved aside. A child forked after the library was used
// must not share its parent's lock or the changes it was told of.
class TwoProcessTest : public EmulatorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoProcessTest, KeepTheRecordsWhole) {
    constexpr std::uint64_t kLimit = 3000;
    constexpr std::uint64_t kLongestLine = 64;
    constexpr int kPolls = 300;
    constexpr int kSends = 50;  // fewer serial lines than fill one record
    setenv("AVR309_EMULATOR_RECORD_LIMIT", std::to_string(kLimit).c_str(), 1);
    ReloadLibrary();
    std::uint8_t byte = 0;
    const bool usedBeforeFork = GetParam();
    if (usedBeforeFork) {
        ASSERT_EQ(library().inPort(&byte), 0);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    int refused = 0;
    for (int call = 0; call < kPolls; ++call) {
        refused += library().inPort(&byte) != 0;
        if (call % (kPolls / kSends) == 0) refused += library().send(child == 0 ? 100 : 101) != 0;
    }
    if (child == 0) _exit(refused == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process's calls failed";
    EXPECT_EQ(refused, 0);

    for (const char* name : {"calls.log", "calls.log.1"}) {
        EXPECT_LT(fs::file_size(StateFile(name)), kLimit + kLongestLine) << name;
        for (const std::string& line : LinesOf(ReadFile(StateFile(name)))) {
            EXPECT_TRUE(
                std::regex_match(line, std::regex("[0-9]+ (DoGetInDataPort -> 0 [0-9]+|DoRS232Send 10[01] -> 0)")))
                << name << ": " << line;
        }
    }
    const std::vector<std::string> serial = LinesOf(ReadFile(StateFile("serial.log")));
    EXPECT_EQ(serial.size(), 2u * kSends);
    EXPECT_FALSE(fs::exists(StateFile("serial.log.1")));
}

// The child takes no part of what its parent was told: a change it makes,
// and then calls on, is still seen by the parent's next call.
TEST_F(TwoProcessTest, ChangeByAChildForkedAfterUseIsSeenByTheParent) {
    std::uint8_t byte = kUntouchedPort;
    ASSERT_EQ(library().getOutPort(&byte), 0);
    ASSERT_EQ(byte, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool done = library().setOutPort(0x42) == 0 && library().inPort(&byte) == 0;
        _exit(done ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(library().getOutPort(&byte), 0);
    EXPECT_EQ(byte, 0x42);
}

INSTANTIATE_TEST_SUITE_P(Forks, TwoProcessTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "ForkedAfterUse" : "ForkedBeforeUse");
});

}  // namespace
}  // namespace kestrane::usb::emulator::testing
