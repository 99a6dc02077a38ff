// Sequence and chain across appends, month files and writers that come and
// go, and the entry written when the clock went back.
#include <gtest/gtest.h>

#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"
#include "station_log/writer/station_log.h"
#include "tests/station_log/writer/writer_test_support.h"

namespace kestrane::station_log::writer {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Checks that entries keep one unbroken sequence and chain however they come to be written: by one
// writer or several, in one month file or two, with the clock going forward or back. The tests
// move a fake clock by hand between appends, then read the folder back and compare sequence,
// chain, file and time. The fixture keeps folder, clock and reports outside the writers, so a
// writer can be closed and another started on the same log. A derived fixture adds the cases in
// which the clock steps back.
class SequenceTest : public ::testing::Test {
protected:
    StationLogOptions Options() { return OptionsFor(folder_.path(), clock_, reports_); }

    ScratchFolder folder_;
    FakeClock clock_{At(2026, 11, 30, 23, 59, 58, 0)};
    Reports reports_;
};

TEST_F(SequenceTest, NumbersAndChainsEntriesAcrossAMonthRollAndARestart) {
    {
        StationLog log(Options());
        log.Append(record::kEventPanelStarted, "Kestrane 3.05", {});
        // The last millisecond of November and, below, the first of December: the two entries are
        // 1 ms apart and must land in different month files.
        clock_.Set(At(2026, 11, 30, 23, 59, 59, 999));
        // Quotes, a comma, a line break and letters outside ASCII are what a CSV field can lose;
        // the details must come back byte for byte.
        log.Append(record::kEventChannelChanged, "channel 46, \"quoted\", two\r\nlines, Grüße", {147, 131, 82});
        clock_.Set(At(2026, 12, 1, 0, 0, 0, 0));
        log.Append(record::kEventOnAir, "", {129});
    }
    {
        // A new writer has to take sequence and chain from the files, as it did not write the
        // first three entries.
        StationLog again(Options());
        clock_.Set(At(2026, 12, 1, 0, 0, 1, 0));
        again.Append(record::kEventOffAir, "", {128});
    }
    EXPECT_EQ(MonthFileNamesIn(folder_.path()),
              (std::vector<std::string>{"station-log-2026-11.csv", "station-log-2026-12.csv"}));
    const auto entries = EntriesOf(folder_.path());
    ASSERT_EQ(entries.size(), 4u);
    // Recomputes the chain from its fixed start: each value is made from the one before and the
    // entry itself, so the loop runs on across the month files and the restart without starting
    // anew.
    std::string chain(record::kFirstChain);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const record::Entry& entry = entries[i].entry;
        EXPECT_EQ(entry.sequence, i + 1);
        EXPECT_EQ(entry.chain, record::ChainValue(chain, entry)) << "sequence " << entry.sequence;
        EXPECT_EQ(entry.host, kTestOperator.host);
        EXPECT_EQ(entry.user, kTestOperator.user);
        chain = entry.chain;
    }
    EXPECT_EQ(entries[0].file.filename(), "station-log-2026-11.csv");
    EXPECT_EQ(entries[1].file.filename(), "station-log-2026-11.csv");
    EXPECT_EQ(entries[2].file.filename(), "station-log-2026-12.csv");
    EXPECT_EQ(entries[1].entry.details, "channel 46, \"quoted\", two\r\nlines, Grüße");
    EXPECT_EQ(entries[1].entry.bytes, "147 131 82");
    EXPECT_EQ(entries[1].entry.utcTime, "2026-11-30T23:59:59.999Z");
    EXPECT_EQ(entries[3].entry.event, record::kEventOffAir);
    const record::Verification verification = record::VerifyLog(folder_.path());
    EXPECT_TRUE(verification.intact) << verification.summary;
    EXPECT_EQ(verification.entries, 4u);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(reports_.Warnings().empty()) << reports_.Warnings().front();
}

TEST_F(SequenceTest, AnEntryIsInItsFileWhenAppendReturnsAndIsReportedWritten) {
    StationLog log(Options());
    for (int i = 1; i <= 3; ++i) {
        log.Append(record::kEventOperatorNote, "note " + std::to_string(i), {});
        // Read while the writer is still open, so an entry held back until closing would be missed
        // here.
        const auto entries = EntriesOf(folder_.path());
        ASSERT_EQ(entries.size(), static_cast<std::size_t>(i));
        EXPECT_EQ(entries.back().entry.details, "note " + std::to_string(i));
        const auto written = reports_.WrittenEntries();
        ASSERT_EQ(written.size(), static_cast<std::size_t>(i));
        // Comparing the records as text covers the whole row, so the entry reported is the one in
        // the file, chain and sequence included.
        EXPECT_EQ(record::EntryRecord(written.back()), record::EntryRecord(entries.back().entry));
    }
}

TEST_F(SequenceTest, TheMonthFileStartsWithTheHeaderRow) {
    {
        StationLog log(Options());
        log.Append(record::kEventPanelStarted, "", {});
    }
    const std::string bytes = FileBytes(folder_.path() / "station-log-2026-11.csv");
    EXPECT_TRUE(bytes.starts_with(record::HeaderRecord()));
}

struct StepCase {
    const char* name;
    TimePoint first;
    TimePoint second;
    bool restartBetween;  // the second entry by a new writer, after the first has closed
    // The file of the first entry's month, even when the second entry's time lies in an earlier
    // month.
    const char* file;     // where both entries are
    const char* span;
};

void PrintTo(const StepCase& stepCase, std::ostream* out) { *out << stepCase.name; }

// Takes the parameter through WithParamInterface because SequenceTest already brings in
// ::testing::Test; TestWithParam would bring it in a second time.
class ClockSteppedBackTest : public SequenceTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ClockSteppedBackTest, IsToldBeforeTheEarlierEntryWhichStaysInOrderInTheNewestFile) {
    const StepCase& c = GetParam();
    {
        // Held by pointer so that the case can replace the writer halfway through.
        auto log = std::make_unique<StationLog>(Options());
        clock_.Set(c.first);
        log->Append(record::kEventOnAir, "", {129});
        // The new writer did not append the first entry, so it can know of the step back only from
        // the log's last entry.
        if (c.restartBetween) log = std::make_unique<StationLog>(Options());
        clock_.Set(c.second);
        log->Append(record::kEventOffAir, "", {128});
        // One second after the second entry, which in the hour's case is still well before the
        // first. No second "clock stepped" entry may come, so the time is compared with the newest
        // entry and not with the latest time ever seen.
        clock_.Set(c.second + std::chrono::seconds(1));
        log->Append(record::kEventLinkLost, "", {});
    }
    const auto entries = EntriesOf(folder_.path());
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].entry.event, record::kEventOnAir);
    EXPECT_EQ(entries[1].entry.event, record::kEventClockStepped);
    EXPECT_EQ(entries[2].entry.event, record::kEventOffAir);
    EXPECT_EQ(entries[3].entry.event, record::kEventLinkLost);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].entry.sequence, i + 1);
        EXPECT_EQ(entries[i].file.filename(), c.file) << "sequence " << i + 1;
    }
    const std::string& details = entries[1].entry.details;
    // The leading "by " pins the start of the span: a step of 1 ms must read "by 0.001 s", with no
    // zero hours or minutes before it.
    EXPECT_NE(details.find(std::string("by ") + c.span), std::string::npos) << details;
    // The details also name the time of the entry that the clock fell behind.
    EXPECT_NE(details.find(entries[0].entry.utcTime), std::string::npos) << details;
    // The entry about the step carries the new, earlier time, the same as the entry it announces.
    EXPECT_EQ(entries[1].entry.utcTime, entries[2].entry.utcTime);
    // No file is made for the earlier month: in the case from 1 December back to 30 November, the
    // November times stay in the December file.
    EXPECT_EQ(MonthFileNamesIn(folder_.path()), std::vector<std::string>{c.file});
    const record::Verification verification = record::VerifyLog(folder_.path());
    EXPECT_TRUE(verification.intact) << verification.summary;
}

// The spans are the first time less the second: 00:00:10 back to 23:59:00 the day before is 1 min
// 10 s. A whole day reads as 24 h, since hours are not turned into days.
INSTANTIATE_TEST_SUITE_P(
    Steps, ClockSteppedBackTest,
    ::testing::Values(StepCase{"AnHourBack", At(2026, 10, 25, 1, 30, 0), At(2026, 10, 25, 0, 30, 0), false,
                               "station-log-2026-10.csv", "1 h 0 min 0.000 s"},
                      StepCase{"OneMillisecondBack", At(2026, 10, 25, 1, 30, 0, 1), At(2026, 10, 25, 1, 30, 0, 0),
                               false, "station-log-2026-10.csv", "0.001 s"},
                      StepCase{"IntoThePreviousMonth", At(2026, 12, 1, 0, 0, 10), At(2026, 11, 30, 23, 59, 0), false,
                               "station-log-2026-12.csv", "1 min 10.000 s"},
                      StepCase{"BeforeTheLogsLastEntryAtARestart", At(2026, 12, 18, 12, 0, 0),
                               At(2026, 12, 17, 12, 0, 0), true, "station-log-2026-12.csv", "24 h 0 min 0.000 s"}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// Nothing moves the clock between the appends, so both entries have equal times; only an earlier
// time counts as a step back.
TEST_F(SequenceTest, TheSameMomentTwiceIsNoStepBack) {
    {
        StationLog log(Options());
        log.Append(record::kEventOnAir, "", {129});
        log.Append(record::kEventOffAir, "", {128});
    }
    EXPECT_EQ(EventsOf(folder_.path()), (std::vector<std::string>{"on air", "off air"}));
}

}  // namespace
}  // namespace kestrane::station_log::writer
