// What Append returns: the sequence its own entry got in the log, past the
// entries other writers and the log itself put in between, and none for an
// entry that waits in memory.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "station_log/record/entry.h"
#include "station_log/writer/station_log.h"
#include "tests/station_log/writer/writer_test_support.h"
#include "tests/support/file_fault_injector.h"

namespace kestrane::station_log::writer {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class AppendedSequenceTest : public ::testing::Test {
protected:
    StationLogOptions Options() { return OptionsFor(folder_.path(), clock_, reports_); }

    // The sequence the log holds for the entry with these details.
    std::optional<std::uint64_t> SequenceInLog(const std::string& details) {
        for (const auto& placed : EntriesOf(folder_.path())) {
            if (placed.entry.details == details) return placed.entry.sequence;
        }
        return std::nullopt;
    }

    ScratchFolder folder_;
    FakeClock clock_{At(2026, 12, 19, 10, 0, 0, 0)};
    Reports reports_;
};

TEST_F(AppendedSequenceTest, EachAppendGetsItsOwnEntrysSequence) {
    StationLog panel(Options());
    StationLog other(Options());
    std::vector<std::pair<std::string, std::optional<std::uint64_t>>> appended;
    appended.emplace_back("first", panel.Append(record::kEventOperatorNote, "first", {}));
    appended.emplace_back("by the other writer", other.Append(record::kEventOperatorNote, "by the other writer", {}));
    appended.emplace_back("after the other", panel.Append(record::kEventOnAir, "after the other", {147, 131, 82}));
    // A clock stepped back by more than writers are apart: the log's own
    // entry goes before this one.
    clock_.Set(At(2026, 12, 19, 9, 0, 0, 0));
    appended.emplace_back("after the clock went back",
                          panel.Append(record::kEventOperatorNote, "after the clock went back", {}));

    const auto events = EventsOf(folder_.path());
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[3], record::kEventClockStepped);
    for (const auto& [details, sequence] : appended) {
        ASSERT_TRUE(sequence.has_value()) << details;
        EXPECT_EQ(sequence, SequenceInLog(details)) << details;
    }
    EXPECT_EQ(appended.back().second, 5u);
}

TEST_F(AppendedSequenceTest, AnEntryWaitingInMemoryHasNoneAndTheGapIsNoAppends) {
    StationLog log(Options());
    ASSERT_EQ(log.Append(record::kEventOperatorNote, "written", {}), 1u);
    std::optional<std::uint64_t> held;
    {
        kestrane::testing::FileFaultInjector faults(folder_.path());
        faults.Fail({os::FileCall::kWrite}, ENOSPC);
        held = log.Append(record::kEventOperatorNote, "held", {});
    }
    const std::optional<std::uint64_t> after = log.Append(record::kEventOperatorNote, "after", {});

    EXPECT_EQ(held, std::nullopt);
    EXPECT_EQ(
        EventsOf(folder_.path()),
        (std::vector<std::string>{std::string(record::kEventOperatorNote), std::string(record::kEventLogGap),
                                  std::string(record::kEventOperatorNote), std::string(record::kEventOperatorNote)}));
    EXPECT_EQ(after, SequenceInLog("after"));
    EXPECT_EQ(after, 4u);
}

}  // namespace
}  // namespace kestrane::station_log::writer
