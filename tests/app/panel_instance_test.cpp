// Which lock a start takes once it has bound the library: on our emulator,
// whichever path reaches its library, the state folder it keeps its module
// in; on any other library, the library's own file; nothing when nothing
// could be bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/panel_instance.h"
#include "os/instance_lock.h"
#include "tests/support/scratch_folder.h"

namespace kestrane::app {
namespace {

namespace fs = std::filesystem;
using kestrane::testing::ScratchFolder;
using usb::binding::Avr309Library;
using usb::binding::ModuleLibraryChoice;
using usb::binding::ModuleLibraryError;

struct Expected {
    os::LockedThing thing;
    fs::path path;  // under the scratch folder's root, or absolute
};

struct LockChoiceCase {
    const char* name;
    std::function<fs::path(const fs::path& root)> library;  // the exact file chosen
    const char* stateFolder;                                // under the root; nullptr: the emulator has none
    std::optional<Expected> expected;
    const char* drive;  // how the message names it
};

void PrintTo(const LockChoiceCase& lockCase, std::ostream* out) { *out << lockCase.name; }

fs::path Emulator(const fs::path&) { return EMULATOR_PATH; }

fs::path LinkedEmulator(const fs::path& root) {
    fs::create_symlink(EMULATOR_PATH, root / "libAVR309.so");
    return root / "libAVR309.so";
}

// A library of another maker, with every entry and without the emulator's mark.
fs::path OtherLibrary(const fs::path& root) {
    fs::create_directories(root / "vendor");
    fs::copy_file(OTHER_LIBRARY_PATH, root / "vendor" / "libAVR309.so");
    return root / "vendor" / "libAVR309.so";
}

const LockChoiceCase kLockChoiceCases[] = {
    {"the emulator's library", Emulator, "state", Expected{os::LockedThing::kStateFolder, "state"},
     "the emulator's state folder "},
    {"the emulator's library through a link", LinkedEmulator, "state", Expected{os::LockedThing::kStateFolder, "state"},
     "the emulator's state folder "},
    {"the emulator's library on another state folder", Emulator, "other-state",
     Expected{os::LockedThing::kStateFolder, "other-state"}, "the emulator's state folder "},
    {"the emulator's library without a state folder", Emulator, nullptr, std::nullopt, ""},
    {"another maker's library", OtherLibrary, "state", Expected{os::LockedThing::kModuleLibrary, "vendor/libAVR309.so"},
     "the module library "},
    {"nothing to bind", [](const fs::path&) { return fs::path(); }, "state", std::nullopt, ""},
};

class PanelLock : public ::testing::TestWithParam<LockChoiceCase> {};

TEST_P(PanelLock, NamesWhatThePanelDrives) {
    const ScratchFolder scratch;
    const LockChoiceCase& lockCase = GetParam();
    Avr309Library module(ModuleLibraryChoice::ExactFile(lockCase.library(scratch.path())));
    try {
        module.Bind();
    } catch (const ModuleLibraryError&) {
        // Nothing bound: the lock is chosen from that all the same.
    }
    std::optional<fs::path> stateFolder;
    if (lockCase.stateFolder != nullptr) stateFolder = scratch.path() / lockCase.stateFolder;
    const std::optional<PanelLockChoice> lock = ChoosePanelLock(module, stateFolder);
    ASSERT_EQ(lock.has_value(), lockCase.expected.has_value());
    if (!lock) return;
    const fs::path expectedPath = scratch.path() / lockCase.expected->path;
    EXPECT_EQ(lock->name, os::InstanceLockName(lockCase.expected->thing, expectedPath));
    EXPECT_EQ(lock->drive.rfind(lockCase.drive, 0), 0u) << lock->drive;
    EXPECT_NE(lock->drive.find(lockCase.expected->path.filename().string()), std::string::npos) << lock->drive;
    const std::string message = AlreadyRunningMessage(*lock);
    EXPECT_NE(message.find("already running on " + lock->drive), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Libraries, PanelLock, ::testing::ValuesIn(kLockChoiceCases));

}  // namespace
}  // namespace kestrane::app
