// The lock of one panel per module: its name follows the file or folder the
// system resolves, not the path's spelling, and a lock held is refused to
// every other taker until it is let go.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "os/instance_lock.h"
#include "tests/support/scratch_folder.h"

namespace kestrane::os {
namespace {

namespace fs = std::filesystem;
using kestrane::testing::ScratchFolder;
using kestrane::testing::WriteFileContent;

// A path together with what it is taken for, since the lock's name depends on both.
struct Named {
    LockedThing thing;
    fs::path path;
};

// Two ways to name something, and whether their lock names must agree. The paths are made inside
// the test because they depend on its scratch folder.
struct LockNameCase {
    const char* name;
    // Makes what the two paths name under the scratch folder's root.
    std::function<std::pair<Named, Named>(const fs::path& root)> make;
    bool same;
};

void PrintTo(const LockNameCase& lockCase, std::ostream* out) { *out << lockCase.name; }

// Makes the folder as well as a file in it, so the path can be resolved to something that exists.
fs::path Library(const fs::path& folder) {
    fs::create_directories(folder);
    WriteFileContent(folder / "libAVR309.so", "library");
    return folder / "libAVR309.so";
}

const LockNameCase kLockNameCases[] = {
    {"the same library through a link to its folder",
     [](const fs::path& root) {
         const fs::path file = Library(root / "lib");
         // Both paths end in the same file name and differ only in the folder part, so the link
         // has to be followed in the middle of the path.
         fs::create_directory_symlink(root / "lib", root / "linked");
         return std::pair{Named{LockedThing::kModuleLibrary, file},
                          Named{LockedThing::kModuleLibrary, root / "linked" / "libAVR309.so"}};
     },
     true},
    {"the same library through a link to the file",
     [](const fs::path& root) {
         const fs::path file = Library(root / "lib");
         // Here the last component itself is the link.
         fs::create_symlink(file, root / "libAVR309.so");
         return std::pair{Named{LockedThing::kModuleLibrary, file},
                          Named{LockedThing::kModuleLibrary, root / "libAVR309.so"}};
     },
     true},
    {"the same library through '.' and '..'",
     [](const fs::path& root) {
         const fs::path file = Library(root / "lib");
         // "other" has to exist, because the system resolves ".." by first entering the folder
         // before it.
         fs::create_directories(root / "other");
         return std::pair{Named{LockedThing::kModuleLibrary, file},
                          Named{LockedThing::kModuleLibrary, root / "other" / ".." / "lib" / "." / "libAVR309.so"}};
     },
     true},
    {"a state folder with a trailing separator",
     [](const fs::path& root) {
         fs::create_directories(root / "state");
         // std::filesystem sees an empty last component in "state/", so the two paths compare
         // unequal although they name one folder.
         return std::pair{Named{LockedThing::kStateFolder, root / "state"},
                          Named{LockedThing::kStateFolder, fs::path((root / "state").string() + "/")}};
     },
     true},
    {"a state folder not made yet, through a link to its parent",
     [](const fs::path& root) {
         // Only the parent is made. The state folder cannot be resolved itself, so the names agree
         // only if its existing parent is resolved and "state" is kept after it.
         fs::create_directories(root / "parent");
         fs::create_directory_symlink(root / "parent", root / "linked");
         return std::pair{Named{LockedThing::kStateFolder, root / "parent" / "state"},
                          Named{LockedThing::kStateFolder, root / "linked" / "state"}};
     },
     true},
    {"two state folders",
     [](const fs::path& root) {
         return std::pair{Named{LockedThing::kStateFolder, root / "state-1"},
                          Named{LockedThing::kStateFolder, root / "state-2"}};
     },
     false},
    {"two libraries of one name in two folders",
     [](const fs::path& root) {
         // File name and content are the same in both folders, so only the folder can tell the two
         // names apart.
         return std::pair{Named{LockedThing::kModuleLibrary, Library(root / "a")},
                          Named{LockedThing::kModuleLibrary, Library(root / "b")}};
     },
     false},
    {"a library and a state folder of one path",
     [](const fs::path& root) {
         // One path taken as two kinds of thing: the kind alone must make the names differ.
         const fs::path file = Library(root / "lib");
         return std::pair{Named{LockedThing::kModuleLibrary, file}, Named{LockedThing::kStateFolder, file}};
     },
     false},
};

class LockName : public ::testing::TestWithParam<LockNameCase> {};

TEST_P(LockName, FollowsWhatThePathResolvesTo) {
    // Lives until the end of the test, so links and files are still there when the names are
    // worked out.
    const ScratchFolder scratch;
    const auto [first, second] = GetParam().make(scratch.path());
    const std::string firstName = InstanceLockName(first.thing, first.path);
    const std::string secondName = InstanceLockName(second.thing, second.path);
    if (GetParam().same) {
        EXPECT_EQ(firstName, secondName);
    } else {
        EXPECT_NE(firstName, secondName);
    }
}

// Without a name generator the tests are numbered 0 to 7; the case names hold spaces, which a test
// name may not, and show through PrintTo instead.
INSTANTIATE_TEST_SUITE_P(Paths, LockName, ::testing::ValuesIn(kLockNameCases));

// Lets through ASCII letters, digits, '.', '_' and '-' only. Comparing ranges keeps the locale out
// of it, and every byte of a multi-byte UTF-8 character is refused.
bool PlainName(const std::string& name) {
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

// Stands beside the parameterised tests of the same name without a clash, since those are
// registered as Paths/LockName.
TEST(LockName, IsAShortPlainNameForAnyPath) {
    const ScratchFolder scratch;
    // None of these is created. They bring spaces, non-ASCII letters, a control character,
    // characters special to a shell or to Windows, and a component of 400 bytes, longer than the
    // 255 that Linux file systems commonly allow.
    const fs::path awkward[] = {scratch.path() / "a folder with spaces" / "état \xE2\x80\x94 \x01",
                                scratch.path() / std::string(400, 'x'), scratch.path() / "a\\b:c*d?e"};
    for (const fs::path& path : awkward) {
        for (const LockedThing thing : {LockedThing::kModuleLibrary, LockedThing::kStateFolder}) {
            const std::string name = InstanceLockName(thing, path);
            EXPECT_TRUE(PlainName(name)) << name;
            // The lock's file is named after this with ".lock" added, so 100 leaves ample room
            // below that limit.
            EXPECT_LE(name.size(), 100u) << name;
        }
    }
}

// A name of the scratch folder's, so that no real panel's lock is touched.
std::string ScratchLockName(const ScratchFolder& scratch, const char* what) {
    return InstanceLockName(LockedThing::kStateFolder, scratch.path() / what);
}

TEST(InstanceLock, IsRefusedToEveryOtherTakerWhileHeld) {
    const ScratchFolder scratch;
    const std::string name = ScratchLockName(scratch, "state");
    const InstanceLock first = InstanceLock::Take(name);
    // ASSERT, because the refusal checked next means nothing unless the first lock is really held.
    ASSERT_EQ(first.outcome(), InstanceLock::Outcome::kHeld) << first.failure();
    // The second taker is in the same process, so the lock has to keep out more than other
    // processes.
    EXPECT_EQ(InstanceLock::Take(name).outcome(), InstanceLock::Outcome::kHeldElsewhere);
    // Another name is still free while the first is held: the refusal goes by name and is not for
    // all panels at once.
    const InstanceLock other = InstanceLock::Take(ScratchLockName(scratch, "other-state"));
    EXPECT_EQ(other.outcome(), InstanceLock::Outcome::kHeld) << other.failure();
}

TEST(InstanceLock, IsFreeOnceLetGo) {
    const ScratchFolder scratch;
    const std::string name = ScratchLockName(scratch, "state");
    // Held in an optional so that reset can let the lock go in the middle of the test.
    std::optional<InstanceLock> first = InstanceLock::Take(name);
    ASSERT_EQ(first->outcome(), InstanceLock::Outcome::kHeld) << first->failure();
    // The lock file goes with its lock: the shared folder keeps nothing of
    // a panel that has ended.
    const fs::path file = fs::path("/tmp/kestrane-panels") / (name + ".lock");
    // Seen while the lock is held, so that its absence after the reset shows a removal and not a
    // wrong path.
    EXPECT_TRUE(fs::exists(file));
    first.reset();
    EXPECT_FALSE(fs::exists(file));
    // The name can be taken again although its file has just gone.
    const InstanceLock again = InstanceLock::Take(name);
    EXPECT_EQ(again.outcome(), InstanceLock::Outcome::kHeld) << again.failure();
}

}  // namespace
}  // namespace kestrane::os
