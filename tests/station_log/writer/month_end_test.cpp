// A long month file's end read from the end is what the whole file's
// reading finds, in every form a month file takes, a torn last record cut
// and kept the same; a file whose end does not plainly read as whole
// entries is left to the whole reading.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "station_log/record/entry_text.h"
#include "station_log/writer/log_tail.h"
#include "station_log/writer/month_end.h"
#include "tests/station_log/writer/writer_test_support.h"
#include "tests/support/sample_entries.h"

namespace kestrane::station_log::writer {
namespace {

using namespace testing;
namespace fs = std::filesystem;

constexpr const char* kNovember = "station-log-2026-11.csv";
constexpr const char* kDecember = "station-log-2026-12.csv";

// Small parts, so that a few entries already need the end read in steps.
constexpr EndBounds kSmallParts{1, 64, 1 << 20, 16 << 20};

// Forty chained entries of a month file, the last one's details given.
std::vector<record::Entry> Entries(int month, const std::string& lastDetails, std::uint64_t first = 1) {
    // Each entry is chained to the one before it, so changing one afterwards breaks the chain from
    // there on. Days run from 1 to 20, two entries a day, and channels from 21 to 59, as entry 40
    // becomes a note.
    std::vector<record::Entry> entries;
    std::string chain(record::kFirstChain);
    for (int i = 0; i < 40; ++i) {
        record::Entry entry =
            kestrane::testing::SampleEntryOn(2026, month, 1 + i / 2, i % 60, std::string(record::kEventChannelChanged),
                                             "channel " + std::to_string(21 + i) + ", from 20");
        // The comma puts both assignments under the if. They stand before ChainValue because the
        // chain is computed over the finished entry.
        if (i == 39) entry.event = record::kEventOperatorNote, entry.details = lastDetails;
        entry.sequence = first + static_cast<std::uint64_t>(i);
        entry.chain = record::ChainValue(chain, entry);
        chain = entry.chain;
        entries.push_back(entry);
    }
    return entries;
}

// The header row is left out, so that a case can put the right one, a wrong one or a byte-order
// mark in front.
std::string Records(const std::vector<record::Entry>& entries) {
    std::string text;
    for (const record::Entry& entry : entries) text += record::EntryRecord(entry);
    return text;
}

// Only a CR directly before an LF goes. After the erase, the offset stands on that LF and the
// search goes on from there: "a\r\nb" is found at 1 and becomes "a\nb".
std::string WithLf(std::string text) {
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
    return text;
}

const std::string kHeader = record::HeaderRecord();
// Looks like whole records when read from inside its quotes.
const std::string kRecordsInANote =
    "shift report\r\n7,2026-12-01 12:00:00.250,+01:00,CET,standard,2026-12-01T11:00:00.250Z,h,u,on air,,,"
    "0000000000000000000000000000000000000000000000000000000000000000\r\n8,\"\"x\"\",y\r\nend";

struct EndCase {
    const char* name;
    std::string december;  // the newest file's bytes
    std::string november;  // empty: no such file
    bool fromEnd;          // the end reads as whole entries
    // Compared only where fromEnd is true, since otherwise there is no end to take it from.
    std::uint64_t last;    // the last whole entry's sequence
};

// gtest finds this by argument type and prints the case's name on a failure, rather than the bytes
// of the struct.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

std::vector<EndCase> Cases() {
    const std::string plain = Records(Entries(12, "handed over"));
    const std::string note = Records(Entries(12, kRecordsInANote));
    std::vector<record::Entry> edited = Entries(12, "handed over");
    // Changed after the chain was computed, so the entry still parses but its stored chain value
    // no longer fits its details.
    edited.back().details = "handed over, changed later";
    // Without its last 30 bytes entry 40 has lost its line end, so entry 39 is the last whole one.
    std::string torn = plain.substr(0, plain.size() - 30);
    // In the two cases that end in an open quote, the line ends after that quote belong to a field
    // and finish no record. Entry 40 therefore stays the last whole one, even where the torn note
    // holds text that looks like records 7 and 8.
    return {
        {"Crlf", kHeader + plain, "", true, 40},
        {"LfAlone", WithLf(kHeader + plain), "", true, 40},
        {"ByteOrderMark", "\xEF\xBB\xBF" + kHeader + plain, "", true, 40},
        {"NoteOfSeveralLinesHoldingRecords", kHeader + note, "", true, 40},
        {"NoteLongerThanTheFirstParts", kHeader + Records(Entries(12, std::string(5000, 'n') + "\r\n\"q\"")), "", true,
         40},
        {"TornLastRecord", kHeader + torn, "", true, 39},
        {"TornInsideQuotesAfterALineEnd", kHeader + plain + "41,\"a note\r\n", "", true, 40},
        {"TornNoteHoldingRecords", kHeader + plain + "41,x,y,z,w,v,h,u,e,\"" + kRecordsInANote, "", true, 40},
        {"RecordThatIsNoEntryLast", kHeader + plain + "41,only three,fields\r\n", "", false, 40},
        {"LastEntryChanged", kHeader + Records(edited), "", false, 40},
        {"HeaderNotTheLogs", "when,what\r\n" + plain, "", false, 40},
        {"HeaderOnlyAfterALongMonth", kHeader, kHeader + Records(Entries(11, "closing November")), false, 40},
    };
}

class MonthEndTest : public ::testing::TestWithParam<EndCase> {
protected:
    // The tail of a fresh copy of the case's folder, read with the bounds.
    TailReading Read(const EndBounds& bounds, std::vector<CutRecord>& cut) {
        // Each call gets its own copy, because reading the tail cuts a torn last record from the
        // file. A second reading of the same folder would find it already cut.
        const ScratchFolder& folder = copies_.emplace_back();
        if (!GetParam().november.empty()) WriteBytes(folder.path() / kNovember, GetParam().november);
        WriteBytes(folder.path() / kDecember, GetParam().december);
        return ReadTail(LogFolder(folder.path()), LogFolder(folder.path()).Names(), cut, bounds);
    }

    // The problems without the copy's folder, which differs from copy to copy.
    static std::vector<std::string> Unplaced(std::vector<std::string> problems, const ScratchFolder& copy) {
        const std::string folder = copy.path().string();
        for (std::string& problem : problems) {
            // The replacement does not contain the folder's path, so searching again from the same
            // offset comes to an end.
            for (std::size_t at = 0; (at = problem.find(folder, at)) != std::string::npos;)
                problem.replace(at, folder.size(), "<folder>");
        }
        return problems;
    }

    // One folder for each Read, in call order. A deque leaves references to earlier folders valid
    // as it grows, and the folders last until the test has compared their files.
    std::deque<ScratchFolder> copies_;
};

TEST_P(MonthEndTest, FindsWhatTheWholeReadingFinds) {
    std::vector<CutRecord> cutFromEnd;
    std::vector<CutRecord> cutWhole;
    // This call has to come first: the comparisons below take copies_[0] as the folder read from
    // the end and copies_[1] as the one read whole.
    const TailReading fromEnd = Read(kSmallParts, cutFromEnd);
    // No file reaches a first bound of UINT64_MAX, so the end is never tried and the whole file is
    // read.
    const TailReading whole = Read(EndBounds{UINT64_MAX, 64, 64, 0}, cutWhole);
    EXPECT_EQ(fromEnd.tail.sequence, whole.tail.sequence);
    EXPECT_EQ(fromEnd.tail.chain, whole.tail.chain);
    EXPECT_EQ(fromEnd.tail.utcTime, whole.tail.utcTime);
    EXPECT_EQ(fromEnd.tail.lastDetails, whole.tail.lastDetails);
    EXPECT_EQ(fromEnd.tail.newestRefused, whole.tail.newestRefused);
    EXPECT_EQ(Unplaced(fromEnd.problems, copies_[0]), Unplaced(whole.problems, copies_[1]));
    EXPECT_EQ(FileBytes(copies_[0].path() / kDecember), FileBytes(copies_[1].path() / kDecember));
    // An assertion that stops the test, since the loop indexes both lists by the size of one.
    ASSERT_EQ(cutFromEnd.size(), cutWhole.size());
    for (std::size_t i = 0; i < cutWhole.size(); ++i) {
        EXPECT_EQ(cutFromEnd[i].file, cutWhole[i].file);
        EXPECT_EQ(cutFromEnd[i].line, cutWhole[i].line);
        EXPECT_EQ(cutFromEnd[i].size, cutWhole[i].size);
        EXPECT_EQ(cutFromEnd[i].copy, cutWhole[i].copy);
        EXPECT_EQ(cutFromEnd[i].sequence, cutWhole[i].sequence);
        // The name of the copy is relative to its folder, so the same name is looked up in both.
        EXPECT_EQ(FileBytes(copies_[0].path() / cutFromEnd[i].copy), FileBytes(copies_[1].path() / cutWhole[i].copy));
    }
}

TEST_P(MonthEndTest, ReadsFromTheEndOnlyAFileThatPlainlyEndsWithWholeEntries) {
    const ScratchFolder folder;
    WriteBytes(folder.path() / kDecember, GetParam().december);
    // November is not written here, even where the case has one. A December file with only a
    // header then has no entry to end with, and the result is empty.
    const auto end = ReadMonthEnd(LogFolder(folder.path()), kDecember, GetParam().december.size(), kSmallParts);
    ASSERT_EQ(end.has_value(), GetParam().fromEnd);
    if (end) {
        EXPECT_EQ(end->last.sequence, GetParam().last);
    }
}

// The name becomes part of the test's name, so each has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Forms, MonthEndTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Each refused call changes a single bound of the accepted one at the end, which shows that this
// bound alone causes the refusal.
TEST(MonthEndBoundsTest, AnEndThatReadsNoOtherWayWithinTheBoundsIsLeftToTheWholeReading) {
    const ScratchFolder folder;
    const std::string text = kHeader + Records(Entries(12, std::string(3000, 'n')));
    WriteBytes(folder.path() / kDecember, text);
    const LogFolder log(folder.path());
    // The last record holds a note of 3000 bytes, more than the third bound of 1024 here and the
    // fourth of 1000 in the next call.
    EXPECT_FALSE(ReadMonthEnd(log, kDecember, text.size(), EndBounds{1, 64, 1024, 16 << 20}));
    EXPECT_FALSE(ReadMonthEnd(log, kDecember, text.size(), EndBounds{1, 64, 1 << 20, 1000}));
    // One byte more than the file has: a file below the first bound is not read from its end,
    // however plainly it ends.
    EXPECT_FALSE(ReadMonthEnd(log, kDecember, text.size(), EndBounds{text.size() + 1, 64, 1 << 20, 16 << 20}));
    EXPECT_TRUE(ReadMonthEnd(log, kDecember, text.size(), EndBounds{1, 64, 1 << 20, 16 << 20}));
}

}  // namespace
}  // namespace kestrane::station_log::writer
