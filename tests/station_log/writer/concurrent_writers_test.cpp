// Several writers on one folder at once (two logs in this process, two other
// processes): one sequence without gaps, the chain intact, each writer's
// entries in its own order.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "station_log/record/log_reader.h"
#include "station_log/writer/station_log.h"
#include "tests/station_log/writer/writer_test_support.h"
#include "tests/support/child_process.h"

namespace kestrane::station_log::writer {
namespace {

using namespace testing;

constexpr int kEach = 150;

class SystemTimeClock : public Clock {
public:
    TimePoint Now() override { return std::chrono::system_clock::now(); }
};

// The notes of each writer ("A 0", "A 1", ...) in the order they stand.
std::map<std::string, std::vector<int>> NotesByWriter(const std::vector<record::PlacedEntry>& entries) {
    std::map<std::string, std::vector<int>> notes;
    for (const auto& placed : entries) {
        if (placed.entry.event != record::kEventOperatorNote) continue;
        const std::string& details = placed.entry.details;
        const std::size_t space = details.find(' ');
        notes[details.substr(0, space)].push_back(std::stoi(details.substr(space + 1)));
    }
    return notes;
}

void ExpectOneSequence(const std::filesystem::path& folder, const std::vector<std::string>& writers) {
    const auto entries = EntriesOf(folder);
    for (std::size_t i = 0; i < entries.size(); ++i) ASSERT_EQ(entries[i].entry.sequence, i + 1);
    const auto notes = NotesByWriter(entries);
    std::vector<int> expected(kEach);
    for (int i = 0; i < kEach; ++i) expected[static_cast<std::size_t>(i)] = i;
    for (const std::string& writer : writers) EXPECT_EQ(notes.at(writer), expected) << "writer " << writer;
    const record::Verification verification = record::VerifyLog(folder);
    EXPECT_TRUE(verification.intact) << verification.summary;
}

void AppendNotes(StationLog& log, const std::string& writer) {
    for (int i = 0; i < kEach; ++i) log.Append(record::kEventOperatorNote, writer + " " + std::to_string(i), {});
}

TEST(ConcurrentWritersTest, TwoLogsInOneProcessKeepOneSequence) {
    ScratchFolder folder;
    SystemTimeClock clock;
    Reports reports;
    StationLog first(OptionsFor(folder.path(), clock, reports));
    StationLog second(OptionsFor(folder.path(), clock, reports));
    std::thread a([&] { AppendNotes(first, "A"); });
    std::thread b([&] { AppendNotes(second, "B"); });
    a.join();
    b.join();
    ExpectOneSequence(folder.path(), {"A", "B"});
    EXPECT_TRUE(reports.Warnings().empty()) << reports.Warnings().front();
}

TEST(ConcurrentWritersTest, TwoProcessesAndThisOneKeepOneSequence) {
    ScratchFolder folder;
    SystemTimeClock clock;
    Reports reports;
    StationLog log(OptionsFor(folder.path(), clock, reports));
    const std::string count = std::to_string(kEach);
    kestrane::testing::ChildRun runs[2];
    std::thread children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = std::thread([&, i] {
            runs[i] =
                kestrane::testing::RunChild(APPEND_CHILD_PATH, {folder.path().string(), i == 0 ? "P" : "Q", count});
        });
    }
    AppendNotes(log, "A");
    for (auto& child : children) child.join();
    for (const auto& run : runs) EXPECT_EQ(run.exitCode, 0) << run.err;
    ExpectOneSequence(folder.path(), {"A", "P", "Q"});
}

// A writer whose clock is ahead begins a later month file while another
// runs, writing nothing to the file the other last wrote to: the other's next
// entry still follows it there, in the newest file.
class AheadWriterTest : public ::testing::TestWithParam<int> {};

TEST_P(AheadWriterTest, ItsNewMonthFileIsWhereTheNextEntryOfTheOtherGoes) {
    ScratchFolder folder;
    FakeClock behind(At(2026, 12, 18, 22, 0, 0));
    FakeClock ahead(At(2027, GetParam(), 2, 8, 0, 0));
    Reports reports;
    StationLog running(OptionsFor(folder.path(), behind, reports));
    running.Append(record::kEventOnAir, "", {129});
    {
        StationLog other(OptionsFor(folder.path(), ahead, reports));
        other.Append(record::kEventOperatorNote, "from a clock ahead", {});
    }
    running.Append(record::kEventOffAir, "", {128});
    const auto entries = EntriesOf(folder.path());
    ASSERT_EQ(entries.size(), 4u);  // and the clock stepped back before the last
    EXPECT_EQ(entries[2].entry.event, record::kEventClockStepped);
    EXPECT_EQ(entries[3].entry.sequence, 4u);
    EXPECT_EQ(entries[3].file.filename(), record::MonthFileName(2027, GetParam()));
    const record::Verification verification = record::VerifyLog(folder.path());
    EXPECT_TRUE(verification.intact) << verification.summary;
}

INSTANTIATE_TEST_SUITE_P(MonthsAhead, AheadWriterTest, ::testing::Values(1, 3, 11));

}  // namespace
}  // namespace kestrane::station_log::writer
