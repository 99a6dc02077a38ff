// show --since/--until in this process, every file it opens counted through
// the file layer's seam: only the month files that can hold the range are
// opened, each once, and what it prints is what a reading of every file
// selects.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "station_log/record/log_reader.h"
#include "station_log/tool/entry_table.h"
#include "station_log/tool/log_commands.h"
#include "tests/station_log/record/record_test_log.h"
#include "tests/support/file_opens.h"

namespace kestrane::station_log::tool {
namespace {

namespace fs = std::filesystem;
namespace testing = record::testing;

// The local times of --since and --until are Berlin's for these cases.
class BerlinTime {
public:
    BerlinTime() {
        if (const char* tz = std::getenv("TZ")) before_ = tz;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    ~BerlinTime() {
        if (before_)
            setenv("TZ", before_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> before_;
};

constexpr const char* kOctober = "station-log-2026-10.csv";
constexpr const char* kNovember = "station-log-2026-11.csv";
constexpr const char* kDecember = "station-log-2026-12.csv";

// The three months, November's last entry moved to 23:30 UTC on the 30th:
// half past midnight on 1 December in Berlin, in November's file.
std::vector<testing::MonthFile> MonthsWithALateNovemberEntry() {
    std::vector<testing::MonthFile> months = testing::ThreeMonths();
    record::Entry& late = months[1].entries.back();
    late.utcTime = "2026-11-30T23:30:00.250Z";
    late.localTime = "2026-12-01 00:30:00.250";
    testing::Chain(months);
    return months;
}

struct RangeCase {
    const char* name;
    std::optional<std::string> since;
    std::optional<std::string> until;
    std::vector<std::string> opened;  // in order, each once: the log is verified as it is read
    std::vector<std::uint64_t> shown;
};

class ShowRange : public ::testing::TestWithParam<RangeCase> {
protected:
    ShowRange() : folder_(scratch_.path() / "log") {
        fs::create_directory(folder_);
        testing::WriteLog(folder_, MonthsWithALateNovemberEntry());
    }

    Command ShowCommand() const {
        Command command;
        command.verb = Verb::kShow;
        command.folder = folder_.string();
        if (GetParam().since) command.since = ParseTimeArgument(*GetParam().since);
        if (GetParam().until) command.until = ParseTimeArgument(*GetParam().until);
        return command;
    }

    // What reading every file and keeping the entries of the range prints.
    std::string EveryFileSelected(const Command& command) const {
        std::vector<record::PlacedEntry> entries = record::EntriesAfter(folder_, 0);
        std::erase_if(entries, [&command](const record::PlacedEntry& placed) {
            const auto time = ParseUtcTime(placed.entry.utcTime);
            return (command.since && *time < command.since->first) || (command.until && *time > command.until->last);
        });
        return entries.empty() ? "no entries\n" : EntryTable(entries, ShownTableWidth());
    }

    const fs::path& folder() const { return folder_; }

private:
    BerlinTime berlin_;
    testing::ScratchFolder scratch_;
    fs::path folder_;
};

std::vector<std::uint64_t> Sequences(const fs::path& folder, const Command& command) {
    std::vector<std::uint64_t> sequences;
    for (const record::PlacedEntry& placed : record::EntriesAfter(folder, 0)) {
        const auto time = ParseUtcTime(placed.entry.utcTime);
        if ((!command.since || *time >= command.since->first) && (!command.until || *time <= command.until->last))
            sequences.push_back(placed.entry.sequence);
    }
    return sequences;
}

TEST_P(ShowRange, OpensOnlyTheMonthFilesThatCanHoldItAndShowsTheSame) {
    const Command command = ShowCommand();
    ASSERT_TRUE(!GetParam().since || command.since) << *GetParam().since;
    ASSERT_TRUE(!GetParam().until || command.until) << *GetParam().until;
    std::ostringstream out;
    std::vector<std::string> opened;
    {
        kestrane::testing::FileOpens opens(folder());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Execute(command, out), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the files read are intact";
        opened = opens.Names();
    }
    // Read twice, not held: once to check the chain and size the columns, once to print.
    std::vector<std::string> twice = GetParam().opened;
    if (!twice.empty()) twice.insert(twice.end(), GetParam().opened.begin(), GetParam().opened.end());
    EXPECT_EQ(opened, GetParam().opened.empty() || Sequences(folder(), command).empty() ? GetParam().opened : twice);
    EXPECT_EQ(out.str(), EveryFileSelected(command));
    EXPECT_EQ(Sequences(folder(), command), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ShowRange,
    ::testing::Values(
        RangeCase{"Everything",
                  std::nullopt,
                  std::nullopt,
                  {kOctober, kNovember, kDecember},
                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        RangeCase{
            "SinceUtcNovember", "2026-11-01T00:00Z", std::nullopt, {kNovember, kDecember}, {5, 6, 7, 8, 9, 10, 11, 12}},
        // 1 November in Berlin starts on 31 October, 23:00 UTC.
        RangeCase{"SinceLocalNovemberStartsInOctober",
                  "2026-11-01",
                  std::nullopt,
                  {kOctober, kNovember, kDecember},
                  {5, 6, 7, 8, 9, 10, 11, 12}},
        RangeCase{"SinceLocalDecemberTakesNovembersLastHour",
                  "2026-12-01",
                  std::nullopt,
                  {kNovember, kDecember},
                  {8, 9, 10, 11, 12}},
        RangeCase{"SinceUtcDecember", "2026-12-01T00:00Z", std::nullopt, {kDecember}, {9, 10, 11, 12}},
        // 1 January in Berlin starts on 31 December, 23:00 UTC.
        RangeCase{"SinceLocalNewYear", "2027-01-01", std::nullopt, {kDecember}, {}},
        RangeCase{"SinceAfterTheLog", "2027-01-01T00:00Z", std::nullopt, {}, {}},
        RangeCase{"SinceAndUntilInDecember", "2026-12-18T00:00Z", "2026-12-18T11:00:20Z", {kDecember}, {11}},
        // An entry written after the clock was set back goes in the newest
        // file whatever its time: --until alone opens every file.
        RangeCase{
            "UntilAloneReadsEveryFile", std::nullopt, "2026-10-31", {kOctober, kNovember, kDecember}, {1, 2, 3, 4}}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// With --since, the chain checked is that of the files read: a changed
// entry before them is not theirs to say, one in them is named as verify
// names it.
TEST(ShowRangeChain, SaysAFaultInTheFilesItReadsOnly) {
    testing::ScratchFolder scratch;
    testing::WriteLog(scratch.path(), testing::ThreeMonths());
    const auto change = [&scratch](const char* file, const std::string& from, const std::string& to) {
        std::string text = testing::ReadText(scratch.path() / file);
        text.replace(text.find(from), from.size(), to);
        testing::WriteText(scratch.path() / file, text);
    };
    change(kOctober, "channel 46, was 45", "channel 47, was 45");
    Command command;
    command.verb = Verb::kShow;
    command.folder = scratch.path().string();
    command.since = ParseTimeArgument("2026-11-01T00:00Z");
    std::ostringstream out;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Execute(command, out), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    change(kNovember, "fine tuning 3", "fine tuning 4");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Execute(command, out), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "kestrane-log: the log is not intact: station-log-2026-11.csv: line 5, sequence 7: changed: its chain "
              "value does not follow from its fields and sequence 6\n");
}

}  // namespace
}  // namespace kestrane::station_log::tool
