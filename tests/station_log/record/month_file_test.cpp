// The month files of a folder and the reading of one: names, order, the
// lines entries start on, records that are no entry, a torn last record.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/path_text.h"
#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"
#include "tests/station_log/record/record_test_log.h"

namespace kestrane::station_log::record {
namespace {

namespace fs = std::filesystem;

// Padding the month to two digits makes the names sort as text in the order of their months.
TEST(MonthFileName, YearAndMonthInFixedWidth) {
    EXPECT_EQ(MonthFileName(2026, 12), "station-log-2026-12.csv");
    EXPECT_EQ(MonthFileName(2027, 1), "station-log-2027-01.csv");
}

// The files are created out of order, and December 2025 has to come before January 2026, so the
// year weighs more than the month. Left out are months 00 and 13, a month of one digit, a letter
// in the year and anything after ".csv". The files are empty, since the name alone decides.
TEST(MonthFiles, OldestFirstByTheNamesMonthIgnoringOthers) {
    const testing::ScratchFolder folder;
    for (const char* name : {"station-log-2026-10.csv", "station-log-2025-12.csv", "station-log-2026-01.csv",
                             "station-log-2026-13.csv", "station-log-2026-1.csv", "station-log-2026-00.csv",
                             "station-log-2026-10.csv.bak", "station-log-20x6-10.csv", "notes.txt", ".lock"}) {
        testing::WriteText(folder.path() / name, "");
    }
    std::vector<std::string> names;
    for (const fs::path& file : MonthFiles(folder.path())) names.push_back(common::PathText(file.filename()));
    EXPECT_EQ(names, (std::vector<std::string>{"station-log-2025-12.csv", "station-log-2026-01.csv",
                                               "station-log-2026-10.csv"}));
    // A missing folder gives an empty list and no exception; telling it apart from an empty folder
    // is left to VerifyLog.
    EXPECT_TRUE(MonthFiles(folder.path() / "missing").empty());
}

TEST(ReadMonthFile, EntriesWithTheLinesTheyStartOn) {
    const testing::ScratchFolder folder;
    const std::vector<testing::MonthFile> files = testing::ThreeMonths();
    testing::WriteLog(folder.path(), files);
    const MonthFileText text = ReadMonthFile(folder.path() / files[1].name());
    EXPECT_TRUE(text.readable);
    EXPECT_TRUE(text.headerIntact);
    EXPECT_FALSE(text.problem.has_value());
    EXPECT_FALSE(text.tornLine.has_value());
    // Has to stop the test on a wrong count, because the last loop reads four entries by index.
    ASSERT_EQ(text.entries.size(), 4u);
    std::vector<int> lines;
    for (const PlacedEntry& placed : text.entries) {
        lines.push_back(placed.line);
        EXPECT_EQ(placed.file, folder.path() / files[1].name());
    }
    // Lines of the file are counted, not records: the details of the second entry run over a line
    // break, so the third starts on 5 and not on 4.
    EXPECT_EQ(lines, (std::vector<int>{2, 3, 5, 6}));
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(EntryRecord(text.entries[i].entry), EntryRecord(files[1].entries[i]));
}

// What one text after a valid header must yield. A problem and a torn line are separate results,
// and one text can have both.
struct ReadCase {
    const char* name;
    std::string afterHeader;  // the text after a header row
    std::size_t entries;
    std::string problem;  // empty: none
    int tornLine;         // 0: none
};

class ReadMonthTextCase : public ::testing::TestWithParam<ReadCase> {};

// The chain is a filler that fits no entry. That is enough here, because reading only splits and
// parses records; whether chain and sequence are right is checked by VerifyLog.
std::string RecordOf(std::uint64_t sequence) {
    Entry entry = testing::SampleEntryOn(2026, 12, 1, 0, "on air", "");
    entry.sequence = sequence;
    entry.chain = std::string(64, 'c');
    return EntryRecord(entry);
}

TEST_P(ReadMonthTextCase, SaysWhatItFound) {
    const ReadCase& c = GetParam();
    const MonthFileText text = ReadMonthText(HeaderRecord() + c.afterHeader, "station-log-2026-12.csv");
    EXPECT_TRUE(text.headerIntact);
    EXPECT_EQ(text.entries.size(), c.entries);
    EXPECT_EQ(text.problem.value_or(""), c.problem);
    EXPECT_EQ(text.tornLine.value_or(0), c.tornLine);
    if (c.tornLine) {
        // The offset counts from the start of the whole text, header included. Finding it this way
        // requires the torn record of a case to begin with "3,", and a new torn case has to keep
        // to that.
        EXPECT_EQ(text.tornOffset, (HeaderRecord() + c.afterHeader).rfind("\r\n3,") + 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadMonthTextCase,
    ::testing::Values(ReadCase{"whole", RecordOf(1) + RecordOf(2), 2, "", 0},
                      ReadCase{"torn_last", RecordOf(1) + RecordOf(2) + RecordOf(3).substr(0, 20), 2, "", 4},
                      ReadCase{"torn_in_quote", RecordOf(1) + "3,\"a\r\n", 1, "", 3},
                      ReadCase{"bad_records_mid_file",
                               RecordOf(1) + "1,2,3\r\n" + RecordOf(2) + "x\"y\r\n" + RecordOf(4), 3,
                               "line 3: not a well-formed entry: 3 fields, not 12", 0},
                      ReadCase{"bad_record_then_torn", RecordOf(1) + "\r\n" + RecordOf(3).substr(0, 5), 1,
                               "line 3: not a well-formed entry: 1 field, not 12", 4}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Three faults kept apart: a complete row with the wrong columns, a row without its line end, and
// no text at all. The last has no line to name.
TEST(ReadMonthText, AHeaderThatIsNotTheLogsIsSaid) {
    EXPECT_EQ(ReadMonthText("sequence,when\r\n", "f").problem.value_or(""),
              "line 1: the header row is not the station log's");
    EXPECT_FALSE(ReadMonthText("sequence,when\r\n", "f").headerIntact);
    EXPECT_EQ(ReadMonthText("sequence,local", "f").problem.value_or(""),
              "line 1: the header row is not whole (the file ends inside it)");
    EXPECT_EQ(ReadMonthText("", "f").problem.value_or(""), "the file is empty: it has no header row");
}

// A folder bearing a month file's name and a file that does not exist must both come back as
// unreadable with a reason, not as an exception and not as an empty month.
TEST(ReadMonthFile, AFileThatCannotBeRead) {
    const testing::ScratchFolder folder;
    fs::create_directory(folder.path() / "station-log-2026-12.csv");
    MonthFileText text = ReadMonthFile(folder.path() / "station-log-2026-12.csv");
    EXPECT_FALSE(text.readable);
    EXPECT_EQ(text.problem.value_or(""), "not a regular file");
    text = ReadMonthFile(folder.path() / "station-log-2026-11.csv");
    EXPECT_FALSE(text.readable);
    EXPECT_EQ(text.problem.value_or(""), "the file cannot be found");
}

}  // namespace
}  // namespace kestrane::station_log::record
