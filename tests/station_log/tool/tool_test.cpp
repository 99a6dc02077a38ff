// kestrane-log itself, run as a child process on generated logs: its exit
// statuses and what it prints for an intact and a changed log, the table of
// show and its times, and notes added through the writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/build_identity.h"
#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"
#include "station_log/writer/log_folder.h"
#include "tests/station_log/record/record_test_log.h"
#include "tests/support/child_process.h"

namespace kestrane::station_log::tool {
namespace {

namespace fs = std::filesystem;
namespace testing = record::testing;
using kestrane::testing::ChildRun;
using kestrane::testing::Contains;
using kestrane::testing::LinesOf;

// columns: COLUMNS, unset unless given; the output is a pipe, of no width.
ChildRun Tool(const std::vector<std::string>& arguments, const fs::path& home = "/nonexistent",
              std::optional<std::string> columns = std::nullopt) {
    // The fixed zone makes local times the same on every machine. The home that does not exist and
    // the unset XDG_STATE_HOME keep a run without a folder argument away from the log of whoever
    // runs the tests.
    return kestrane::testing::RunChild(
        KESTRANE_LOG_PATH, arguments, {},
        {{"TZ", "Europe/Berlin"}, {"HOME", home.string()}, {"XDG_STATE_HOME", std::nullopt}, {"COLUMNS", columns}});
}

// Gives each test its own log of twelve entries, four in each month file from October to December
// 2026, so a test may change or remove files freely. The log lies one level below the scratch
// folder, which leaves room beside it for the empty, missing and home folders some tests need.
class ToolTest : public ::testing::Test {
protected:
    ToolTest() : folder_(scratch_.path() / "log") {
        fs::create_directory(folder_);
        testing::WriteLog(folder_, testing::ThreeMonths());
    }
    const fs::path& folder() const { return folder_; }
    const fs::path& scratch() const { return scratch_.path(); }

private:
    // Must stay declared before folder_, whose initializer takes its path from it.
    testing::ScratchFolder scratch_;
    fs::path folder_;
};

TEST_F(ToolTest, VerifyAnIntactLogPrintsOneLineAndExitsZero) {
    const ChildRun run = Tool({"verify", folder().string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "12 entries in 3 files, sequence 1 to 12, 2026-10-01T11:00:00.250Z to 2026-12-18T11:00:28.250Z: "
              "chain intact\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(ToolTest, VerifyAChangedLogNamesTheFirstEntryAtFaultAndExitsOne) {
    const fs::path november = folder() / "station-log-2026-11.csv";
    std::string text = testing::ReadText(november);
    // The new text is as long as the old, so the file's layout stays the same and only the chain
    // value can give the change away.
    text.replace(text.find("fine tuning 3"), 13, "fine tuning 4");
    testing::WriteText(november, text);
    const ChildRun run = Tool({"verify", folder().string()});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(LinesOf(run.out).size(), 1u) << run.out;
    EXPECT_TRUE(run.out.starts_with("station-log-2026-11.csv: line 5, sequence 7: changed")) << run.out;
}

TEST_F(ToolTest, VerifyARemovedMonthFile) {
    fs::remove(folder() / "station-log-2026-11.csv");
    const ChildRun run = Tool({"verify", folder().string()});
    EXPECT_EQ(run.exitCode, 1);
    // October and December are each unchanged; the fault shows only where they meet, as 9 follows
    // 4. It is reported at the entry after the gap, the first one of December.
    EXPECT_EQ(run.out,
              "station-log-2026-12.csv: line 2, sequence 9: sequence 9 follows 4 of station-log-2026-10.csv: "
              "entries or a month file missing\n");
}

TEST_F(ToolTest, VerifyAnEmptyAndAMissingFolder) {
    const fs::path empty = scratch() / "empty";
    fs::create_directory(empty);
    ChildRun run = Tool({"verify", empty.string()});
    // A folder without entries is a valid log that has not begun, so it exits 0; a folder that
    // does not exist is an error, told on the error output with exit 1.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "no entries yet\n");
    run = Tool({"verify", (scratch() / "missing").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kestrane-log: no station log at " + (scratch() / "missing").string() + ": no such folder\n");
}

TEST_F(ToolTest, TheDefaultFolderIsThePanelsUnderHome) {
    const fs::path home = scratch() / "home";
    // Only the parent is made here: the rename then puts the log in place under its final name.
    fs::create_directories(home / ".local/state/kestrane");
    fs::rename(folder(), home / ".local/state/kestrane/station-log");
    const ChildRun run = Tool({"verify"}, home);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "12 entries in 3 files")) << run.out;
}

// One bad command line; err is the message without the program's name in front and the newline
// after it, which the test adds.
struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
};

class ToolUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ToolUsage, ABadCommandLineExitsTwoSayingWhy) {
    const UsageCase& c = GetParam();
    const ChildRun run = Tool(c.arguments);
    // Status 2 is kept for the command line, apart from the 1 of a log that is changed or missing,
    // so a script can tell them apart.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kestrane-log: " + c.err + "\n");
}

// The last case passes an escape sequence that would clear a terminal: the message must show it as
// the text \x1b[2J and not send it on.
INSTANTIATE_TEST_SUITE_P(
    Lines, ToolUsage,
    ::testing::Values(UsageCase{"nothing", {}, "no command given (see 'kestrane-log --help')"},
                      UsageCase{"relative_folder",
                                {"verify", "station-log"},
                                "the station log folder must be an absolute path, got 'station-log': a relative "
                                "one would depend on the folder kestrane-log is started from"},
                      UsageCase{"bad_time",
                                {"show", "--since", "2026-12-32", "/tmp"},
                                "--since takes YYYY-MM-DD, 'YYYY-MM-DD HH:MM[:SS]' (local time) or "
                                "YYYY-MM-DDTHH:MM[:SS]Z (UTC), got '2026-12-32'"},
                      UsageCase{"empty_note", {"note", ""}, "the note is empty: nothing to record"},
                      UsageCase{"control_in_argument",
                                {"frob\x1b[2J"},
                                "unknown command 'frob\\x1b[2J' (see 'kestrane-log --help')"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

TEST(ToolHelp, TheProgramAndEachCommand) {
    ChildRun run = Tool({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.starts_with("usage: kestrane-log COMMAND")) << run.out;
    for (const std::string command : {"verify", "show", "note"}) {
        run = Tool({command, "--help"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.starts_with("usage: kestrane-log " + command)) << run.out;
        for (const std::string& line : LinesOf(run.out)) EXPECT_LE(line.size(), 80u) << line;
    }
    run = Tool({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    // KESTRANE_VERSION must be a string literal, as it is joined to its neighbours when compiled.
    EXPECT_EQ(run.out, "kestrane-log " KESTRANE_VERSION " (" + common::BuildIdentity() + ")\n");
    run = Tool({"/?"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.starts_with("usage: kestrane-log COMMAND")) << run.out;
}

// Reads the sequence numbers back from a printed table, skipping the header. A row starts with its
// number set to the right in three columns, so entry 6 starts at column 2 and entry 12 at column
// 1, while a wrapped row starts far beyond column 6. A line starting at column 0 is passed over,
// so this serves logs of fewer than 100 entries.
std::vector<std::string> SequencesShown(const std::string& out) {
    std::vector<std::string> sequences;
    const std::vector<std::string> lines = LinesOf(out);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t start = lines[i].find_first_not_of(' ');
        const std::size_t end = lines[i].find(' ', start);
        if (start == 0 || start == std::string::npos) continue;
        if (start < 6) sequences.push_back(lines[i].substr(start, end - start));
    }
    return sequences;
}

std::size_t Characters(const std::string& line) {
    std::size_t count = 0;
    // In UTF-8 each byte of a character after its first has the form 10xxxxxx. Leaving those out
    // counts ü, two bytes, once.
    for (const char c : line) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The options go to show as they stand, before the folder; sequences are the entries expected, as
// the table prints them.
struct ShowCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> sequences;
};

// WithParamInterface adds only the parameter: TestWithParam would bring in a second
// ::testing::Test beside the one of ToolTest.
class ToolShow : public ToolTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ToolShow, TheEntriesOfTheTimesAsked) {
    std::vector<std::string> arguments{"show"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    arguments.push_back(folder().string());
    const ChildRun run = Tool(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(SequencesShown(run.out), GetParam().sequences) << run.out;
}

// The log's entries stand at 11:00 UTC: 13:00 in Berlin in October, 12:00
// from November on.
INSTANTIATE_TEST_SUITE_P(
    Times, ToolShow,
    ::testing::Values(ShowCase{"all", {}, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
                      ShowCase{"november", {"--since", "2026-11-01", "--until", "2026-11-30"}, {"5", "6", "7", "8"}},
                      ShowCase{"since_local_minute", {"--since=2026-12-18 12:00"}, {"11", "12"}},
                      ShowCase{"until_local_second", {"--until", "2026-10-01 13:00:05"}, {"1", "2"}},
                      ShowCase{"until_utc", {"--until", "2026-10-01T11:00:04Z"}, {"1"}},
                      ShowCase{"since_utc_ms", {"--since", "2026-12-18T11:00:28.250Z"}, {"12"}}),
    [](const ::testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.name); });

TEST_F(ToolTest, ShowKeepsToAHundredColumnsAndSaysWhenNothingIsThere) {
    ChildRun run = Tool({"show", folder().string()});
    ASSERT_EQ(run.exitCode, 0);
    for (const std::string& line : LinesOf(run.out)) EXPECT_LE(Characters(line), 100u) << line;
    // The newlines at both ends make this the whole row: the line break inside the note is shown
    // escaped and does not start a new row.
    EXPECT_TRUE(
        Contains(run.out, "\n  6  2026-11-03 12:00:09 CET std  operator note    first line\\x0d\\x0asecond line\n"))
        << run.out;
    // A range without entries is an answer, not an error: it exits 0 and says so on the normal
    // output.
    run = Tool({"show", "--since", "2027-01-01", folder().string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "no entries\n");
    run = Tool({"show", (scratch() / "missing").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "kestrane-log: no station log at " + (scratch() / "missing").string() + ": no such folder\n");
}

// width is the most characters a line may take, which is 80 where COLUMNS gives no usable number.
struct WidthCase {
    const char* name;
    std::optional<std::string> columns;  // COLUMNS; the output is a pipe
    std::size_t width;
};

class ToolShowWidth : public ToolTest, public ::testing::WithParamInterface<WidthCase> {};

constexpr char kMovedNote[] =
    "Modul-Bibliothek geprüft in /srv/kestrane/stations/hochberg-süd/module-libraries/vendor-2026/libAVR309.so";

TEST_P(ToolShowWidth, FitsTheTableToTheWidthNamedOrEighty) {
    // The note has 105 characters and about 49 more stand before it in its row, so a row on one
    // line needs some 154: it fits in 200 and has to wrap at every other width tested.
    ASSERT_EQ(Tool({"note", kMovedNote, folder().string()}).exitCode, 0);
    const ChildRun run = Tool({"show", folder().string()}, "/nonexistent", GetParam().columns);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::size_t widest = 0;
    for (const std::string& line : LinesOf(run.out)) widest = std::max(widest, Characters(line));
    EXPECT_LE(widest, GetParam().width) << run.out;
    // No narrower than it needs: the note alone takes more than 100 columns.
    EXPECT_GT(widest, std::min<std::size_t>(GetParam().width, 140) - 20) << run.out;
    // Even at 40 columns a word stays whole, and the path breaks after a slash, never inside a
    // folder's name.
    EXPECT_TRUE(Contains(run.out, "geprüft")) << run.out;
    EXPECT_TRUE(Contains(run.out, "hochberg-süd/")) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Columns, ToolShowWidth,
                         ::testing::Values(WidthCase{"unknown", std::nullopt, 80}, WidthCase{"40", "40", 40},
                                           WidthCase{"95", "95", 95}, WidthCase{"200", "200", 200},
                                           WidthCase{"not_a_number", "wide", 80}, WidthCase{"zero", "0", 80}),
                         [](const ::testing::TestParamInfo<WidthCase>& info) { return std::string(info.param.name); });

TEST_F(ToolTest, ShowSaysWhenTheLogIsNotIntact) {
    ChildRun run = Tool({"show", folder().string()});
    EXPECT_EQ(run.err, "");
    fs::remove(folder() / "station-log-2026-11.csv");
    run = Tool({"show", folder().string()});
    // A broken chain does not stop show: the table still goes to the normal output with status 0,
    // and the fault goes to the error output, where it cannot mix with the rows.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err,
              "kestrane-log: the log is not intact: station-log-2026-12.csv: line 2, sequence 9: sequence 9 "
              "follows 4 of station-log-2026-10.csv: entries or a month file missing\n");
    // Every entry still on disk is listed, those after the gap included.
    EXPECT_EQ(SequencesShown(run.out), (std::vector<std::string>{"1", "2", "3", "4", "9", "10", "11", "12"}));
}

// A writer holds the folder's lock while its entry is half in the file:
// verify waits for the lock before it calls that end torn.
TEST_F(ToolTest, VerifyReadsAgainAnEntryAWriterIsWriting) {
    // The same months as on disk with one entry more. Chaining them again gives the new entry a
    // chain value that follows from the last one in December's file, so its record can be appended
    // as it is.
    std::vector<testing::MonthFile> months = testing::ThreeMonths();
    months.back().entries.push_back(testing::SampleEntryOn(2026, 12, 18, 40, "operator note", "aerial, checked"));
    testing::Chain(months);
    const std::string record = record::EntryRecord(months.back().entries.back());
    const fs::path december = folder() / months.back().name();
    const auto append = [&december](const std::string& bytes) {
        // The stream lives for this statement only, so the bytes are written out and visible to
        // the child process once append returns. Binary mode keeps the line ends as the record has
        // them.
        std::ofstream(december, std::ios::binary | std::ios::app) << bytes;
    };
    const writer::LogFolder log(folder());
    auto lock = log.Lock();
    append(record.substr(0, record.size() / 2));
    // Written by the thread below and read only after the join.
    ChildRun run;
    std::thread verify([&] { run = Tool({"verify", folder().string()}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it read the half entry first
    // The second half must be in the file before the lock is released: a reader let in earlier
    // could still find the entry cut short. If the child starts late and misses the half entry, it
    // reads the whole one and the result is the same.
    append(record.substr(record.size() / 2));
    lock.reset();
    verify.join();
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(run.out.starts_with("13 entries in 3 files")) << run.out;
}

TEST_F(ToolTest, NoteAppendsAnOperatorNoteThatKeepsTheChain) {
    const ChildRun run = Tool({"note", "entry 7: fine tuning was 2, not 3", folder().string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "note recorded as entry 13 in " + folder().string() + "\n");
    // Twelve entries were there before, so this returns the note alone.
    const std::vector<record::PlacedEntry> added = record::EntriesAfter(folder(), 12);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].entry.event, record::kEventOperatorNote);
    EXPECT_EQ(added[0].entry.details, "entry 7: fine tuning was 2, not 3");
    // User and host come from the machine the test runs on, so only their presence can be checked.
    EXPECT_FALSE(added[0].entry.user.empty());
    EXPECT_FALSE(added[0].entry.host.empty());
    const ChildRun verify = Tool({"verify", folder().string()});
    EXPECT_EQ(verify.exitCode, 0) << verify.out;
    // The number of files is left open: the note carries the time of the test run, and so need not
    // belong to a month the log already has.
    EXPECT_TRUE(verify.out.starts_with("13 entries in ")) << verify.out;
}

TEST_F(ToolTest, NoteMakesTheFolderWhenItIsMissing) {
    const fs::path fresh = scratch() / "fresh" / "station-log";
    // The -- ends the options, so a note that starts with a minus sign is taken as text. Two
    // levels of the folder are missing here, fresh and station-log, and note has to make both.
    const ChildRun run = Tool({"note", "--", "-3 dB at the aerial", fresh.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<record::PlacedEntry> entries = record::EntriesAfter(fresh, 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].entry.sequence, 1u);
    EXPECT_EQ(entries[0].entry.details, "-3 dB at the aerial");
    // The first entry of a new log has none before it to follow, and must still verify.
    EXPECT_TRUE(record::VerifyLog(fresh).intact);
}

}  // namespace
}  // namespace kestrane::station_log::tool
