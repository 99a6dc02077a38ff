// A write that does not end (here: another writer holds the folder's lock)
// never holds the panel: Append returns after the durable wait, says so
// once, later Appends do not wait behind it, and the entries are written in
// order once the folder is free; a log closed meanwhile says what it could
// not write.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>

#include "station_log/record/log_reader.h"
#include "station_log/writer/station_log.h"
#include "tests/station_log/writer/writer_test_support.h"

namespace kestrane::station_log::writer {
namespace {

using namespace testing;

// The folder's lock, taken as another writer would take it.
class HeldLock {
public:
    explicit HeldLock(const std::filesystem::path& folder)
        : descriptor_(open((folder / "station-log.lock").c_str(), O_RDWR | O_CLOEXEC)) {
        held_ = descriptor_ >= 0 && flock(descriptor_, LOCK_EX) == 0;
    }
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool Held() const { return held_; }
    void Release() {
        if (descriptor_ >= 0) close(descriptor_);
        descriptor_ = -1;
    }

private:
    int descriptor_;
    bool held_ = false;
};

class StuckWriteTest : public ::testing::Test {
protected:
    StationLogOptions Options() {
        StationLogOptions options = OptionsFor(folder_.path(), clock_, reports_);
        options.durableWait = std::chrono::milliseconds(300);
        return options;
    }

    ScratchFolder folder_;
    FakeClock clock_{At(2026, 12, 18, 22, 0, 0)};
    Reports reports_;
};

TEST_F(StuckWriteTest, AppendReturnsSaysSoOnceAndTheEntriesFollowInOrder) {
    StationLog log(Options());
    HeldLock lock(folder_.path());
    ASSERT_TRUE(lock.Held());
    log.Append(record::kEventOnAir, "", {129});
    log.Append(record::kEventChannelChanged, "channel 46", {83});
    log.Append(record::kEventOffAir, "", {128});
    const auto slow = reports_.WarningsWith("has taken more than 300 ms");
    ASSERT_EQ(slow.size(), 1u);
    EXPECT_NE(slow[0].find(folder_.path().string()), std::string::npos) << slow[0];
    EXPECT_NE(slow[0].find("the panel goes on and the entries wait in memory"), std::string::npos) << slow[0];
    EXPECT_TRUE(reports_.WrittenEntries().empty());
    lock.Release();
    ASSERT_TRUE(WaitFor([&] { return reports_.WrittenEntries().size() == 3; }));
    EXPECT_EQ(EventsOf(folder_.path()), (std::vector<std::string>{"on air", "channel changed", "off air"}));
    EXPECT_EQ(reports_.WarningsWith("cannot write").size(), 0u);
}

TEST_F(StuckWriteTest, ALogClosedWhileItsWriteIsStuckSaysWhatItCouldNotWrite) {
    auto log = std::make_unique<StationLog>(Options());
    HeldLock lock(folder_.path());
    ASSERT_TRUE(lock.Held());
    log->Append(record::kEventOnAir, "", {129});
    log->Append(record::kEventOffAir, "", {128});
    log.reset();  // gives up after its durable wait, the lock still held
    const auto unwritten = reports_.WarningsWith("could not be written");
    ASSERT_EQ(unwritten.size(), 1u);
    EXPECT_NE(unwritten[0].find("2 entries could not be written to " + folder_.path().string()), std::string::npos)
        << unwritten[0];
    EXPECT_TRUE(reports_.WrittenEntries().empty());
}

}  // namespace
}  // namespace kestrane::station_log::writer
