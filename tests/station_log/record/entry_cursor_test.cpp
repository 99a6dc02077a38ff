// EntryCursor and EntriesAfter's limit: a log read a batch at a time gives
// what one reading gives, never more than asked, and a cursor reads on from
// its place (only the file it stopped in opened) until that place no
// longer follows what it gave.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"
#include "tests/station_log/record/record_test_log.h"
#include "tests/support/file_opens.h"

namespace kestrane::station_log::record {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr const char* kOctober = "station-log-2026-10.csv";
constexpr const char* kNovember = "station-log-2026-11.csv";
constexpr const char* kDecember = "station-log-2026-12.csv";

class EntryCursorTest : public ::testing::Test {
protected:
    EntryCursorTest() : files_(testing::ThreeMonths()) { testing::WriteLog(folder(), files_); }
    const fs::path& folder() const { return folder_.path(); }
    std::vector<testing::MonthFile>& files() { return files_; }

private:
    testing::ScratchFolder folder_;
    std::vector<testing::MonthFile> files_;
};

// Each entry as it is placed: its record, file and line.
std::vector<std::string> Placed(const std::vector<PlacedEntry>& entries) {
    std::vector<std::string> placed;
    for (const PlacedEntry& entry : entries) {
        placed.push_back(EntryRecord(entry.entry) + " " + entry.file.filename().string() + ":" +
                         std::to_string(entry.line));
    }
    return placed;
}

class CursorBatches : public EntryCursorTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(CursorBatches, GiveTheWholeLogInOrderNeverMoreThanTheLimit) {
    const std::size_t limit = GetParam();
    EntryCursor cursor(folder());
    std::vector<PlacedEntry> read;
    std::uint64_t after = 0;
    for (int asks = 0; asks < 20; ++asks) {
        const std::vector<PlacedEntry> batch = cursor.After(after, limit);
        ASSERT_LE(batch.size(), limit);
        if (batch.empty()) break;
        EXPECT_EQ(batch.size(), std::min<std::size_t>(limit, 12 - after)) << "after " << after;
        read.insert(read.end(), batch.begin(), batch.end());
        after = batch.back().entry.sequence;
    }
    EXPECT_EQ(Placed(read), Placed(EntriesAfter(folder(), 0)));
    EXPECT_EQ(Placed(EntriesAfter(folder(), 3, limit)),
              Placed(std::vector<PlacedEntry>(read.begin() + 3, read.begin() + 3 + std::min<std::size_t>(limit, 9))));
}

INSTANTIATE_TEST_SUITE_P(Limits, CursorBatches, ::testing::Values(1, 2, 3, 5, 11, 12, 100));

TEST_F(EntryCursorTest, ReadsOnFromItsPlaceOpeningOnlyThatFile) {
    EntryCursor cursor(folder());
    ASSERT_EQ(cursor.After(0, 6).back().entry.sequence, 6u);  // stops inside November
    {
        kestrane::testing::FileOpens opens(folder());
        const std::vector<PlacedEntry> batch = cursor.After(6, 2);
        ASSERT_EQ(batch.size(), 2u);
        EXPECT_EQ(batch[0].entry.sequence, 7u);
        EXPECT_EQ(batch[1].entry.sequence, 8u);
        EXPECT_EQ(opens.Names(), Names{kNovember});
    }
    {
        // Asked after a later entry than it gave (one told live), it reads on too.
        kestrane::testing::FileOpens opens(folder());
        const std::vector<PlacedEntry> batch = cursor.After(9, 5);
        ASSERT_EQ(batch.size(), 3u);
        EXPECT_EQ(batch[0].entry.sequence, 10u);
        EXPECT_EQ(opens.Names(), (Names{kNovember, kDecember}));
    }
    {
        // Asked for what it gave before, it looks for the start again: newest file first.
        kestrane::testing::FileOpens opens(folder());
        EXPECT_EQ(cursor.After(4, 1)[0].entry.sequence, 5u);
        EXPECT_EQ(opens.Names(), (Names{kDecember, kNovember, kNovember}));
    }
}

TEST_F(EntryCursorTest, ReadsOnOnceTheFileGrows) {
    EntryCursor cursor(folder());
    ASSERT_EQ(cursor.After(0, 100).size(), 12u);
    EXPECT_TRUE(cursor.After(12, 100).empty());
    files()[2].entries.push_back(testing::SampleEntryOn(2026, 12, 18, 40, "operator note", "aerial, checked"));
    testing::Chain(files());
    testing::WriteLog(folder(), files());
    kestrane::testing::FileOpens opens(folder());
    const std::vector<PlacedEntry> batch = cursor.After(12, 100);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].entry.details, "aerial, checked");
    EXPECT_EQ(batch[0].line, 6);
    EXPECT_EQ(opens.Names(), Names{kDecember});
}

// A log cut back and written again from a copy: what stands at the place
// no longer follows what the cursor gave, so it looks for the start again.
TEST_F(EntryCursorTest, LooksForTheStartAgainWhenItsPlaceNoLongerFollows) {
    EntryCursor cursor(folder());
    ASSERT_EQ(cursor.After(0, 9).back().entry.sequence, 9u);  // stops inside December
    std::vector<testing::MonthFile> other = testing::ThreeMonths();
    other[2].entries.insert(other[2].entries.begin(), other[2].entries[0]);
    other[2].entries[0].details = "put back from a copy, one entry longer";
    testing::Chain(other);
    testing::WriteLog(folder(), other);
    const std::vector<PlacedEntry> batch = cursor.After(9, 100);
    EXPECT_EQ(Placed(batch), Placed(EntriesAfter(folder(), 9)));
    ASSERT_FALSE(batch.empty());
    EXPECT_EQ(batch[0].entry.sequence, 10u);
    EXPECT_EQ(batch[0].entry.details, other[2].entries[1].details);
}

TEST_F(EntryCursorTest, AskingForNoneReadsNothing) {
    kestrane::testing::FileOpens opens(folder());
    EXPECT_TRUE(EntriesAfter(folder(), 0, 0).empty());
    EXPECT_TRUE(opens.Names().empty());
}

// A visitor that stops at the first entry is handed nothing after it: the
// file's later records, here none of them an entry, are not read.
TEST_F(EntryCursorTest, AVisitorThatStopsIsHandedNothingMore) {
    struct FirstOnly : MonthVisitor {
        bool OnEntry(Entry& entry, const RecordPlace& place) override {
            sequences.push_back(entry.sequence);
            nextLine = place.nextLine;
            return false;
        }
        bool OnBad(const BadRecord&) override {
            ++bad;
            return true;
        }
        std::vector<std::uint64_t> sequences;
        int nextLine = 0;
        int bad = 0;
    } first;
    const fs::path december = folder() / kDecember;
    testing::WriteText(december, testing::ReadText(december) + "not,an,entry\r\n");
    const MonthFileText text = ReadMonthFile(december, first);
    EXPECT_EQ(first.sequences, std::vector<std::uint64_t>{9});
    EXPECT_EQ(first.nextLine, 3);
    EXPECT_EQ(first.bad, 0);
    EXPECT_TRUE(text.entries.empty()) << "handed on, not kept";
    EXPECT_FALSE(text.problem.has_value());
}

}  // namespace
}  // namespace kestrane::station_log::record
