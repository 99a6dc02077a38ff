// The seam: an installed injector makes the layer's calls on paths under
// its folder fail with the error asked for, or wait until released; calls
// elsewhere, and every call once it is gone, go through untouched.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "os/safe_file.h"
#include "tests/support/file_fault_injector.h"
#include "tests/support/scratch_folder.h"

namespace kestrane::os::testing {
namespace {

namespace fs = std::filesystem;
using kestrane::testing::FileContent;
using kestrane::testing::FileFaultInjector;
using kestrane::testing::ScratchFolder;
using kestrane::testing::WriteFileContent;

constexpr const char* kBefore = "before\n";

// One call of the layer to break, the error to break it with, and an action that runs into it. The
// action must be able to succeed on the same file once the fault is gone, as the first test runs
// it twice.
struct FaultCase {
    const char* name;
    FileCall call;
    int error;
    // The layer's call on `file` (which holds kBefore); true when it did it.
    std::function<bool(const fs::path& file)> act;
};

// GoogleTest finds this by its name and prints the case's name instead of the struct's bytes.
void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

bool AppendTo(const fs::path& file) {
    File opened = File::Open(file, OpenMode::kAppendExisting);
    // A refused open and a failed append both give false; the case's injected call decides which
    // of them is met.
    return opened.IsOpen() && opened.Append("after\n");
}

bool WriteAtStart(const fs::path& file) {
    File opened = File::Open(file, OpenMode::kUpdate);
    return opened.IsOpen() && opened.WriteAt(0, BytesOf("AFTER\n"));
}

bool Cut(const fs::path& file) {
    File opened = File::Open(file, OpenMode::kUpdate);
    return opened.IsOpen() && opened.Truncate(0);
}

bool SyncIt(const fs::path& file) {
    File opened = File::Open(file, OpenMode::kUpdate);
    return opened.IsOpen() && opened.SyncData();
}

bool OpenToWrite(const fs::path& file) { return File::Open(file, OpenMode::kUpdate).IsOpen(); }

bool Replace(const fs::path& file) { return ReplaceAtomically(file, BytesOf("replaced\n")).Done(); }

bool Remove(const fs::path& file) { return RemoveFile(file); }

// MakeFolders returns a value when it fails, hence the negation. Neither "new" nor "folder" exists
// yet, so there is something to make.
bool MakeFolderBeside(const fs::path& file) { return !MakeFolders(file.parent_path() / "new" / "folder").has_value(); }

class FaultTest : public ::testing::TestWithParam<FaultCase> {
protected:
    ScratchFolder folder_{"kestrane-faults-"};
    // Declared after folder_ because its initialiser reads folder_, and members are initialised in
    // the order of declaration.
    fs::path file_ = folder_.path() / "file";
};

TEST_P(FaultTest, FailsWithTheInjectedErrorAndLeavesTheFileAsItWas) {
    WriteFileContent(file_, kBefore);
    {
        FileFaultInjector faults(folder_.path());
        faults.Fail({GetParam().call}, GetParam().error);
        EXPECT_FALSE(GetParam().act(file_));
        // Read directly after the action, before another call of the layer could put its own
        // failure in place of this one.
        EXPECT_EQ(LastFailure(), std::strerror(GetParam().error));
        EXPECT_EQ(FileContent(file_), kBefore);
        // For the replacement cases: the new content is first written beside the file, and a
        // failure must clear that away too.
        EXPECT_FALSE(fs::exists(TemporaryOf(file_))) << "a failed replacement left its temporary";
    }
    // The injector ended with the block, so the same action on the same file now has to go
    // through.
    EXPECT_TRUE(GetParam().act(file_)) << "the fault outlived its injector: " << LastFailure();
}

TEST_P(FaultTest, LeavesCallsOutsideItsFolderAlone) {
    ScratchFolder other("kestrane-faults-other-");
    const fs::path file = other.path() / "file";
    WriteFileContent(file, kBefore);
    // The injector watches folder_, while the action works in the other folder, so the armed fault
    // must not be met.
    FileFaultInjector faults(folder_.path());
    faults.Fail({GetParam().call}, GetParam().error);
    EXPECT_TRUE(GetParam().act(file)) << LastFailure();
}

// The same fault is met by several routes: kWrite breaks an append, a positioned write and a
// replacement. The last argument takes the test names from the cases, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Calls, FaultTest,
    ::testing::Values(FaultCase{"AppendOnAFullDisk", FileCall::kWrite, ENOSPC, AppendTo},
                      FaultCase{"PositionedWriteFailingIo", FileCall::kWrite, EIO, WriteAtStart},
                      FaultCase{"CutOnAReadOnlyDisk", FileCall::kTruncate, EROFS, Cut},
                      FaultCase{"SyncFailingIo", FileCall::kSync, EIO, SyncIt},
                      FaultCase{"OpenToWriteOnAReadOnlyDisk", FileCall::kOpenToWrite, EROFS, OpenToWrite},
                      FaultCase{"ReplacementOnAFullDisk", FileCall::kWrite, ENOSPC, Replace},
                      FaultCase{"ReplacementWhoseRenameFails", FileCall::kRename, EIO, Replace},
                      FaultCase{"ReplacementWhoseFolderSyncFails", FileCall::kSync, EIO, Replace},
                      FaultCase{"RemovalOnAReadOnlyDisk", FileCall::kRemove, EROFS, Remove},
                      FaultCase{"FolderOnAReadOnlyDisk", FileCall::kMakeFolder, EROFS, MakeFolderBeside}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaultSeam, AnOpenToWriteFaultLeavesReadingAlone) {
    ScratchFolder folder;
    WriteFileContent(folder.path() / "file", kBefore);
    FileFaultInjector faults(folder.path());
    faults.Fail({FileCall::kOpenToWrite}, EROFS);
    // Opening to read is not the call that was armed, so it succeeds, while the append below opens
    // to write and gets EROFS.
    const File read = File::Open(folder.path() / "file", OpenMode::kRead);
    EXPECT_TRUE(read.IsOpen()) << read.Failure();
    const File written = File::Open(folder.path() / "file", OpenMode::kAppendExisting);
    EXPECT_FALSE(written.IsOpen());
    EXPECT_EQ(written.Failure(), std::strerror(EROFS));
}

TEST(FaultSeam, AHeldWriteReturnsOnlyOnceReleasedAndThenWrites) {
    ScratchFolder folder;
    const fs::path file = folder.path() / "file";
    WriteFileContent(file, "");
    FileFaultInjector faults(folder.path());
    faults.Hold({FileCall::kWrite});
    // A plain bool will do: the thread writes it, and the test reads it only after join, which
    // orders the two.
    bool written = false;
    std::thread writer([&] {
        File opened = File::Open(file, OpenMode::kAppendExisting);
        written = opened.IsOpen() && opened.Append("held line\n");
    });
    // Returns once the writer is stopped inside its write; without it the check below could pass
    // merely because the thread had not got that far.
    faults.WaitUntilHolding(1);
    // EXPECT and not ASSERT, because leaving the test here would destroy a thread not yet joined,
    // which ends the whole program.
    EXPECT_EQ(FileContent(file), "") << "the held write went through";
    // Must come before the join: the held writer cannot finish until released, and the join would
    // wait for it without end.
    faults.Release();
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(faults.Holding(), 0);
    EXPECT_EQ(FileContent(file), "held line\n");
}

}  // namespace
}  // namespace kestrane::os::testing
