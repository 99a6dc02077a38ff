// Files made in a folder a group shares: with umask 022 a group-writable
// folder (setgid, so that its files are in its group) still gets files its
// group can write, as far as the request and the folder allow; a private
// folder, a file asked for as private and a file that was there already keep
// what they have.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/safe_file.h"
#include "tests/support/file_modes.h"
#include "tests/support/scratch_folder.h"

namespace kestrane::os::testing {
namespace {

namespace fs = std::filesystem;
using kestrane::testing::ModeOf;
using kestrane::testing::Umask;

struct ModeCase {
    const char* name;
    std::uint32_t given;
    std::uint32_t requested;
    FolderGrant folder;
    std::uint32_t expected;
};

void PrintTo(const ModeCase& row, std::ostream* out) { *out << row.name; }

class ModeForNewFileTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeForNewFileTest, GivesTheGroupWhatTheRequestAndTheFolderAllow) {
    const ModeCase& row = GetParam();
    EXPECT_EQ(ModeForNewFile(row.given, row.requested, row.folder), row.expected) << std::oct << row.expected;
}

INSTANTIATE_TEST_SUITE_P(Rule, ModeForNewFileTest,
                         ::testing::Values(ModeCase{"SharedFolderGivesGroupWriteBack", 0640, 0660, {02770, true}, 0660},
                                           ModeCase{
                                               "SharedFolderWithoutSetgidButSameGroup", 0640, 0660, {0770, true}, 0660},
                                           ModeCase{"FileInAnotherGroupKeepsItsMode", 0640, 0660, {02770, false}, 0640},
                                           ModeCase{"PrivateFolderKeepsTheUmask", 0640, 0660, {0700, true}, 0640},
                                           ModeCase{"GroupReadableFolderIsNotShared", 0640, 0660, {02750, true}, 0640},
                                           ModeCase{"PrivateFileStaysPrivate", 0600, 0600, {02770, true}, 0600},
                                           ModeCase{"NeverMoreThanRequested", 0644, 0644, {02770, true}, 0644},
                                           ModeCase{"NeverMoreThanTheFolderGrants", 0600, 0660, {02730, true}, 0620},
                                           ModeCase{"StrictUmaskLeavesOthersOut", 0600, 0666, {02770, true}, 0660}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CreationCase {
    const char* name;
    OpenMode mode;
    std::uint32_t folderMode;
    std::uint32_t requested;
    std::uint32_t expected;
};

void PrintTo(const CreationCase& row, std::ostream* out) { *out << row.name; }

class NewFileInFolderTest : public ::testing::TestWithParam<CreationCase> {
protected:
    kestrane::testing::ScratchFolder scratch_{"kestrane-os-shared-"};
    fs::path folder_ = scratch_.path() / "site";
};

TEST_P(NewFileInFolderTest, GetsTheModeOfItsFolder) {
    const CreationCase& row = GetParam();
    const Umask umask(022);
    ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), static_cast<mode_t>(row.folderMode)), 0);
    const fs::path path = folder_ / "made";
    File file = File::Open(path, row.mode, row.requested);
    ASSERT_TRUE(file.IsOpen()) << file.Failure();
    EXPECT_EQ(ModeOf(path), row.expected) << std::oct << ModeOf(path);
    EXPECT_EQ(file.PermissionsWhenOpened(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, NewFileInFolderTest,
    ::testing::Values(CreationCase{"ReadWriteInSharedFolder", OpenMode::kReadWrite, 02770, kGroupFile, 0660},
                      CreationCase{"AppendInSharedFolder", OpenMode::kAppend, 02770, kGroupFile, 0660},
                      CreationCase{"CreateNewInSharedFolder", OpenMode::kCreateNew, 02770, kGroupFile, 0660},
                      CreationCase{"PrivateFileInSharedFolder", OpenMode::kCreateNew, 02770, kPrivateFile, 0600},
                      CreationCase{"ReadableFileInSharedFolder", OpenMode::kAppend, 02770, kReadableFile, 0644},
                      CreationCase{"ReadWriteInPrivateFolder", OpenMode::kReadWrite, 0700, kGroupFile, 0640},
                      CreationCase{"CreateNewInGroupReadableFolder", OpenMode::kCreateNew, 02750, kGroupFile, 0640}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExistingFileInSharedFolder, KeepsItsMode) {
    const Umask umask(022);
    kestrane::testing::ScratchFolder scratch("kestrane-os-shared-");
    const fs::path folder = scratch.path() / "site";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
    const fs::path path = folder / "there";
    kestrane::testing::WriteFileContent(path, "kept");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    for (const OpenMode mode : {OpenMode::kReadWrite, OpenMode::kAppend, OpenMode::kUpdate}) {
        File file = File::Open(path, mode, kGroupFile);
        ASSERT_TRUE(file.IsOpen()) << file.Failure();
        EXPECT_EQ(ModeOf(path), 0640u) << static_cast<int>(mode);
    }
}

TEST(ReplacementInSharedFolder, TheNewFileIsGroupWritable) {
    const Umask umask(022);
    kestrane::testing::ScratchFolder scratch("kestrane-os-shared-");
    const fs::path folder = scratch.path() / "site";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
    ASSERT_TRUE(ReplaceAtomically(folder / "acknowledged", BytesOf("7\n"), kGroupFile).Done());
    EXPECT_EQ(ModeOf(folder / "acknowledged"), 0660u);
}

}  // namespace
}  // namespace kestrane::os::testing
