// EntriesAfter: the entries past a sequence, in order, from the files that
// can hold them.

#include <gtest/gtest.h>

#include <vector>

#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"
#include "tests/station_log/record/record_test_log.h"

namespace kestrane::station_log::record {
namespace {

namespace fs = std::filesystem;

// Keeps the order of the entries, so comparing the result checks order as well as content.
std::vector<std::uint64_t> Sequences(const std::vector<PlacedEntry>& entries) {
    std::vector<std::uint64_t> sequences;
    for (const PlacedEntry& placed : entries) sequences.push_back(placed.entry.sequence);
    return sequences;
}

// Every test gets its own freshly written log, so a test may overwrite files on disk. files()
// stays the in-memory copy of what was first written.
class EntriesAfterTest : public ::testing::Test {
protected:
    EntriesAfterTest() : files_(testing::ThreeMonths()) { testing::WriteLog(folder_.path(), files_); }
    const fs::path& folder() const { return folder_.path(); }
    const std::vector<testing::MonthFile>& files() const { return files_; }

private:
    testing::ScratchFolder folder_;
    std::vector<testing::MonthFile> files_;
};

struct AfterCase {
    std::uint64_t after;
    std::vector<std::uint64_t> sequences;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class EntriesAfterSequence : public EntriesAfterTest, public ::testing::WithParamInterface<AfterCase> {};

// The bound is exclusive: after 11 gives just 12, and a sequence at or past the last entry gives
// an empty list, not an error.
TEST_P(EntriesAfterSequence, AreTheLaterEntriesInOrder) {
    const std::vector<PlacedEntry> entries = EntriesAfter(folder(), GetParam().after);
    EXPECT_EQ(Sequences(entries), GetParam().sequences);
}

INSTANTIATE_TEST_SUITE_P(Afters, EntriesAfterSequence,
                         ::testing::Values(AfterCase{0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                                           AfterCase{3, {4, 5, 6, 7, 8, 9, 10, 11, 12}},
                                           AfterCase{4, {5, 6, 7, 8, 9, 10, 11, 12}}, AfterCase{7, {8, 9, 10, 11, 12}},
                                           AfterCase{11, {12}}, AfterCase{12, {}}, AfterCase{40, {}}));

TEST_F(EntriesAfterTest, GiveEachEntryWithItsFileAndLine) {
    const std::vector<PlacedEntry> entries = EntriesAfter(folder(), 6);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].file, folder() / files()[1].name());
    EXPECT_EQ(entries[0].line, 5);
    EXPECT_EQ(EntryRecord(entries[0].entry), EntryRecord(files()[1].entries[2]));
    EXPECT_EQ(entries[2].file, folder() / files()[2].name());
    EXPECT_EQ(entries[2].line, 2);
}

// October replaced by entries numbered 100 on: they show only when October
// is read.
TEST_F(EntriesAfterTest, ReadOnlyTheFilesThatCanHoldLaterEntries) {
    // This copies October alone, so renumbering it leaves files() untouched and the write leaves
    // November and December on disk as they were.
    std::vector<testing::MonthFile> october{files()[0]};
    testing::Chain(october, 100);
    testing::WriteLog(folder(), october);
    // November begins at 5, so October can't hold anything after 4 and is skipped. After 3 it
    // could still hold 4, so it is read, and 100 to 103 come first because results follow file
    // order, not sequence.
    EXPECT_EQ(Sequences(EntriesAfter(folder(), 4)), (std::vector<std::uint64_t>{5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(Sequences(EntriesAfter(folder(), 3)),
              (std::vector<std::uint64_t>{100, 101, 102, 103, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST_F(EntriesAfterTest, LeaveOutATornLastRecord) {
    const fs::path december = folder() / files()[2].name();
    // The added record has no CRLF, so it counts as unfinished even though its sequence, 13, can
    // be read.
    testing::WriteText(december, testing::ReadText(december) + "13,2026-12-18 12:00:40.250,+01:00,CET");
    EXPECT_EQ(Sequences(EntriesAfter(folder(), 11)), (std::vector<std::uint64_t>{12}));
}

// An empty folder and one that doesn't exist both give an empty list.
TEST(EntriesAfter, AFolderWithoutFilesHasNone) {
    const testing::ScratchFolder folder;
    EXPECT_TRUE(EntriesAfter(folder.path(), 0).empty());
    EXPECT_TRUE(EntriesAfter(folder.path() / "missing", 0).empty());
}

}  // namespace
}  // namespace kestrane::station_log::record
