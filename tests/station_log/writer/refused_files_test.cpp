// What stands in a month file's or the lock file's place and is not a
// regular file (a symbolic link, a FIFO, a folder) is refused, named in the
// warning, and left as it is; Append returns all the same.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "station_log/record/log_reader.h"
#include "station_log/writer/station_log.h"
#include "tests/station_log/writer/writer_test_support.h"

namespace kestrane::station_log::writer {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Puts something other than a regular file where the writer expects its month file or lock file,
// appends two entries, and checks that the writer refuses it without harming it. Each case names
// the place, the kind of thing and the words the warning must hold. Place sets the thing up before
// the writer exists, and the test afterwards looks at the thing itself, and at a link's target,
// for any change. A separate test covers a log folder given as a relative path.
enum class Thing { kLinkToAFile, kDanglingLink, kFifo, kFolder };

struct RefusedCase {
    const char* name;
    // The month file's name has to agree with the fixture's clock, which stands in December 2026;
    // otherwise the writer would never come upon the thing.
    const char* place;  // the file name the thing stands at
    Thing thing;
    const char* said;  // in the warning
};

void PrintTo(const RefusedCase& refusedCase, std::ostream* out) { *out << refusedCase.name; }

class RefusedFileTest : public ::testing::TestWithParam<RefusedCase> {
protected:
    void Place(const RefusedCase& c) {
        const fs::path at = folder_.path() / c.place;
        switch (c.thing) {
            case Thing::kLinkToAFile:
                // The target gets known bytes, so an append that went through the link would show
                // up as a change in them.
                WriteBytes(target_, kPrecious);
                fs::create_symlink(target_, at);
                break;
            // The target is deliberately not made: an ordinary open that creates files would
            // follow the link and make it.
            case Thing::kDanglingLink: fs::create_symlink(target_, at); break;
            case Thing::kFifo: ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); break;
            case Thing::kFolder: fs::create_directory(at); break;
        }
    }

    static constexpr const char* kPrecious = "not the station log's\n";
    ScratchFolder folder_;
    ScratchFolder elsewhere_;
    // Built from elsewhere_, so it must be declared after it; members are initialised in the order
    // of their declaration.
    fs::path target_ = elsewhere_.path() / "target";
    FakeClock clock_{At(2026, 12, 18, 22, 0, 0)};
    Reports reports_;
};

TEST_P(RefusedFileTest, IsNamedAndLeftAsItIs) {
    const RefusedCase& c = GetParam();
    Place(c);
    {
        StationLog log(OptionsFor(folder_.path(), clock_, reports_));
        // Two entries are appended so that the test can tell one warning for the trouble from one
        // warning for each entry.
        log.Append(record::kEventOnAir, "", {129});
        log.Append(record::kEventOffAir, "", {128});
    }
    const auto refused = reports_.WarningsWith("cannot write");
    ASSERT_EQ(refused.size(), 1u);
    // The full path and the reason must stand side by side, so that an operator can tell which
    // file is in the way.
    EXPECT_NE(refused[0].find((folder_.path() / c.place).string() + " " + c.said), std::string::npos) << refused[0];
    // No entry may be reported as written while its file, or the lock, is refused.
    EXPECT_TRUE(reports_.WrittenEntries().empty());
    // Taken without following links; fs::status would describe the target and, for a dangling
    // link, find nothing.
    const fs::file_status status = fs::symlink_status(folder_.path() / c.place);
    switch (c.thing) {
        case Thing::kLinkToAFile:
            EXPECT_TRUE(fs::is_symlink(status));
            EXPECT_EQ(FileBytes(target_), kPrecious);
            break;
        case Thing::kDanglingLink:
            EXPECT_TRUE(fs::is_symlink(status));
            EXPECT_FALSE(fs::exists(target_)) << "the link's target was made";
            break;
        case Thing::kFifo: EXPECT_TRUE(fs::is_fifo(status)); break;
        case Thing::kFolder:
            EXPECT_TRUE(fs::is_directory(status));
            // A folder in the month file's place must not have gained any file either.
            EXPECT_TRUE(fs::is_empty(folder_.path() / c.place));
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, RefusedFileTest,
    ::testing::Values(
        RefusedCase{"MonthFileLinkToAFile", "station-log-2026-12.csv", Thing::kLinkToAFile, "is a symbolic link"},
        RefusedCase{"MonthFileDanglingLink", "station-log-2026-12.csv", Thing::kDanglingLink, "is a symbolic link"},
        RefusedCase{"MonthFileFifo", "station-log-2026-12.csv", Thing::kFifo, "is not a regular file"},
        RefusedCase{"MonthFileFolder", "station-log-2026-12.csv", Thing::kFolder, "is not a regular file"},
        RefusedCase{"LockFileLinkToAFile", "station-log.lock", Thing::kLinkToAFile, "is a symbolic link"},
        RefusedCase{"LockFileDanglingLink", "station-log.lock", Thing::kDanglingLink, "is a symbolic link"},
        RefusedCase{"LockFileFifo", "station-log.lock", Thing::kFifo, "is not a regular file"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A relative path would depend on the directory the process happens to run in, so the folder is
// refused with a warning and must not appear there.
TEST(RefusedFolderTest, ARelativeFolderIsRefusedRatherThanWrittenBesideTheCurrentDirectory) {
    FakeClock clock(At(2026, 12, 18, 22, 0, 0));
    Reports reports;
    {
        StationLog log(OptionsFor("station-log", clock, reports));
        log.Append(record::kEventOnAir, "", {129});
    }
    EXPECT_FALSE(fs::exists("station-log"));
    EXPECT_EQ(reports.WarningsWith("is not an absolute path").size(), 1u);
}

}  // namespace
}  // namespace kestrane::station_log::writer
