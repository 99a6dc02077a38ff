// What stands in a state file's place is never followed or waited on: a link
// planted there leaves what it points to as it was, a FIFO or a directory is
// refused at once, and each message names the file and why.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <regex>
#include <thread>

#include "tests/usb/emulator/emulator_test_support.h"
#include "usb/emulator/state_folder.h"

namespace kestrane::usb::emulator::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int32_t kNotPresent = AVR309_NOT_PRESENT;
const std::string kVictimContent = "a file outside the state folder\n";

// Every library entry called once; false if any took longer than the bound.
// A call that hangs is left behind on its thread rather than hanging the test.
bool EveryEntryReturnsWithin(LoadedLibrary& library, std::chrono::milliseconds bound) {
    for (const EntryCall& entry : kEveryEntry) {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> returned = done->get_future();
        std::thread([&library, &entry, done] {
            std::uint8_t byte = 0;
            entry.call(library, byte);
            done->set_value();
        }).detach();
        if (returned.wait_for(bound) != std::future_status::ready) {
            ADD_FAILURE() << entry.name << " did not return within " << bound.count() << " ms";
            return false;
        }
    }
    return true;
}

// Everything a run printed, both streams.
std::string OutputOf(const ToolRun& run) { return run.out + run.err; }

struct PlantedLink {
    const char* file;
    bool dangling;      // the link points to nothing, which must not come to be
    bool hard = false;  // a second name of the victim, not a symbolic link
};

void PrintTo(const PlantedLink& link, std::ostream* out) {
    *out << link.file << (link.dangling ? " dangling" : "") << (link.hard ? " hard" : "");
}

class PlantedLinkTest : public EmulatorTest, public ::testing::WithParamInterface<PlantedLink> {
protected:
    void SetUp() override {
        EmulatorTest::SetUp();
        // Every call moves its record to the ".1" file, so links there are met.
        setenv("AVR309_EMULATOR_RECORD_LIMIT", "20", 1);
        ReloadLibrary();
        ASSERT_EQ(library().send(171), 0);
        victim_ = scratchFolder() / "victim";
        if (!GetParam().dangling) WriteFile(victim_, kVictimContent);
        const fs::path planted = StateFile(GetParam().file);
        fs::remove(planted);
        if (GetParam().hard) {
            fs::create_hard_link(victim_, planted);
        } else {
            fs::create_symlink(victim_, planted);
        }
    }

    void ExpectVictimUnchanged(const std::string& after) {
        if (GetParam().dangling) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(victim_))) << "the link's target was created " << after;
        } else {
            EXPECT_EQ(ReadFile(victim_), kVictimContent) << "the victim changed " << after;
        }
    }

    fs::path victim_;
};

TEST_P(PlantedLinkTest, LeavesTheTargetAsItWasAndSaysTheFileIsALink) {
    std::string said;
    // The file named and the reason, in the tools' own words.
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"status"}, {"log"}, {"sent"}, {"plug"}, {"eeprom", "0"}}) {
        said += OutputOf(RunToolWith(command, {}));
        ExpectVictimUnchanged("by " + command[0]);
    }
    EXPECT_TRUE(EveryEntryReturnsWithin(library(), 2000ms));
    ExpectVictimUnchanged("by the library's calls");
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"eeprom", "1", "7"}, {"delay", "0"}, {"clear"}, {"reset"}}) {
        said += OutputOf(RunToolWith(command, {}));
        ExpectVictimUnchanged("by " + command[0]);
    }
    const std::regex namesTheLink(
        std::regex_replace(GetParam().file, std::regex(R"(\.)"), R"(\.)") +
        (GetParam().hard ? ":? has another name \\(a hard link\\), not used" : ":? is a symbolic link, not followed"));
    EXPECT_TRUE(std::regex_search(said, namesTheLink)) << said;

    // Repair takes the link itself away; after it and reset all is sound.
    RunToolWith({"repair"}, {});
    Tool({"reset"});
    ExpectVictimUnchanged("by repair and reset");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(StateFile(GetParam().file))) ||
                !fs::exists(fs::symlink_status(StateFile(GetParam().file))));
    std::uint8_t byte = 0;
    EXPECT_EQ(library().eepromRead(0, &byte), 0);
    EXPECT_EQ(byte, 255);
}

INSTANTIATE_TEST_SUITE_P(StateFiles, PlantedLinkTest,
                         ::testing::Values(PlantedLink{"eeprom.bin.new", false}, PlantedLink{"settings.new", false},
                                           PlantedLink{"eeprom.bin", false}, PlantedLink{"calls.log", false},
                                           PlantedLink{"calls.log.1", false}, PlantedLink{"serial.log", false},
                                           PlantedLink{"lock", false}, PlantedLink{"lock", true},
                                           PlantedLink{"settings", true}, PlantedLink{"calls.log", false, true},
                                           PlantedLink{"serial.log", false, true},
                                           PlantedLink{"settings", false, true}),
                         [](const auto& info) {
                             std::string name = std::regex_replace(info.param.file, std::regex(R"(\.)"), "_");
                             return name + (info.param.dangling ? "_Dangling" : "") + (info.param.hard ? "_Hard" : "");
                         });

enum class Kind { kFifo, kDirectory, kDevZeroLink };

struct WrongKind {
    const char* file;
    Kind kind;
    const char* said;    // how the messages call what stands there
    bool modulePresent;  // whether the module still answers the calls
};

void PrintTo(const WrongKind& wrong, std::ostream* out) { *out << wrong.file << " " << wrong.said; }

std::string NameOf(const WrongKind& wrong) {
    constexpr std::array<const char*, 3> kKinds = {"Fifo", "Directory", "DevZeroLink"};
    return std::regex_replace(wrong.file, std::regex(R"(\.)"), "_") + "_" + kKinds[static_cast<int>(wrong.kind)];
}

class WrongKindTest : public EmulatorTest, public ::testing::WithParamInterface<WrongKind> {};

// Nothing hangs, nothing reads without end; the library and the tool say
// what stands there.
TEST_P(WrongKindTest, IsRefusedAtOnceWithWhatItIs) {
    const WrongKind& wrong = GetParam();
    std::uint8_t byte = 0;
    ASSERT_EQ(library().send(171), 0);
    const fs::path path = StateFile(wrong.file);
    fs::remove(path);
    switch (wrong.kind) {
        case Kind::kFifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
        case Kind::kDirectory: fs::create_directory(path); break;
        case Kind::kDevZeroLink: fs::create_symlink("/dev/zero", path); break;
    }

    ::testing::internal::CaptureStderr();
    const bool returned = EveryEntryReturnsWithin(library(), 2000ms);
    const std::string libraryOutput = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(returned);
    EXPECT_EQ(library().inPort(&byte) == kNotPresent, !wrong.modulePresent);
    EXPECT_TRUE(Contains(libraryOutput, std::string(wrong.file) + ": is " + wrong.said) ||
                Contains(libraryOutput, std::string(wrong.file) + " is " + wrong.said))
        << libraryOutput;

    std::string said;
    for (const char* command : {"status", "log", "sent"}) {
        const ToolRun run = RunToolWith({command}, {});
        EXPECT_NE(run.exitCode, kHung) << command << " hung";
        said += OutputOf(run);
    }
    EXPECT_TRUE(Contains(said, std::string(wrong.file) + ": is " + wrong.said) ||
                Contains(said, std::string(wrong.file) + " is " + wrong.said))
        << said;
    EXPECT_FALSE(Contains(said, "basic_filebuf")) << said;
}

INSTANTIATE_TEST_SUITE_P(StateFiles, WrongKindTest,
                         ::testing::Values(WrongKind{"calls.log", Kind::kFifo, "a FIFO", true},
                                           WrongKind{"serial.log", Kind::kFifo, "a FIFO", true},
                                           WrongKind{"settings", Kind::kFifo, "a FIFO", false},
                                           WrongKind{"eeprom.bin", Kind::kFifo, "a FIFO", false},
                                           WrongKind{"lock", Kind::kFifo, "a FIFO", false},
                                           WrongKind{"calls.log", Kind::kDevZeroLink, "a symbolic link", true},
                                           WrongKind{"serial.log", Kind::kDevZeroLink, "a symbolic link", true},
                                           WrongKind{"calls.log", Kind::kDirectory, "a directory", true},
                                           WrongKind{"settings", Kind::kDirectory, "a directory", false},
                                           WrongKind{"eeprom.bin", Kind::kDirectory, "a directory", false}),
                         [](const auto& info) { return NameOf(info.param); });

// Permissions: the message gives the system's reason and the way out that
// fits it. Root passes every permission, so the tool then runs as nobody.
class PermissionTest : public EmulatorTest {
protected:
    void SetUp() override {
        EmulatorTest::SetUp();
        if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
        ASSERT_EQ(library().eepromWrite(0, 52), 0);
        if (geteuid() == 0) {
            fs::permissions(scratchFolder(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratchFolder())) {
                ASSERT_EQ(chown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
            }
        }
    }
};

TEST_F(PermissionTest, ClosedEepromAdvisesChmodNotReset) {
    ASSERT_EQ(chmod(StateFile("eeprom.bin").c_str(), 0), 0);
    const ToolRun run = RunToolWith({"eeprom", "0"}, {}, {}, true);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "eeprom.bin cannot be opened: Permission denied")) << run.err;
    EXPECT_TRUE(Contains(run.err, "chmod")) << run.err;
    EXPECT_FALSE(Contains(run.err, "reset")) << run.err;
    ASSERT_EQ(chmod(StateFile("eeprom.bin").c_str(), 0644), 0);
    EXPECT_EQ(Tool({"eeprom", "0"}), "52\n");
}

TEST_F(PermissionTest, ReadOnlyFolderSaysWhichFileCannotBeWrittenAndWhy) {
    const std::string before = ReadFile(StateFile("settings"));
    ASSERT_EQ(chmod(stateFolder().c_str(), 0555), 0);
    const ToolRun run = RunToolWith({"unplug"}, {}, {}, true);
    ASSERT_EQ(chmod(stateFolder().c_str(), 0755), 0);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, "cannot write " + StateFile("settings").string())) << run.err;
    EXPECT_TRUE(Contains(run.err, "Permission denied")) << run.err;
    EXPECT_EQ(ReadFile(StateFile("settings")), before);
}

struct RelativeFolder {
    const char* label;
    kestrane::testing::EnvironmentChanges environment;
    const char* refusal;  // nullptr: accepted, under HOME
};

void PrintTo(const RelativeFolder& relative, std::ostream* out) { *out << relative.label; }

class RelativeFolderTest : public EmulatorTest, public ::testing::WithParamInterface<RelativeFolder> {};

// Never under the current folder: refused, or (XDG) ignored.
TEST_P(RelativeFolderTest, NeverPutsStateUnderTheCurrentFolder) {
    const fs::path current = scratchFolder() / "current";
    const fs::path home = scratchFolder() / "home";
    fs::create_directories(current);
    kestrane::testing::EnvironmentChanges environment = GetParam().environment;
    environment.try_emplace("HOME", home.string());
    environment.try_emplace("AVR309_EMULATOR_DIR", std::nullopt);
    environment.try_emplace("XDG_STATE_HOME", std::nullopt);

    const ToolRun run = RunToolWith({"status"}, environment, current);
    EXPECT_TRUE(fs::is_empty(current)) << "state was put under the current folder";
    if (GetParam().refusal != nullptr) {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(Contains(run.err, GetParam().refusal)) << run.err;
    } else {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(Contains(run.out, "state folder: " + (home / ".local/state/avr309-emulator").string() + "\n"))
            << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Environments, RelativeFolderTest,
    ::testing::Values(RelativeFolder{"RelativeEmulatorDir",
                                     {{"AVR309_EMULATOR_DIR", "state"}},
                                     "AVR309_EMULATOR_DIR is not an absolute path"},
                      RelativeFolder{"RelativeHome", {{"HOME", "home"}}, "HOME is not an absolute path"},
                      RelativeFolder{"RelativeXdgStateHomeIgnored", {{"XDG_STATE_HOME", "state"}}, nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// The library on a relative folder: the module is absent and the current
// folder stays empty.
using RelativeLibraryFolderTest = EmulatorTest;

TEST_F(RelativeLibraryFolderTest, IsRefusedAndTheModuleIsAbsent) {
    const fs::path current = scratchFolder() / "current";
    fs::create_directories(current);
    const fs::path previous = fs::current_path();
    fs::current_path(current);
    setenv("AVR309_EMULATOR_DIR", "state", 1);
    ReloadLibrary();
    std::uint8_t byte = 0;
    ::testing::internal::CaptureStderr();
    const std::int32_t result = library().inPort(&byte);
    const std::string said = ::testing::internal::GetCapturedStderr();
    fs::current_path(previous);
    EXPECT_EQ(result, kNotPresent);
    EXPECT_TRUE(fs::is_empty(current));
    EXPECT_TRUE(Contains(said, "AVR309_EMULATOR_DIR is not an absolute path")) << said;
}

}  // namespace
}  // namespace kestrane::usb::emulator::testing
