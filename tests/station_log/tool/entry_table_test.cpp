// The table kestrane-log show prints.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station_log/tool/entry_table.h"
#include "tests/station_log/record/record_test_log.h"

namespace kestrane::station_log::tool {
namespace {

namespace testing = record::testing;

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
    windows.zone = "W. Europe Standard Time";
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
        if (i > 1) {
            EXPECT_EQ(lines[i].find_first_not_of(' '), column) << lines[i];
        }
        std::string part = lines[i].substr(column);
        if (i == 1) part = part.substr(0, part.rfind("146"));
        while (!part.empty() && part.back() == ' ') part.pop_back();
        details += (i > 1 ? " " : "") + part;
    }
    EXPECT_EQ(details, entry.details);
    EXPECT_EQ(lines[1].substr(0, 8), "123456  ");
    EXPECT_TRUE(lines[1].ends_with("  146")) << lines[1];
}

TEST(EntryTable, OutsideTextIsEscaped) {
    record::Entry entry = testing::SampleEntryOn(2026, 12, 18, 9, "operator note", "bell\a and\r\nnewline");
    entry.sequence = 1;
    const std::string table = EntryTable(Placed({entry}));
    EXPECT_NE(table.find("bell\\x07 and\\x0d\\x0anewline"), std::string::npos) << table;
}

}  // namespace
}  // namespace kestrane::station_log::tool
