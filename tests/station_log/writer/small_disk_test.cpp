// A folder that cannot be written while the panel runs: a full disk, a file
// system made read-only, a folder removed, a folder that cannot be made.
// Append returns, the problem is told once, the entries wait in memory, and
// the first write that works again puts a "log gap" entry before them. The
// full disk and the read-only one are met on a real small file system (as
// root) and through the file layer's seam (as anyone).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sched.h>

#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"
#include "station_log/writer/station_log.h"
#include "tests/station_log/writer/writer_test_support.h"
#include "tests/support/file_fault_injector.h"

namespace kestrane::station_log::writer {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class UnwritableFolderTest : public ::testing::Test {
protected:
    StationLogOptions Options() { return OptionsFor(folder_, clock_, reports_); }

    // Appends notes until the log says it cannot write (a full disk may
    // still take a few into the month file's last page); returns how many.
    int AppendUntilRefused(StationLog& log) {
        int appended = 0;
        while (reports_.WarningsWith("cannot write").empty() && appended < 200) {
            log.Append(record::kEventOperatorNote, "before " + std::to_string(appended++), {});
        }
        return appended;
    }

    // After the folder could be written again: the entries written before,
    // the gap's entry, the held ones in order, then the one that found it
    // writable again.
    void ExpectGapThenHeld(std::size_t writtenBefore, std::size_t held, const std::string& reason) {
        const auto entries = EntriesOf(folder_);
        ASSERT_EQ(entries.size(), writtenBefore + 1 + held + 1);
        const record::Entry& gap = entries[writtenBefore].entry;
        EXPECT_EQ(gap.event, record::kEventLogGap);
        EXPECT_NE(gap.details.find(reason), std::string::npos) << gap.details;
        EXPECT_NE(gap.details.find(std::to_string(held) + " entries waited"), std::string::npos) << gap.details;
        EXPECT_NE(gap.details.find("0 entries did not fit"), std::string::npos) << gap.details;
        const record::Entry& firstHeld = entries[writtenBefore + 1].entry;
        EXPECT_LE(gap.utcTime, firstHeld.utcTime) << "the gap's entry stands at the gap's start";
        for (std::size_t i = writtenBefore + 1; i < writtenBefore + 1 + held; ++i) {
            EXPECT_EQ(entries[i].entry.event, record::kEventOperatorNote);
            EXPECT_LE(entries[i - 1].entry.utcTime, entries[i].entry.utcTime);
        }
        EXPECT_EQ(entries.back().entry.event, record::kEventOffAir);
        const record::Verification verification = record::VerifyLog(folder_);
        EXPECT_TRUE(verification.intact) << verification.summary;
        EXPECT_EQ(reports_.WarningsWith("works again").size(), 1u);
    }

    // Each entry a second after the one before, as the panel's events come.
    void Tick() { clock_.Set(clock_.Now() + std::chrono::seconds(1)); }

    ScratchFolder temp_;
    fs::path folder_ = temp_.path() / "station-log";
    FakeClock clock_{At(2026, 12, 18, 22, 0, 0)};
    Reports reports_;
};

// A disk that can be filled and made read-only while the log runs.
class Disk {
public:
    virtual ~Disk() = default;
    // Empty when it is ready, else why the test cannot run here.
    virtual std::string Ready() = 0;
    virtual void Fill() = 0;
    virtual void Empty() = 0;
    virtual void MakeReadOnly() = 0;
    virtual void MakeWritable() = 0;
};

// A tmpfs of 64 KiB mounted for the test (in a mount namespace of its own
// where the system gives one): the kernel's own full disk and read-only
// file system.
class SmallTmpfs : public Disk {
public:
    explicit SmallTmpfs(fs::path at) : at_(std::move(at)) {}
    ~SmallTmpfs() override {
        if (mounted_) umount2(at_.c_str(), MNT_DETACH);
    }
    std::string Ready() override {
        if (geteuid() != 0) return "mounting a small tmpfs needs root";
        if (unshare(CLONE_NEWNS) == 0) mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        if (mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64k") != 0) {
            return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        }
        mounted_ = true;
        return {};
    }
    void Fill() override {
        std::ofstream filler(at_ / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) filler.flush();
    }
    void Empty() override { fs::remove(at_ / "filler"); }
    void MakeReadOnly() override {
        ASSERT_EQ(mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    }
    void MakeWritable() override {
        ASSERT_EQ(mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT, "size=64k"), 0) << std::strerror(errno);
    }

private:
    fs::path at_;
    bool mounted_ = false;
};

// The same faults through the file layer's seam, as any user may run them.
class FaultedDisk : public Disk {
public:
    explicit FaultedDisk(const fs::path& at) : faults_(at) {}
    std::string Ready() override { return {}; }
    void Fill() override { faults_.Fail({os::FileCall::kWrite}, ENOSPC); }
    void Empty() override { faults_.Release(); }
    void MakeReadOnly() override {
        faults_.Fail({os::FileCall::kOpenToWrite, os::FileCall::kWrite, os::FileCall::kTruncate, os::FileCall::kSync,
                      os::FileCall::kRename, os::FileCall::kRemove, os::FileCall::kMakeFolder},
                     EROFS);
    }
    void MakeWritable() override { faults_.Release(); }

private:
    kestrane::testing::FileFaultInjector faults_;
};

using MakeDisk = std::unique_ptr<Disk> (*)(const fs::path& at);

struct DiskCase {
    const char* name;
    MakeDisk make;
};

void PrintTo(const DiskCase& disk, std::ostream* out) { *out << disk.name; }

class SmallDiskTest : public UnwritableFolderTest, public ::testing::WithParamInterface<DiskCase> {
protected:
    void SetUp() override {
        disk_ = GetParam().make(temp_.path());
        if (const std::string why = disk_->Ready(); !why.empty()) GTEST_SKIP() << why;
    }
    void TearDown() override { disk_.reset(); }

    std::unique_ptr<Disk> disk_;
};

TEST_P(SmallDiskTest, AFullDiskIsToldOnceAndTheEntriesFollowTheGapOnceThereIsRoom) {
    StationLog log(Options());
    log.Append(record::kEventPanelStarted, "", {});
    disk_->Fill();
    const int appended = AppendUntilRefused(log);
    const auto refused = reports_.WarningsWith("cannot write");
    ASSERT_EQ(refused.size(), 1u) << "the full disk was never met";
    EXPECT_NE(refused[0].find(folder_.string()), std::string::npos) << refused[0];
    EXPECT_NE(refused[0].find("No space left on device"), std::string::npos) << refused[0];
    EXPECT_NE(refused[0].find("the panel goes on"), std::string::npos) << refused[0];
    const std::size_t writtenBefore = reports_.WrittenEntries().size();
    for (int i = 0; i < 3; ++i) {
        Tick();
        log.Append(record::kEventOperatorNote, "held " + std::to_string(i), {});
    }
    EXPECT_EQ(reports_.WarningsWith("cannot write").size(), 1u);
    EXPECT_EQ(EntriesOf(folder_).size(), writtenBefore);
    const record::Verification meanwhile = record::VerifyLog(folder_);
    EXPECT_TRUE(meanwhile.intact) << "a refused write left its bytes behind: " << meanwhile.summary;

    disk_->Empty();
    Tick();
    log.Append(record::kEventOffAir, "", {128});
    const std::size_t held = 1 + static_cast<std::size_t>(appended) - writtenBefore + 3;
    ExpectGapThenHeld(writtenBefore, held, "No space left on device");
}

TEST_P(SmallDiskTest, AFileSystemMadeReadOnlyIsToldOnceAndTheEntriesFollowTheGap) {
    StationLog log(Options());
    log.Append(record::kEventPanelStarted, "", {});
    disk_->MakeReadOnly();
    for (int i = 0; i < 3; ++i) {
        Tick();
        log.Append(record::kEventOperatorNote, "held " + std::to_string(i), {});
    }
    const auto refused = reports_.WarningsWith("cannot write");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("Read-only file system"), std::string::npos) << refused[0];
    disk_->MakeWritable();
    Tick();
    log.Append(record::kEventOffAir, "", {128});
    ExpectGapThenHeld(1, 3, "Read-only file system");
}

INSTANTIATE_TEST_SUITE_P(Disks, SmallDiskTest,
                         ::testing::Values(DiskCase{"Tmpfs",
                                                    [](const fs::path& at) -> std::unique_ptr<Disk> {
                                                        return std::make_unique<SmallTmpfs>(at);
                                                    }},
                                           DiskCase{"FaultSeam",
                                                    [](const fs::path& at) -> std::unique_ptr<Disk> {
                                                        return std::make_unique<FaultedDisk>(at);
                                                    }}),
                         [](const ::testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.name); });

TEST_F(UnwritableFolderTest, AFolderThatCannotBeMadeHoldsTheEntriesUntilItCan) {
    const fs::path blocker = temp_.path() / "state";
    folder_ = blocker / "station-log";
    WriteBytes(blocker, "a file where the folder goes");
    StationLog log(Options());
    for (int i = 0; i < 2; ++i) {
        Tick();
        log.Append(record::kEventOperatorNote, "held " + std::to_string(i), {});
    }
    const auto refused = reports_.WarningsWith("cannot write");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("is not a folder"), std::string::npos) << refused[0];
    fs::remove(blocker);
    Tick();
    log.Append(record::kEventOffAir, "", {128});
    ExpectGapThenHeld(0, 2, "is not a folder");
}

TEST_F(UnwritableFolderTest, EntriesBeyondWhatWaitsInMemoryAreCountedAsLost) {
    const fs::path blocker = temp_.path() / "state";
    folder_ = blocker / "station-log";
    WriteBytes(blocker, "a file where the folder goes");
    StationLogOptions options = Options();
    options.heldEntries = 3;
    StationLog log(std::move(options));
    for (int i = 0; i < 5; ++i) {
        Tick();
        log.Append(record::kEventOperatorNote, "note " + std::to_string(i), {});
    }
    EXPECT_EQ(reports_.WarningsWith("3 entries wait in memory").size(), 1u);
    fs::remove(blocker);
    Tick();
    log.Append(record::kEventOffAir, "", {128});  // memory is full: lost too, and the log is tried again
    ASSERT_TRUE(WaitFor([&] { return reports_.WrittenEntries().size() == 4; }));
    const auto entries = EntriesOf(folder_);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].entry.event, record::kEventLogGap);
    EXPECT_NE(entries[0].entry.details.find("3 entries waited"), std::string::npos) << entries[0].entry.details;
    EXPECT_NE(entries[0].entry.details.find("3 entries did not fit and were lost (from 2026-12-18T22:00:04.000Z to "
                                            "2026-12-18T22:00:06.000Z)"),
              std::string::npos)
        << entries[0].entry.details;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(entries[1 + i].entry.details, "note " + std::to_string(i));
}

TEST_F(UnwritableFolderTest, AFolderRemovedWhileTheLogRunsIsMadeAgainAndTheSequenceGoesOn) {
    StationLog log(Options());
    log.Append(record::kEventPanelStarted, "", {});
    log.Append(record::kEventOnAir, "", {129});
    const std::string chainBefore = reports_.WrittenEntries().back().chain;
    fs::remove_all(folder_);
    Tick();
    log.Append(record::kEventOffAir, "", {128});
    EXPECT_EQ(reports_.WarningsWith("are gone").size(), 1u);
    const auto entries = EntriesOf(folder_);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].entry.sequence, 3u);
    EXPECT_EQ(entries[0].entry.chain, record::ChainValue(chainBefore, entries[0].entry));
    // What is left is no whole log, and the check says so.
    const record::Verification verification = record::VerifyLog(folder_);
    EXPECT_FALSE(verification.intact);
    EXPECT_NE(verification.summary.find("sequence 3"), std::string::npos) << verification.summary;
}

}  // namespace
}  // namespace kestrane::station_log::writer
