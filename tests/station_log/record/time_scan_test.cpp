// A time pass over one month file: the records before the first one wanted
// are passed over by their time alone, and what is read after them is what
// a reading of the whole file gives from there, in the same lines, whatever
// the file holds (a clock set back, quoted line ends, LF alone, a byte-order
// mark, a torn or faulty record).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "station_log/record/log_reader.h"
#include "station_log/record/time_scan.h"
#include "tests/station_log/record/record_test_log.h"

namespace kestrane::station_log::record {
namespace {

namespace fs = std::filesystem;
using testing::MonthFile;

// December 2026, one entry a day at 11:00:second.250Z, second = its place;
// the second holds a comma, the third a CRLF, the fourth quotes.
MonthFile December(const std::vector<int>& days) {
    MonthFile file{2026, 12, {}};
    for (std::size_t i = 0; i < days.size(); ++i) {
        const std::string details = i == 1   ? "channel 46, was 45"
                                    : i == 2 ? "first line\r\nsecond line"
                                    : i == 3 ? "the \"night\" shift"
                                             : "note " + std::to_string(i);
        file.entries.push_back(
            testing::SampleEntryOn(2026, 12, days[i], static_cast<int>(i), std::string(kEventOperatorNote), details));
    }
    return file;
}

std::string Day(int day) {
    return "2026-12-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "T00:00:00.000Z";
}

struct Wanted {
    std::string since;
    std::string until = "9";
    // A time that cannot be read is wanted, as show shows it.
    bool operator()(std::string_view time) const { return time.size() != 24 || (time >= since && time <= until); }
};

// Each entry wanted, as (sequence, line).
class Seen : public MonthVisitor {
public:
    explicit Seen(Wanted wanted) : wanted_(std::move(wanted)) {}
    bool OnEntry(Entry& entry, const RecordPlace& place) override {
        if (wanted_(entry.utcTime)) entries.emplace_back(entry.sequence, place.line);
        return true;
    }
    std::vector<std::pair<std::uint64_t, int>> entries;

private:
    Wanted wanted_;
};

struct PassCase {
    const char* name;
    std::vector<int> days;  // each entry's day of December, in sequence order
    Wanted wanted;
    std::function<void(std::string&)> edit;  // the file's text, changed after it was written
    std::uint64_t passed;
    bool intact;
};

void Keep(std::string&) {}
void LfAlone(std::string& text) {
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
}
void ByteOrderMark(std::string& text) { text.insert(0, "\xEF\xBB\xBF"); }
constexpr const char* kNinthStart =
    "9,2026-12-09 12:00:08.250,+01:00,CET,standard,2026-12-09T11:00:08.250Z,studio-2,operator,operator note,";
void Torn(std::string& text) { text += std::string(kNinthStart) + "unfinis"; }
void TornInQuote(std::string& text) { text += std::string(kNinthStart) + "\"an unfinished\r\nnote"; }
// The second entry's host, changed in its record.
std::function<void(std::string&)> SecondHost(std::string host) {
    return [host](std::string& text) {
        const std::size_t at = text.find("T11:00:01.250Z,studio-2") + 15;
        text.replace(at, 8, host);
    };
}
void QuotedTime(std::string& text) {
    const std::string time = "2026-12-03T11:00:02.250Z";
    text.replace(text.find(time), time.size(), "\"" + time + "\"");
}

class TimePassOverAMonth : public ::testing::TestWithParam<PassCase> {};

TEST_P(TimePassOverAMonth, ReadsFromTheFirstRecordWantedWhatAWholeReadingReads) {
    const PassCase& given = GetParam();
    const testing::ScratchFolder folder;
    std::vector<MonthFile> files{December(given.days)};
    testing::Chain(files);
    std::string text = testing::TextOf(files[0]);
    given.edit(text);
    const fs::path file = folder.path() / files[0].name();
    testing::WriteText(file, text);

    Seen whole(given.wanted);
    ReadMonthFile(file, whole);
    const Verification checked = VerifyLog(folder.path());
    Seen seen(given.wanted);
    TimePass pass(given.wanted);
    const Verification verification = VerifyLog(folder.path(), &seen, &pass);

    EXPECT_EQ(seen.entries, whole.entries);
    EXPECT_EQ(pass.Passed(), given.passed);
    EXPECT_EQ(verification.intact, given.intact) << verification.summary;
    if (!given.intact) {
        EXPECT_EQ(verification.summary, checked.summary);
    }
}

const std::vector<int> kEachDay{1, 2, 3, 4, 5, 6, 7, 8};

INSTANTIATE_TEST_SUITE_P(
    Files, TimePassOverAMonth,
    ::testing::Values(PassCase{"SinceInTheMiddle", kEachDay, {Day(5)}, Keep, 4, true},
                      PassCase{"SinceAtTheFirstEntry", kEachDay, {Day(1)}, Keep, 0, true},
                      PassCase{"SinceAtTheLastEntry", kEachDay, {Day(8)}, Keep, 7, true},
                      PassCase{"SinceAfterEveryEntry", kEachDay, {Day(9)}, Keep, 8, true},
                      // The clock ran ahead for the third entry and was set back: it is
                      // wanted, and so are the later ones from the 5th on.
                      PassCase{"ClockSetBackInsideTheMonth", {1, 2, 6, 3, 4, 5, 6, 7}, {Day(5)}, Keep, 2, true},
                      PassCase{"BeforeSinceAndAfterUntil", {1, 9, 4, 2, 3, 9, 4, 5}, {Day(3), Day(5)}, Keep, 2, true},
                      PassCase{"UntilAlone", {9, 9, 9, 1, 2, 9, 3, 4}, {"", Day(5)}, Keep, 3, true},
                      // Converted whole, the CRLF inside the third entry's details too: that entry changed.
                      PassCase{"RecordsEndingWithLfAlone", kEachDay, {Day(2)}, LfAlone, 1, false},
                      PassCase{"ByteOrderMarkReadsTheFileWhole", kEachDay, {Day(5)}, ByteOrderMark, 0, true},
                      PassCase{"TornLastRecord", kEachDay, {Day(9)}, Torn, 8, false},
                      PassCase{"TornInsideQuotes", kEachDay, {Day(9)}, TornInQuote, 8, false},
                      PassCase{"QuoteInsideAFieldStops", kEachDay, {Day(5)}, SecondHost("stu\"dio-2"), 1, false},
                      PassCase{"CrOutsideQuotesStops", kEachDay, {Day(5)}, SecondHost("stu\rdio-2"), 1, false},
                      PassCase{"QuotedTimeStops", kEachDay, {Day(5)}, QuotedTime, 2, true}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

TEST(TimePass, ATimeThatCannotBeReadIsWanted) {
    const testing::ScratchFolder folder;
    std::vector<MonthFile> files{December(kEachDay)};
    files[0].entries[2].utcTime = "2026-12-03";
    testing::Chain(files);
    testing::WriteLog(folder.path(), files);
    Seen seen({Day(5)});
    TimePass pass(Wanted{Day(5)});
    EXPECT_TRUE(VerifyLog(folder.path(), &seen, &pass).intact);
    EXPECT_EQ(pass.Passed(), 2u);
    EXPECT_EQ(seen.entries.front(), std::make_pair(std::uint64_t{3}, 4));
}

// Nothing passed over, the log is checked from its start; records passed
// over, from the first entry after them, which is taken as it stands.
TEST(TimePass, ChecksTheChainFromWhereItStopped) {
    const testing::ScratchFolder folder;
    std::vector<MonthFile> files{December(kEachDay)};
    testing::Chain(files, 2);
    testing::WriteLog(folder.path(), files);
    TimePass everything(Wanted{Day(1)});
    EXPECT_EQ(VerifyLog(folder.path(), nullptr, &everything).summary,
              "station-log-2026-12.csv: line 2, sequence 2: the log begins at sequence 2, not 1: entries or month "
              "files missing before it");
    TimePass fromTheFifth(Wanted{Day(5)});
    const Verification verification = VerifyLog(folder.path(), nullptr, &fromTheFifth);
    EXPECT_TRUE(verification.intact) << verification.summary;
    EXPECT_EQ(verification.entries, 4u);

    // A change in a record passed over is not the pass's to see; one after it is named as verify names it.
    std::string text = testing::ReadText(folder.path() / files[0].name());
    testing::WriteText(folder.path() / files[0].name(), text.replace(text.find("note 0"), 6, "note X"));
    TimePass again(Wanted{Day(5)});
    EXPECT_TRUE(VerifyLog(folder.path(), nullptr, &again).intact);
    testing::WriteText(folder.path() / files[0].name(), text.replace(text.find("note 6"), 6, "note Y"));
    TimePass inTheRange(Wanted{Day(5)});
    EXPECT_EQ(VerifyLog(folder.path(), nullptr, &inTheRange).summary,
              "station-log-2026-12.csv: line 9, sequence 8: changed: its chain value does not follow from its fields "
              "and sequence 7");
}

// A second reading goes again where the first pass went through a file,
// without reading it; a file the first did not go through is read.
TEST(TimePass, GoesAgainWithoutReadingTheFilesItWentThrough) {
    std::vector<MonthFile> files{December(kEachDay)};
    testing::Chain(files);
    const std::string text = testing::TextOf(files[0]);
    int reads = 0;
    const PartReader read = [&](std::uint64_t offset, std::span<std::uint8_t> into) -> std::optional<std::size_t> {
        ++reads;
        const std::size_t count = offset < text.size() ? std::min(into.size(), text.size() - offset) : 0;
        std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(offset, text.size())), count,
                    into.begin());
        return count;
    };
    TimePass first(Wanted{Day(5)});
    const std::optional<ReadFrom> stop = first.Over("station-log-2026-12.csv", read);
    ASSERT_TRUE(stop.has_value());
    EXPECT_GT(reads, 0);
    EXPECT_EQ(stop->line, 7);
    EXPECT_EQ(stop->offset, text.find("\r\n5,") + 2);

    reads = 0;
    TimePass again = first.Again();
    const std::optional<ReadFrom> same = again.Over("station-log-2026-12.csv", read);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(same->offset, stop->offset);
    EXPECT_EQ(again.Passed(), first.Passed());

    TimePass elsewhere = first.Again();
    EXPECT_EQ(elsewhere.Over("station-log-2027-01.csv", read)->offset, stop->offset);
    EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace kestrane::station_log::record
