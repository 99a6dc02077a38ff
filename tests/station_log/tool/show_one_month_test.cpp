// show --since/--until on a log whose entries all stand in one month file,
// the clock set back inside it: what it prints is what a reading of every
// entry selects, whether the range starts at the file's first entry, its
// last, or after a step back; and a fault in the range, or a torn last
// record, is said as verify says it.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "station_log/record/log_reader.h"
#include "station_log/tool/entry_table.h"
#include "station_log/tool/log_commands.h"
#include "tests/station_log/record/record_test_log.h"

namespace kestrane::station_log::tool {
namespace {

namespace fs = std::filesystem;
namespace testing = record::testing;

// December 2026 at 11:00:second.250Z of each day given, in sequence order:
// the clock ran ahead to the 20th for the fourth entry, then was set back.
testing::MonthFile StepBackMonth() {
    testing::MonthFile file{2026, 12, {}};
    const int days[] = {1, 2, 3, 20, 4, 5, 6, 7};
    for (int i = 0; i < 8; ++i) {
        file.entries.push_back(testing::SampleEntryOn(2026, 12, days[i], i, std::string(record::kEventOperatorNote),
                                                      i == 2 ? "a note, \"quoted\"\r\non two lines" : "note"));
    }
    return file;
}

struct OneMonthCase {
    const char* name;
    std::optional<std::string> since;
    std::optional<std::string> until;
    std::function<void(std::string&)> edit;  // the file's text, changed after it was written
    bool intact;
};

void Keep(std::string&) {}
void TornLast(std::string& text) { text.resize(text.size() - 40); }
void ChangedSixth(std::string& text) { text.replace(text.find("T11:00:05.250Z,studio-2") + 15, 8, "studio-3"); }
void ChangedSecond(std::string& text) { text.replace(text.find("T11:00:01.250Z,studio-2"), 14, "T11:00:01.251Z"); }

class ShowOneMonth : public ::testing::TestWithParam<OneMonthCase> {};

TEST_P(ShowOneMonth, PrintsWhatEveryEntrySelectsAndSaysAFaultInTheRange) {
    const testing::ScratchFolder scratch;
    std::vector<testing::MonthFile> files{StepBackMonth()};
    testing::Chain(files);
    std::string text = testing::TextOf(files[0]);
    GetParam().edit(text);
    testing::WriteText(scratch.path() / files[0].name(), text);

    Command command;
    command.verb = Verb::kShow;
    command.folder = scratch.path().string();
    if (GetParam().since) command.since = ParseTimeArgument(*GetParam().since);
    if (GetParam().until) command.until = ParseTimeArgument(*GetParam().until);
    std::vector<record::PlacedEntry> selected = record::ReadMonthFile(scratch.path() / files[0].name()).entries;
    std::erase_if(selected, [&command](const record::PlacedEntry& placed) {
        const auto time = ParseUtcTime(placed.entry.utcTime);
        return (command.since && *time < command.since->first) || (command.until && *time > command.until->last);
    });
    ASSERT_FALSE(selected.empty());

    std::ostringstream out;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Execute(command, out), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.str(), EntryTable(selected, ShownTableWidth()));
    EXPECT_EQ(said, GetParam().intact
                        ? ""
                        : "kestrane-log: the log is not intact: " + record::VerifyLog(scratch.path()).summary + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ShowOneMonth,
    ::testing::Values(OneMonthCase{"FromTheFirstEntry", "2026-12-01T00:00Z", std::nullopt, Keep, true},
                      OneMonthCase{"TheLastEntryAlone", "2026-12-07T00:00Z", std::nullopt, Keep, true},
                      // The entry of the 20th stands before those of the 4th to the 7th.
                      OneMonthCase{"SinceAfterTheStepBack", "2026-12-05T00:00Z", std::nullopt, Keep, true},
                      OneMonthCase{"SinceTheAheadEntry", "2026-12-20T00:00Z", std::nullopt, Keep, true},
                      OneMonthCase{"SinceAndUntilAroundTheStepBack", "2026-12-04", "2026-12-05", Keep, true},
                      OneMonthCase{"UntilAlone", std::nullopt, "2026-12-02T11:00:01Z", Keep, true},
                      OneMonthCase{"TornLastRecord", "2026-12-05T00:00Z", std::nullopt, TornLast, false},
                      OneMonthCase{"ChangedInTheRange", "2026-12-05T00:00Z", std::nullopt, ChangedSixth, false},
                      // A change before the range is not show's to see: verify's.
                      OneMonthCase{"ChangedBeforeTheRange", "2026-12-05T00:00Z", std::nullopt, ChangedSecond, true}),
    [](const ::testing::TestParamInfo<OneMonthCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane::station_log::tool
