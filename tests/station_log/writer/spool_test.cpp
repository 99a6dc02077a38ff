// No entry is lost at close: what the writer could not write in time (its
// first pass over the log not ended, the folder's lock held by another
// writer, a write under way) is kept in the user's spool beside the log, and
// the next start appends it in order and chained after a "log gap" entry and
// removes the spool; a start that ends between that append and the removal
// duplicates nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "station_log/record/log_reader.h"
#include "station_log/writer/log_spool.h"
#include "station_log/writer/station_log.h"
#include "tests/station_log/writer/writer_test_support.h"
#include "tests/support/file_fault_injector.h"

namespace kestrane::station_log::writer {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using kestrane::testing::FileFaultInjector;

const std::string kMonthFile = record::MonthFileName(2026, 12);
const std::vector<std::string> kSessionEvents{"on air", "channel changed", "off air"};

// What holds the writer back while the panel closes.
enum class Hold { kFirstPass, kFolderLock, kWrite };

struct ClosingCase {
    const char* name;
    Hold hold;
    std::vector<std::string> inLogAtClose;  // after the held call was let go
    std::size_t spooled;                    // entries the "log gap" entry tells of
};

void PrintTo(const ClosingCase& row, std::ostream* out) { *out << row.name; }

// The folder's lock, taken as another writer would take it.
class HeldLock {
public:
    explicit HeldLock(const fs::path& folder)
        : descriptor_(open((folder / "station-log.lock").c_str(), O_RDWR | O_CLOEXEC)) {
        held_ = descriptor_ >= 0 && flock(descriptor_, LOCK_EX) == 0;
    }
    ~HeldLock() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool Held() const { return held_; }

private:
    int descriptor_;
    bool held_ = false;
};

class SpoolTest : public ::testing::Test {
protected:
    StationLogOptions Options() {
        StationLogOptions options = OptionsFor(folder_.path(), clock_, reports_);
        options.durableWait = std::chrono::milliseconds(300);
        return options;
    }
    void WriteOne(std::string_view event) { StationLog(Options()).Append(event, "", {}); }
    void AppendSession(StationLog& log) {
        log.Append(record::kEventOnAir, "", {129});
        log.Append(record::kEventChannelChanged, "channel 46", {83});
        log.Append(record::kEventOffAir, "", {128});
    }
    fs::path SpoolFolder() const { return folder_.path() / SpoolFolderName(kTestOperator.user); }
    std::size_t SpoolFiles() const {
        std::size_t count = 0;
        std::error_code error;
        for (const auto& item : fs::directory_iterator(SpoolFolder(), error)) count += item.is_regular_file() ? 1 : 0;
        return count;
    }
    // The panel closed while the lock was held: its session in the spool.
    void CloseWithTheLockHeld() {
        auto log = std::make_unique<StationLog>(Options());
        const HeldLock lock(folder_.path());
        ASSERT_TRUE(lock.Held());
        AppendSession(*log);
        log.reset();
        ASSERT_EQ(SpoolFiles(), 1u);
    }
    void ExpectIntact() {
        const record::Verification verification = record::VerifyLog(folder_.path());
        EXPECT_TRUE(verification.intact) << verification.summary;
    }

    ScratchFolder folder_;
    FakeClock clock_{At(2026, 12, 18, 22, 0, 0)};
    Reports reports_;
};

class ClosingTest : public SpoolTest, public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(ClosingTest, TheUnwrittenEntriesAreSpooledAndFollowAGapAtTheNextStart) {
    const ClosingCase& row = GetParam();
    WriteOne(record::kEventPanelStarted);
    {
        auto faults = std::make_unique<FileFaultInjector>(folder_.path() / kMonthFile);
        std::unique_ptr<HeldLock> lock;
        if (row.hold == Hold::kFirstPass) faults->Hold({os::FileCall::kOpenToRead});
        if (row.hold == Hold::kWrite) faults->Hold({os::FileCall::kWrite});
        if (row.hold == Hold::kFolderLock) lock = std::make_unique<HeldLock>(folder_.path());
        auto log = std::make_unique<StationLog>(Options());
        AppendSession(*log);
        log.reset();  // gives up on the held call after its durable wait
        const auto kept = reports_.WarningsWith("could not be written");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_NE(kept[0].find("kept in " + SpoolFolder().string()), std::string::npos) << kept[0];
        EXPECT_EQ(SpoolFiles(), 1u);
        // The held call goes on in the closed log's thread, out of the injector before it goes.
        faults->Release();
        ASSERT_TRUE(WaitFor([&] { return faults->Holding() == 0; }));
        faults.reset();
        lock.reset();
    }
    ASSERT_TRUE(WaitFor([&] { return EventsOf(folder_.path()) == row.inLogAtClose; }));
    WriteOne(record::kEventPanelStarted);
    std::vector<std::string> expected = row.inLogAtClose;
    expected.push_back("log gap");
    expected.insert(expected.end(), kSessionEvents.end() - static_cast<std::ptrdiff_t>(row.spooled),
                    kSessionEvents.end());
    expected.push_back("panel started");
    EXPECT_EQ(EventsOf(folder_.path()), expected);
    const auto entries = EntriesOf(folder_.path());
    const auto gap = std::find_if(entries.begin(), entries.end(),
                                  [](const auto& placed) { return placed.entry.event == record::kEventLogGap; });
    ASSERT_NE(gap, entries.end());
    EXPECT_NE(gap->entry.details.find("closed before " + std::to_string(row.spooled) + " entr"), std::string::npos)
        << gap->entry.details;
    EXPECT_NE(gap->entry.details.find("made from 2026-12-18T22:00:00.000Z"), std::string::npos) << gap->entry.details;
    EXPECT_EQ(SpoolFiles(), 0u);
    ExpectIntact();
}

INSTANTIATE_TEST_SUITE_P(HeldAtClose, ClosingTest,
                         ::testing::Values(ClosingCase{"FirstPassNotEnded", Hold::kFirstPass, {"panel started"}, 3},
                                           ClosingCase{
                                               "LockHeldByAnotherWriter", Hold::kFolderLock, {"panel started"}, 3},
                                           // The write under way ends after the close: that entry is in the log once.
                                           ClosingCase{"WriteUnderWay", Hold::kWrite, {"panel started", "on air"}, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the start that appends the spool stops: after so many records of it
// reach the log (the next fails), or after all of them (the removal fails).
struct InterruptedCase {
    const char* name;
    std::size_t recordsWritten;  // 0: all, and the spool's removal fails
    std::vector<std::string> events;
};

void PrintTo(const InterruptedCase& row, std::ostream* out) { *out << row.name; }

class InterruptedDrainTest : public SpoolTest, public ::testing::WithParamInterface<InterruptedCase> {};

TEST_P(InterruptedDrainTest, TheNextStartAppendsOnlyWhatTheLogDoesNotHave) {
    const InterruptedCase& row = GetParam();
    WriteOne(record::kEventPanelStarted);
    CloseWithTheLockHeld();
    {
        FileFaultInjector faults(row.recordsWritten == 0 ? SpoolFolder() : folder_.path() / kMonthFile);
        if (row.recordsWritten == 0) faults.Fail({os::FileCall::kRemove}, EIO);
        std::size_t written = 0;
        StationLogOptions options = Options();
        options.written = [&](const record::Entry&) {
            if (++written == row.recordsWritten) faults.Fail({os::FileCall::kWrite}, EIO);
        };
        StationLog log(std::move(options));
    }
    EXPECT_EQ(SpoolFiles(), 1u);
    WriteOne(record::kEventPanelStarted);
    std::vector<std::string> expected = row.events;
    expected.push_back("panel started");
    EXPECT_EQ(EventsOf(folder_.path()), expected);
    EXPECT_EQ(SpoolFiles(), 0u);
    ExpectIntact();
}

INSTANTIATE_TEST_SUITE_P(
    StoppedBetween, InterruptedDrainTest,
    ::testing::Values(
        InterruptedCase{"TheGapAndItsFirstEntry",
                        1,
                        {"panel started", "log gap", "log gap", "on air", "channel changed", "off air"}},
        InterruptedCase{
            "OneEntryIn", 2, {"panel started", "log gap", "on air", "log gap", "channel changed", "off air"}},
        InterruptedCase{
            "TwoEntriesIn", 3, {"panel started", "log gap", "on air", "channel changed", "log gap", "off air"}},
        InterruptedCase{
            "TheAppendAndTheRemoval", 0, {"panel started", "log gap", "on air", "channel changed", "off air"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpoolTest, TheSpoolIsPrivateToItsUser) {
    CloseWithTheLockHeld();
    EXPECT_EQ(fs::status(SpoolFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
    for (const auto& item : fs::directory_iterator(SpoolFolder())) {
        EXPECT_EQ(fs::symlink_status(item.path()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << item.path();
    }
}

TEST_F(SpoolTest, AnotherUsersSpoolIsLeftToThatUser) {
    CloseWithTheLockHeld();
    StationLogOptions options = Options();
    options.who.user = "operator two";
    StationLog(std::move(options)).Append(record::kEventOperatorNote, "second shift", {});
    EXPECT_EQ(EventsOf(folder_.path()), (std::vector<std::string>{"operator note"}));
    EXPECT_EQ(SpoolFiles(), 1u);
}

TEST(SpoolFolderNameTest, EveryUserNameIsOneFolderName) {
    EXPECT_EQ(SpoolFolderName("op-1_a.b"), "station-log.spool-op-1_a.b");
    EXPECT_EQ(SpoolFolderName("operator one"), "station-log.spool-operator%20one");
    EXPECT_EQ(SpoolFolderName("../x/y"), "station-log.spool-..%2Fx%2Fy");
    EXPECT_EQ(SpoolFolderName("DOMAIN\\op"), "station-log.spool-DOMAIN%5Cop");
}

}  // namespace
}  // namespace kestrane::station_log::writer
