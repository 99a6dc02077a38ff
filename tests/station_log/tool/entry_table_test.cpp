// The table kestrane-log show prints.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/escaped_text.h"
#include "station_log/tool/entry_table.h"
#include "tests/station_log/record/record_test_log.h"

namespace kestrane::station_log::tool {
namespace {

namespace testing = record::testing;

// Checks the text EntryTable returns for a list of entries: its columns, its wrapping and its
// layout on a narrow console. Entries come from SampleEntryOn, get their sequence by hand and are
// wrapped here with one file name and line number for all, as the tests compare only the table's
// text. The first tests use the default width, FittedTable puts the same three entries through
// several widths, and the last ones fix the layout at 200, 80 and 40. Where a text may wrap, the
// table is split into lines or stripped of spaces before comparing.
std::vector<record::PlacedEntry> Placed(const std::vector<record::Entry>& entries) {
    std::vector<record::PlacedEntry> placed;
    for (const record::Entry& entry : entries) placed.push_back({entry, "station-log-2026-12.csv", 2});
    return placed;
}

TEST(EntryTable, AlignedColumnsWithTheLocalTimeAsRecorded) {
    record::Entry summer = testing::SampleEntryOn(2026, 7, 1, 5, "on air", "channel 45", "147 131 82");
    summer.sequence = 9;
    summer.zone = "CEST";
    summer.daylightSaving = "daylight";
    record::Entry winter = testing::SampleEntryOn(2026, 12, 18, 9, "operator note", "aerial checked");
    winter.sequence = 10;
    record::Entry windows = testing::SampleEntryOn(2026, 12, 18, 10, "link lost", "");
    windows.sequence = 11;
    // The expected row shows the offset +01:00 in place of this long name, while short ones such
    // as CET are kept.
    windows.zone = "W. Europe Standard Time";
    // The time column takes the width of its longest cell, the 30 characters of the +01:00 row,
    // and two spaces part the columns. A row without bytes ends at its last text, with no padding.
    EXPECT_EQ(EntryTable(Placed({summer, winter, windows})),
              "seq  local time                      event          details         bytes\n"
              "  9  2026-07-01 12:00:05 CEST dst    on air         channel 45      147 131 82\n"
              " 10  2026-12-18 12:00:09 CET std     operator note  aerial checked\n"
              " 11  2026-12-18 12:00:10 +01:00 std  link lost\n");
}

TEST(EntryTable, LongDetailsWrapInTheirColumnWithinTheWidth) {
    record::Entry entry =
        testing::SampleEntryOn(2026, 12, 18, 9, "module library failed",
                               "the library libAVR309.so could not be loaded from /usr/lib/x86_64-linux-gnu "
                               "because its entries DoRS232Send and DoGetInDataPort are missing",
                               "146");
    entry.sequence = 123456;
    const std::string table = EntryTable(Placed({entry}));
    std::vector<std::string> lines;
    // The last line must end in a newline too: find would otherwise give npos, and end + 1 would
    // wrap to 0 and start over.
    for (std::size_t start = 0; start < table.size();) {
        const std::size_t end = table.find('\n', start);
        lines.push_back(table.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_GE(lines.size(), 4u);
    std::string details;
    const std::size_t column = lines[0].find("details");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), kTableWidth) << lines[i];
        // Only the entry's first row has sequence, time and event before the details; a
        // continuation row must be blank up to the column.
        if (i > 1) {
            EXPECT_EQ(lines[i].find_first_not_of(' '), column) << lines[i];
        }
        std::string part = lines[i].substr(column);
        // The bytes cell shares the first row with the details, so it is cut off before the pieces
        // are joined.
        if (i == 1) part = part.substr(0, part.rfind("146"));
        while (!part.empty() && part.back() == ' ') part.pop_back();
        // A wrap takes the place of one space, so joining with one space gives back the original
        // only if no word was lost, doubled or split.
        details += (i > 1 ? " " : "") + part;
    }
    EXPECT_EQ(details, entry.details);
    EXPECT_EQ(lines[1].substr(0, 8), "123456  ");
    EXPECT_TRUE(lines[1].ends_with("  146")) << lines[1];
}

// A raw line break in a note would spread one entry over two rows, so control characters must
// appear as \x07, \x0d and \x0a.
TEST(EntryTable, OutsideTextIsEscaped) {
    record::Entry entry = testing::SampleEntryOn(2026, 12, 18, 9, "operator note", "bell\a and\r\nnewline");
    entry.sequence = 1;
    const std::string table = EntryTable(Placed({entry}));
    EXPECT_NE(table.find("bell\\x07 and\\x0d\\x0anewline"), std::string::npos) << table;
}

std::vector<std::string> TableLines(const std::string& table) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < table.size();) {
        const std::size_t end = table.find('\n', start);
        lines.push_back(table.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Removes spaces only; newlines stay, and a caller that wants one unbroken run drops them itself.
std::string WithoutSpaces(const std::string& text) {
    std::string kept;
    for (const char c : text) {
        if (c != ' ') kept += c;
    }
    return kept;
}

// 77 characters without a space, but 78 bytes because of the ü: at 24 or 40 columns it has to be
// broken somewhere.
constexpr char kLongPath[] = "/srv/kestrane/stations/hochberg-süd/module-libraries/vendor-2026/libAVR309.so";
constexpr char kNonAscii[] = "Sendeleistung geprüft — Öl gewechselt, Antenne ✓";

// A log of a panel start, a note naming a long path and one in German, as
// a console of each width shows it.
class FittedTable : public ::testing::TestWithParam<std::size_t> {
protected:
    static std::vector<record::PlacedEntry> Entries() {
        record::Entry started = testing::SampleEntryOn(2026, 12, 18, 1, "panel started", "Kestrane 3.05", "146 82");
        started.sequence = 1;
        record::Entry moved = testing::SampleEntryOn(2026, 12, 18, 2, "operator note", kLongPath);
        moved.sequence = 2;
        record::Entry checked = testing::SampleEntryOn(2026, 12, 18, 3, "operator note", kNonAscii);
        checked.sequence = 3;
        return Placed({started, moved, checked});
    }
};

TEST_P(FittedTable, KeepsEveryLineWithinTheWidthInWholeCharacters) {
    const std::string table = EntryTable(Entries(), GetParam());
    for (const std::string& line : TableLines(table)) {
        // Counted in characters, not bytes: a line with ü or ✓ has more bytes than columns.
        EXPECT_LE(common::CharacterCount(line), GetParam()) << line;
        EXPECT_EQ(common::ValidUtf8(line), line) << "a character cut: " << line;
    }
}

TEST_P(FittedTable, ShowsEveryTextWholeInOrder) {
    const std::string joined = WithoutSpaces(EntryTable(Entries(), GetParam()));
    std::string lines;
    for (const char c : joined) {
        if (c != '\n') lines += c;
    }
    std::size_t at = 0;
    for (const std::string& part : {std::string("146 82"), std::string(kLongPath), std::string(kNonAscii)}) {
        // Each search starts where the text before it was found, so the texts must also stand in
        // the order of their entries.
        const std::size_t found = lines.find(WithoutSpaces(part), at);
        EXPECT_NE(found, std::string::npos) << WithoutSpaces(part) << " in " << lines;
        at = found == std::string::npos ? at : found;
    }
}

TEST_P(FittedTable, BreaksALongPathOnlyAfterASeparator) {
    const std::vector<std::string> lines = TableLines(EntryTable(Entries(), GetParam()));
    const std::string path = kLongPath;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        std::string line = lines[i];
        while (!line.empty() && line.back() == ' ') line.pop_back();
        const std::size_t word = line.rfind(' ') == std::string::npos ? 0 : line.rfind(' ') + 1;
        const std::string last = line.substr(word);
        const std::string next = WithoutSpaces(lines[i + 1]);
        // A line ending inside the path is followed by the path's rest.
        if (last.empty() || path.find(last) == std::string::npos || last == path) continue;
        // The break lies inside the path when the line's last word and the next line's first byte
        // together still occur in it: hochberg-süd/ followed by m of module-libraries does, and
        // ends with the slash as it must.
        if (!path.ends_with(last) && next.size() > 0 && path.find(last + next.substr(0, 1)) != std::string::npos) {
            EXPECT_TRUE(last.ends_with("/")) << "the path broken inside a name: " << last << " | " << lines[i + 1];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, FittedTable, ::testing::Values(24, 40, kUnknownWidth, 95, 200),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             // Test names must be unique and may hold only letters, digits and
                             // underscores, so the widths listed have to differ from each other.
                             return "width_" + std::to_string(info.param);
                         });

TEST(EntryTable, AWideConsoleShowsEachEntryOnOneLine) {
    record::Entry moved = testing::SampleEntryOn(2026, 12, 18, 2, "operator note", kLongPath, "147");
    moved.sequence = 2;
    const std::vector<std::string> lines = TableLines(EntryTable(Placed({moved}), 200));
    // The header and one row: 3 + 27 + 13 + 77 + 3 characters and four gaps of two make 131, well
    // within 200.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with(std::string(kLongPath) + "  147")) << lines[1];
}

TEST(EntryTable, WhereTheBytesHaveNoRoomTheyStandBelowTheDetails) {
    record::Entry started = testing::SampleEntryOn(2026, 12, 18, 1, "channel changed",
                                                   "from 45 to 46, written to the EEPROM", "146 82 147 131 82 146");
    started.sequence = 1;
    const std::vector<std::string> lines = TableLines(EntryTable(Placed({started}), 80));
    // The columns before the details take 51 of the 80 characters, leaving 29. The bytes need 21
    // and a gap of two, which would leave 6 for the details, so they go below under their own
    // label.
    const std::size_t column = lines[0].find("details");
    ASSERT_NE(column, std::string::npos) << lines[0];
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1].substr(column, 8), "from 45 ") << lines[1];
    EXPECT_EQ(lines.back().substr(column), "bytes 146 82 147 131 82 146") << lines.back();
}

TEST(EntryTable, TooNarrowForColumnsEachEntryStandsOnItsOwnLines) {
    record::Entry checked = testing::SampleEntryOn(2026, 12, 18, 3, "operator note", kNonAscii, "82");
    checked.sequence = 3;
    // Sequence, time and event with their gaps take 49 characters, more than the 40 given, so no
    // details column is possible.
    const std::vector<std::string> lines = TableLines(EntryTable(Placed({checked}), 40));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_TRUE(lines[2].starts_with("  3  2026-12-18 12:00:03 CET std")) << lines[2];
    EXPECT_EQ(lines[3], "       operator note");
    EXPECT_EQ(lines.back(), "       bytes 82");
}

}  // namespace
}  // namespace kestrane::station_log::tool
