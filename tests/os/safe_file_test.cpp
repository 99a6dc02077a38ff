// The file layer's own rules: what is not a regular file of one name is
// refused in every mode with what it is; a regular one is read, written,
// appended to and cut as asked; a replacement is whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>

#include "os/safe_file.h"
#include "tests/os/planted_things.h"
#include "tests/support/scratch_folder.h"

namespace kestrane::os::testing {
namespace {

namespace fs = std::filesystem;
using kestrane::testing::FileContent;
using kestrane::testing::WriteFileContent;

std::string Text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

PathKind KindPlanted(Planted planted) {
    switch (planted) {
        case Planted::kSymbolicLink:
        case Planted::kDanglingLink: return PathKind::kSymbolicLink;
        case Planted::kHardLink: return PathKind::kHardLink;
        case Planted::kFifo: return PathKind::kFifo;
        case Planted::kFolder: return PathKind::kDirectory;
        case Planted::kDevice: return PathKind::kDevice;
    }
    return PathKind::kOther;
}

struct Mode {
    const char* name;
    OpenMode mode;
};

void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }

const Mode kModes[] = {{"Read", OpenMode::kRead},
                       {"Update", OpenMode::kUpdate},
                       {"ReadWrite", OpenMode::kReadWrite},
                       {"Append", OpenMode::kAppend},
                       {"AppendExisting", OpenMode::kAppendExisting},
                       {"CreateNew", OpenMode::kCreateNew}};

const Planted kPlanted[] = {Planted::kSymbolicLink, Planted::kDanglingLink, Planted::kHardLink,
                            Planted::kFifo,         Planted::kFolder,       Planted::kDevice};

class Scratch {
protected:
    kestrane::testing::ScratchFolder folder_{"kestrane-os-test-"};
    kestrane::testing::ScratchFolder elsewhere_{"kestrane-os-test-victim-"};
    fs::path victim_ = elsewhere_.path() / "victim";
};

class RefusedOpenTest : public Scratch, public ::testing::TestWithParam<std::tuple<Mode, Planted>> {};

TEST_P(RefusedOpenTest, SaysWhatStandsThereAndLeavesItAsItWas) {
    const auto& [mode, planted] = GetParam();
    const fs::path at = folder_.path() / "file";
    if (const std::string why = Plant(planted, at, victim_); !why.empty()) GTEST_SKIP() << why;
    const File file = File::Open(at, mode.mode);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Problem(), OpenProblem::kNotRegular) << file.Failure();
    EXPECT_EQ(file.RefusedKind(), KindPlanted(planted)) << file.Failure();
    EXPECT_NE(file.Failure().find(SaidOf(planted)), std::string::npos) << file.Failure();
    EXPECT_EQ(UnchangedSince(planted, at, victim_), "");
    const std::optional<PathStatus> status = StatusOfPath(at);
    ASSERT_TRUE(status.has_value());
    EXPECT_FALSE(status->regular);
    EXPECT_EQ(status->kind, KindPlanted(planted));
}

INSTANTIATE_TEST_SUITE_P(Modes, RefusedOpenTest,
                         ::testing::Combine(::testing::ValuesIn(kModes), ::testing::ValuesIn(kPlanted)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + NameOf(std::get<1>(info.param));
                         });

struct MissingCase {
    Mode mode;
    bool creates;
};

void PrintTo(const MissingCase& missing, std::ostream* out) { *out << missing.mode.name; }

class MissingFileTest : public Scratch, public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingFileTest, IsMadeOnlyByTheModesThatMakeIt) {
    const fs::path at = folder_.path() / "file";
    const File file = File::Open(at, GetParam().mode.mode, kPrivateFile);
    EXPECT_EQ(file.IsOpen(), GetParam().creates) << file.Failure();
    EXPECT_EQ(fs::exists(at), GetParam().creates);
    if (GetParam().creates) {
        EXPECT_EQ(fs::status(at).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    } else {
        EXPECT_EQ(file.Problem(), OpenProblem::kMissing);
        EXPECT_EQ(file.Failure(), std::strerror(ENOENT));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, MissingFileTest,
                         ::testing::Values(MissingCase{kModes[0], false}, MissingCase{kModes[1], false},
                                           MissingCase{kModes[2], true}, MissingCase{kModes[3], true},
                                           MissingCase{kModes[4], false}, MissingCase{kModes[5], true}),
                         [](const auto& info) { return std::string(info.param.mode.name); });

TEST(RegularFile, IsCreatedNewOnlyWhereNothingStands) {
    kestrane::testing::ScratchFolder folder;
    const fs::path at = folder.path() / "file";
    WriteFileContent(at, "kept");
    const File file = File::Open(at, OpenMode::kCreateNew);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Problem(), OpenProblem::kOther);
    EXPECT_EQ(file.Failure(), std::strerror(EEXIST));
    EXPECT_EQ(FileContent(at), "kept");
}

TEST(RegularFile, IsReadWrittenAppendedToAndCutWhereAsked) {
    kestrane::testing::ScratchFolder folder;
    const fs::path at = folder.path() / "file";
    WriteFileContent(at, "0123456789");
    {
        File file = File::Open(at, OpenMode::kUpdate);
        ASSERT_TRUE(file.IsOpen()) << file.Failure();
        EXPECT_EQ(file.SizeWhenOpened(), 10u);
        ASSERT_TRUE(file.WriteAt(2, BytesOf("ab")));
        std::uint8_t read[4];
        EXPECT_EQ(file.ReadAt(1, read), 4u);
        EXPECT_EQ(Text(read), "1ab4");
        EXPECT_EQ(file.ReadAt(8, read), 2u) << "a read past the end is short";
        ASSERT_TRUE(file.Truncate(6));
        ASSERT_TRUE(file.SyncData());
        EXPECT_EQ(file.Identity()->size, 6u);
    }
    EXPECT_EQ(FileContent(at), "01ab45");
    for (const OpenMode mode : {OpenMode::kAppend, OpenMode::kAppendExisting}) {
        File file = File::Open(at, mode);
        ASSERT_TRUE(file.IsOpen()) << file.Failure();
        ASSERT_TRUE(file.Append("+line\n"));
        ASSERT_TRUE(file.Sync());
    }
    EXPECT_EQ(FileContent(at), "01ab45+line\n+line\n");
}

TEST(RegularFile, KeepsItsIdentityAcrossOpensAndAnotherFileHasAnother) {
    kestrane::testing::ScratchFolder folder;
    WriteFileContent(folder.path() / "one", "1");
    WriteFileContent(folder.path() / "two", "22");
    const File one = File::Open(folder.path() / "one", OpenMode::kRead);
    const File again = File::Open(folder.path() / "one", OpenMode::kRead);
    const File two = File::Open(folder.path() / "two", OpenMode::kRead);
    ASSERT_TRUE(one.IsOpen() && again.IsOpen() && two.IsOpen());
    EXPECT_EQ(one.Identity(), again.Identity());
    EXPECT_NE(one.Identity(), two.Identity());
    EXPECT_EQ(two.Identity()->size, 2u);
}

class ReplaceTest : public Scratch, public ::testing::Test {};

TEST_F(ReplaceTest, PutsTheNewContentInPlaceWholeAndLeavesNoTemporary) {
    const fs::path at = folder_.path() / "state";
    WriteFileContent(at, "old and longer content");
    const Replacement replaced = ReplaceAtomically(at, BytesOf("new"), kPrivateFile);
    EXPECT_TRUE(replaced.Done()) << replaced.reason;
    EXPECT_EQ(FileContent(at), "new");
    EXPECT_FALSE(fs::exists(TemporaryOf(at)));
    EXPECT_EQ(fs::status(at).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ReplaceTest, TakesAwayARegularTemporaryLeftByAnInterruptedRun) {
    const fs::path at = folder_.path() / "state";
    WriteFileContent(TemporaryOf(at), "left over from a crash, longer than the new content");
    const Replacement replaced = ReplaceAtomically(at, BytesOf("new"));
    EXPECT_TRUE(replaced.Done()) << replaced.reason;
    EXPECT_EQ(FileContent(at), "new") << "the leftover's tail must not survive";
    EXPECT_FALSE(fs::exists(TemporaryOf(at)));
}

class PlantedTemporaryTest : public Scratch, public ::testing::TestWithParam<Planted> {};

TEST_P(PlantedTemporaryTest, IsRefusedAndNeitherTheFileNorTheVictimChanges) {
    const fs::path at = folder_.path() / "state";
    WriteFileContent(at, "old");
    if (const std::string why = Plant(GetParam(), TemporaryOf(at), victim_); !why.empty()) GTEST_SKIP() << why;
    const Replacement replaced = ReplaceAtomically(at, BytesOf("new"));
    EXPECT_EQ(replaced.failedAt, ReplaceStep::kCreate);
    EXPECT_EQ(replaced.refused.Problem(), OpenProblem::kNotRegular);
    EXPECT_NE(replaced.refused.Failure().find(SaidOf(GetParam())), std::string::npos) << replaced.refused.Failure();
    EXPECT_EQ(FileContent(at), "old");
    EXPECT_EQ(UnchangedSince(GetParam(), TemporaryOf(at), victim_), "");
}

INSTANTIATE_TEST_SUITE_P(Things, PlantedTemporaryTest, ::testing::ValuesIn(kPlanted),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

TEST(Folders, AreMadeWithTheirParentsPrivateAndAFileInTheWayIsNamed) {
    kestrane::testing::ScratchFolder scratch;
    const fs::path deep = scratch.path() / "a" / "b" / "c";
    EXPECT_FALSE(MakeFolders(deep).has_value());
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(fs::status(scratch.path() / "a").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(MakeFolders(deep).has_value()) << "an existing folder is no failure";
    WriteFileContent(scratch.path() / "file", "in the way");
    const auto blocked = MakeFolders(scratch.path() / "file" / "below");
    ASSERT_TRUE(blocked.has_value());
    EXPECT_TRUE(blocked->notAFolder);
    EXPECT_EQ(blocked->at, scratch.path() / "file");
}

}  // namespace
}  // namespace kestrane::os::testing
