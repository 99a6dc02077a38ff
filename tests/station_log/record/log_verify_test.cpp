// VerifyLog on a generated log of three month files, intact and then changed
// the ways a file can be changed after it was written; each change named at
// the first entry at fault, with its file, line and sequence.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/path_text.h"
#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"
#include "tests/station_log/record/record_test_log.h"

namespace kestrane::station_log::record {
namespace {

namespace fs = std::filesystem;
using testing::MonthFile;

// These must equal what MonthFile::name() gives for the three months, because WriteLog creates the
// files under those names and the cases below open, cut or remove them by these.
constexpr const char* kOctober = "station-log-2026-10.csv";
constexpr const char* kNovember = "station-log-2026-11.csv";
constexpr const char* kDecember = "station-log-2026-12.csv";

// The summary takes its two times from the first and the last entry: the last argument of
// SampleEntryOn shows up as the seconds, 0 for entry 1 and 28 for entry 12.
TEST(VerifyLog, AnIntactLogInOneLine) {
    const testing::ScratchFolder folder;
    testing::WriteLog(folder.path(), testing::ThreeMonths());
    const Verification verification = VerifyLog(folder.path());
    EXPECT_TRUE(verification.intact);
    EXPECT_EQ(verification.entries, 12u);
    EXPECT_EQ(verification.summary,
              "12 entries in 3 files, sequence 1 to 12, 2026-10-01T11:00:00.250Z to 2026-12-18T11:00:28.250Z: "
              "chain intact");
    EXPECT_FALSE(verification.firstBad.has_value());
}

// The log is cut down after chaining, yet stays valid: entry 1 depends on nothing after it. The
// summary must use the singular for both counts and give the same entry as both ends.
TEST(VerifyLog, OneEntryInOneFile) {
    const testing::ScratchFolder folder;
    std::vector<MonthFile> files = testing::ThreeMonths();
    files.resize(1);
    files[0].entries.resize(1);
    testing::WriteLog(folder.path(), files);
    EXPECT_EQ(VerifyLog(folder.path()).summary,
              "1 entry in 1 file, sequence 1 to 1, 2026-10-01T11:00:00.250Z to 2026-10-01T11:00:00.250Z: chain intact");
}

// A file whose name is not a month file's is passed over, and a month file holding just its header
// counts as no entries. A month file of zero bytes is a fault instead, see month_file_emptied
// below.
TEST(VerifyLog, AFolderWithoutEntriesIsIntact) {
    const testing::ScratchFolder folder;
    testing::WriteText(folder.path() / "notes.txt", "not a month file");
    Verification verification = VerifyLog(folder.path());
    EXPECT_TRUE(verification.intact);
    EXPECT_EQ(verification.summary, "no entries yet");

    testing::WriteText(folder.path() / kDecember, HeaderRecord());
    verification = VerifyLog(folder.path());
    EXPECT_TRUE(verification.intact);
    EXPECT_EQ(verification.summary, "no entries yet");
}

// Unlike an empty folder, a missing one must not pass as an intact log. The same path is then made
// a plain file, which gets a reason of its own.
TEST(VerifyLog, AMissingFolderIsNoLog) {
    const testing::ScratchFolder folder;
    const fs::path missing = folder.path() / "station-log";
    Verification verification = VerifyLog(missing);
    EXPECT_FALSE(verification.intact);
    EXPECT_EQ(verification.summary, "no station log at " + missing.string() + ": no such folder");

    testing::WriteText(missing, "a file");
    verification = VerifyLog(missing);
    EXPECT_FALSE(verification.intact);
    EXPECT_EQ(verification.summary, "no station log at " + missing.string() + ": not a folder");
}

// A change to the log: to its entries before they are written, or to the
// files after.
struct TamperCase {
    const char* name;
    // Runs after ThreeMonths has numbered and chained the entries, and nothing chains them again.
    // The chain values are therefore those of the unedited log, unless the edit computes new ones
    // itself.
    std::function<void(std::vector<MonthFile>&)> editEntries;
    // Runs on the written files, for changes that a list of entries cannot express: a cut record,
    // a missing file, a bad header.
    std::function<void(const fs::path&)> editFiles;
    std::string summary;  // what VerifyLog says, from its start
    int badSequence;      // the entry named as firstBad; 0: none
};

// Stand for the half of a case that does nothing. The test calls both functions without a check,
// and an empty std::function would throw when called.
void Keep(std::vector<MonthFile>&) {}
void Untouched(const fs::path&) {}

// Index i holds sequence 5 + i, so November(f, 2) is entry 7. That holds only until an edit
// inserts, erases or swaps entries.
Entry& November(std::vector<MonthFile>& files, std::size_t i) { return files[1].entries[i]; }

// Keeps the first keepOfLastRecord characters of the last record and everything before it. The
// text's closing CRLF starts at size - 2, so a search from size - 3 finds the CRLF before it, and
// two characters further the last record begins. This needs a last record without a line break in
// its details, as November and December have.
std::string Cut(const std::string& text, std::size_t keepOfLastRecord) {
    const std::size_t last = text.rfind("\r\n", text.size() - 3) + 2;
    return text.substr(0, last + keepOfLastRecord);
}

class VerifyTampered : public ::testing::TestWithParam<TamperCase> {};

// Order matters: entries are edited, then written, and only then are the files changed. The
// summary is compared by its beginning, so a case gives just as much of the text as it wants to
// pin down.
TEST_P(VerifyTampered, NamesTheFirstEntryAtFault) {
    const TamperCase& c = GetParam();
    const testing::ScratchFolder folder;
    std::vector<MonthFile> files = testing::ThreeMonths();
    c.editEntries(files);
    testing::WriteLog(folder.path(), files);
    c.editFiles(folder.path());

    const Verification verification = VerifyLog(folder.path());
    EXPECT_FALSE(verification.intact);
    EXPECT_EQ(verification.summary.substr(0, c.summary.size()), c.summary) << verification.summary;
    // The details of entry 6 hold a line break; the summary must stay on one line all the same.
    EXPECT_EQ(verification.summary.find('\n'), std::string::npos);
    // Stops the test here, because the checks that follow only mean something when firstBad is set
    // exactly where the case expects it.
    ASSERT_EQ(verification.firstBad.has_value(), c.badSequence != 0) << verification.summary;
    if (verification.firstBad) {
        EXPECT_EQ(verification.firstBad->entry.sequence, static_cast<std::uint64_t>(c.badSequence));
        // The summary starts with the file name and a colon, so the text before the first colon
        // must be the name of the file firstBad points to.
        EXPECT_EQ(verification.summary.substr(0, verification.summary.find(':')),
                  common::PathText(verification.firstBad->file.filename()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, VerifyTampered,
    ::testing::Values(
        TamperCase{"field_changed", [](auto& f) { November(f, 2).details = "fine tuning 4, \"was\" 2"; }, Untouched,
                   std::string(kNovember) +
                       ": line 5, sequence 7: changed: its chain value does not follow from its fields and sequence 6",
                   7},
        TamperCase{"chain_changed", [](auto& f) { November(f, 2).chain[10] ^= 1; }, Untouched,
                   std::string(kNovember) + ": line 5, sequence 7: changed", 7},
        TamperCase{"sequence_changed", [](auto& f) { November(f, 2).sequence = 9; }, Untouched,
                   std::string(kNovember) + ": line 5, sequence 9: changed: its sequence was 7 when it was written", 9},
        TamperCase{"line_removed", [](auto& f) { f[1].entries.erase(f[1].entries.begin() + 1); }, Untouched,
                   std::string(kNovember) + ": line 3, sequence 7: removed: entry 6 missing before it", 7},
        TamperCase{"two_lines_removed",
                   [](auto& f) { f[1].entries.erase(f[1].entries.begin() + 1, f[1].entries.begin() + 3); }, Untouched,
                   std::string(kNovember) + ": line 3, sequence 8: removed: entries 6 to 7 missing", 8},
        TamperCase{"line_copied_in", [](auto& f) { f[1].entries.insert(f[1].entries.begin() + 2, November(f, 1)); },
                   Untouched,
                   std::string(kNovember) + ": line 5, sequence 6: inserted: a second copy of the entry before it", 6},
        TamperCase{"forged_line_inserted",
                   [](auto& f) {
                       // A copy, changed before it goes in: the insertion moves the entries behind
                       // it and may move the whole vector, so a reference from November would not
                       // do.
                       Entry forged = November(f, 2);
                       forged.details = "fine tuning 5";
                       // Computed after the details are set, since it covers them. The forged
                       // entry thus follows correctly from entry 6 and looks sound by itself; what
                       // gives it away is the genuine entry 7 on the next line, with the same
                       // sequence and also chained to 6.
                       forged.chain = ChainValue(November(f, 1).chain, forged);
                       f[1].entries.insert(f[1].entries.begin() + 2, forged);
                   },
                   Untouched, std::string(kNovember) + ": line 5, sequence 7: inserted", 7},
        TamperCase{"unchained_line_inserted",
                   [](auto& f) {
                       Entry added = November(f, 2);
                       added.details = "fine tuning 5";
                       added.chain = std::string(64, 'e');
                       f[1].entries.insert(f[1].entries.begin() + 2, added);
                   },
                   Untouched, std::string(kNovember) + ": line 5, sequence 7: inserted", 7},
        TamperCase{"two_lines_swapped", [](auto& f) { std::swap(November(f, 2), November(f, 3)); }, Untouched,
                   std::string(kNovember) + ": line 5, sequence 8: reordered: sequence 8 stands before 7", 8},
        TamperCase{"newest_file_cut_mid_line", Keep,
                   [](const fs::path& folder) {
                       // Thirty characters keep "12," whole, so the message can name sequence 12.
                       // December is the newest file, so a stop in the middle of writing remains a
                       // possible cause, and the message gives both.
                       const fs::path file = folder / kDecember;
                       testing::WriteText(file, Cut(testing::ReadText(file), 30));
                   },
                   std::string(kDecember) + ": line 5, sequence 12: the file ends inside this record (a torn line): "
                                            "the log was cut off here, or the panel stopped while writing it",
                   0},
        TamperCase{"older_file_cut_mid_line", Keep,
                   [](const fs::path& folder) {
                       // One character keeps just the "8". No comma follows to show that the
                       // number is complete, so the place is given as "after sequence 7". With a
                       // newer month file present the message speaks only of a cut.
                       const fs::path file = folder / kNovember;
                       testing::WriteText(file, Cut(testing::ReadText(file), 1));
                   },
                   std::string(kNovember) + ": line 6, after sequence 7: the file ends inside this record (a torn "
                                            "line) and a newer month file follows: the file was cut off",
                   0},
        TamperCase{"month_file_removed", Keep, [](const fs::path& folder) { fs::remove(folder / kNovember); },
                   std::string(kDecember) + ": line 2, sequence 9: sequence 9 follows 4 of " + kOctober +
                       ": entries or a month file missing",
                   9},
        TamperCase{"last_entries_of_a_month_removed", [](auto& f) { f[1].entries.resize(2); }, Untouched,
                   std::string(kDecember) + ": line 2, sequence 9: sequence 9 follows 6 of " + kNovember +
                       ": entries or a month file missing",
                   9},
        TamperCase{"first_month_file_removed", Keep, [](const fs::path& folder) { fs::remove(folder / kOctober); },
                   std::string(kNovember) + ": line 2, sequence 5: the log begins at sequence 5, not 1", 5},
        TamperCase{"header_changed", Keep,
                   [](const fs::path& folder) {
                       // The first "local_time" in the text is the header's, and the replacement
                       // is as long as the original, so the records below keep their place and
                       // only the header is at fault.
                       const fs::path file = folder / kNovember;
                       std::string text = testing::ReadText(file);
                       text.replace(text.find("local_time"), 10, "local time");
                       testing::WriteText(file, text);
                   },
                   std::string(kNovember) + ": line 1: the header row is not the station log's", 0},
        TamperCase{"foreign_line_inserted", Keep,
                   [](const fs::path& folder) {
                       const fs::path file = folder / kNovember;
                       std::string text = testing::ReadText(file);
                       text.insert(text.find("\r\n7,") + 2, "hello, world\r\n");
                       testing::WriteText(file, text);
                   },
                   std::string(kNovember) + ": line 5, after sequence 6: not a well-formed entry: 2 fields, not 12", 0},
        TamperCase{"month_file_emptied", Keep,
                   [](const fs::path& folder) { testing::WriteText(folder / kNovember, ""); },
                   std::string(kNovember) + ": the file is empty: it has no header row", 0}),
    [](const ::testing::TestParamInfo<TamperCase>& info) { return std::string(info.param.name); });

// A torn record as the panel's writer leaves it: cut off at its offset, and
// a "torn line found" entry after the last whole entry.
class TornLine : public ::testing::TestWithParam<std::size_t> {};

// Leaves an unfinished record 13 at the end of December, checks how it is read and reported, then
// repairs the file by cutting at tornOffset and appending a mark, after which the log must verify
// with one entry more.
TEST_P(TornLine, CutOffAndRecordedTheLogIsIntactAgain) {
    const testing::ScratchFolder folder;
    std::vector<MonthFile> files = testing::ThreeMonths();
    testing::WriteLog(folder.path(), files);
    const fs::path december = folder.path() / kDecember;
    const std::string whole = testing::ReadText(december);

    // Numbered and chained as a proper entry 13, so that the missing end is the only thing wrong
    // with it. The comma and quotes in the details make the field a quoted one, which the longest
    // cut falls into.
    Entry unfinished = testing::SampleEntryOn(2026, 12, 18, 40, std::string(kEventOperatorNote), "a note, \"quoted\"");
    unfinished.sequence = 13;
    unfinished.chain = ChainValue(files[2].entries.back().chain, unfinished);
    const std::string record = EntryRecord(unfinished);
    // The parameter is the number of bytes missing from the end. With 1 or 2 missing all fields
    // are complete, and the record must still count as torn: only the full CRLF ends a record.
    testing::WriteText(december, whole + record.substr(0, record.size() - GetParam()));
    const MonthFileText torn = ReadMonthFile(december);
    ASSERT_TRUE(torn.tornLine.has_value());
    EXPECT_EQ(*torn.tornLine, 6);
    // The offset is where the torn record begins, so cutting the file to that length gives back
    // the whole records byte for byte.
    EXPECT_EQ(torn.tornOffset, whole.size());
    EXPECT_EQ(torn.entries.size(), 4u);
    const Verification before = VerifyLog(folder.path());
    EXPECT_FALSE(before.intact);
    // Each of the cuts leaves "13," at the start of the record, so the sequence can be named every
    // time.
    EXPECT_TRUE(before.summary.starts_with(std::string(kDecember) + ": line 6, sequence 13: the file ends inside"))
        << before.summary;

    // Takes sequence 13 again and is chained to entry 12, because the torn record never became
    // part of the chain. No sequence is passed over here, so the details need not declare one.
    Entry mark = testing::SampleEntryOn(2026, 12, 18, 50, std::string(kEventTornLineFound), "line 6");
    mark.sequence = 13;
    mark.chain = ChainValue(files[2].entries.back().chain, mark);
    testing::WriteText(december, whole.substr(0, torn.tornOffset) + EntryRecord(mark));
    const Verification after = VerifyLog(folder.path());
    EXPECT_TRUE(after.intact) << after.summary;
    EXPECT_EQ(after.entries, 13u);
}

// Cut inside the quoted details, inside the chain, between CR and LF, and
// just before the CRLF.
INSTANTIATE_TEST_SUITE_P(CutPoints, TornLine,
                         ::testing::Values(std::size_t{80}, std::size_t{30}, std::size_t{1}, std::size_t{2}));

}  // namespace
}  // namespace kestrane::station_log::record
