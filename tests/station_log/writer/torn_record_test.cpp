// A record left unfinished at the end of a month file (a writer killed
// mid-write): copied whole beside the file, cut off, told in a "torn line
// found" entry naming the copy, and nothing before it touched.
#include <gtest/gtest.h>

#include <optional>

#include "common/escaped_text.h"
#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"
#include "station_log/writer/station_log.h"
#include "tests/station_log/writer/writer_test_support.h"

namespace kestrane::station_log::writer {
namespace {

using namespace testing;
namespace fs = std::filesystem;

struct TornCase {
    const char* name;
    const char* details;  // of the last entry, the one cut
    // How much of its record stays: a count of bytes from its start, or,
    // when negative, that many bytes fewer than the whole.
    int kept;
};

void PrintTo(const TornCase& tornCase, std::ostream* out) { *out << tornCase.name; }

class TornRecordTest : public ::testing::TestWithParam<TornCase> {
protected:
    StationLogOptions Options() { return OptionsFor(folder_.path(), clock_, reports_); }
    fs::path File() const { return folder_.path() / "station-log-2026-12.csv"; }

    // Writes three entries, the first two by `running` when given, and cuts
    // the last one's record; returns the file's bytes before that record,
    // and the bytes left of it.
    std::pair<std::string, std::string> WriteAndCut(const TornCase& c, StationLog* running = nullptr) {
        {
            std::optional<StationLog> own;
            StationLog& log = running ? *running : own.emplace(Options());
            log.Append(record::kEventPanelStarted, "", {});
            log.Append(record::kEventOnAir, "", {129});
        }
        const std::string before = FileBytes(File());
        {
            StationLog log(Options());
            log.Append(record::kEventOperatorNote, c.details, {});
        }
        const std::string whole = FileBytes(File()).substr(before.size());
        const std::size_t kept = c.kept >= 0 ? static_cast<std::size_t>(c.kept) : whole.size() + c.kept;
        WriteBytes(File(), before + whole.substr(0, kept));
        return {before, whole.substr(0, kept)};
    }

    void ExpectToldAndMended(const std::string& before, const std::string& torn, std::size_t tornEntryAt) {
        const std::string after = FileBytes(File());
        ASSERT_GE(after.size(), before.size());
        EXPECT_EQ(after.substr(0, before.size()), before) << "the entries before the torn record were changed";
        const auto entries = EntriesOf(folder_.path());
        ASSERT_GT(entries.size(), tornEntryAt);
        const record::Entry& told = entries[tornEntryAt].entry;
        EXPECT_EQ(told.event, record::kEventTornLineFound);
        // The cut record carried sequence 3 once its first field is whole:
        // that sequence is given to no other entry.
        const bool carriedItsSequence = torn.find(',') != std::string::npos;
        EXPECT_EQ(told.sequence, carriedItsSequence ? 4u : 3u);
        EXPECT_EQ(entries[tornEntryAt].line, 4);
        EXPECT_NE(told.details.find("station-log-2026-12.csv, line 4"), std::string::npos) << told.details;
        EXPECT_NE(told.details.find(std::to_string(torn.size()) + " bytes"), std::string::npos) << told.details;
        EXPECT_NE(told.details.find(common::Escaped(torn)), std::string::npos) << told.details;
        const std::string copy = "station-log-2026-12.csv.torn-line-4";
        EXPECT_NE(told.details.find("kept whole in " + copy + ";"), std::string::npos) << told.details;
        EXPECT_EQ(FileBytes(folder_.path() / copy), torn) << "the copy holds the cut record's bytes";
        EXPECT_FALSE(fs::exists(folder_.path() / (copy + ".untold")));
        const record::Verification verification = record::VerifyLog(folder_.path());
        EXPECT_TRUE(verification.intact) << verification.summary;
    }

    ScratchFolder folder_;
    FakeClock clock_{At(2026, 12, 18, 22, 0, 0)};
    Reports reports_;
};

TEST_P(TornRecordTest, IsFoundWhenTheLogOpens) {
    const auto [before, torn] = WriteAndCut(GetParam());
    { StationLog log(Options()); }
    ExpectToldAndMended(before, torn, 2);
    const auto written = reports_.WrittenEntries();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back().event, record::kEventTornLineFound);
    EXPECT_EQ(EventsOf(folder_.path()).size(), 3u);
}

TEST_P(TornRecordTest, IsFoundWhenAnotherWriterLeftItWhileThisOneRuns) {
    StationLog log(Options());
    const auto [before, torn] = WriteAndCut(GetParam(), &log);
    log.Append(record::kEventOffAir, "", {128});
    ExpectToldAndMended(before, torn, 2);
    EXPECT_EQ(EventsOf(folder_.path()),
              (std::vector<std::string>{"panel started", "on air", "torn line found", "off air"}));
}

INSTANTIATE_TEST_SUITE_P(Cuts, TornRecordTest,
                         ::testing::Values(TornCase{"OneByte", "a note", 1},
                                           TornCase{"MidField", "a note that is long enough", 40},
                                           TornCase{"InsideAQuotedField", "one, two \"three\"\r\nfour", -20},
                                           TornCase{"WithoutItsLineFeed", "a note", -1},
                                           TornCase{"WithoutItsCrLf", "a note", -2},
                                           TornCase{"ControlBytesAndUtf8", "tab\there, Grüße, bell\a", -5}),
                         [](const ::testing::TestParamInfo<TornCase>& info) { return std::string(info.param.name); });

TEST(TornHeaderTest, AFileCutWhileItWasMadeIsGivenTheRestOfItsHeader) {
    ScratchFolder folder;
    FakeClock clock(At(2026, 12, 18, 22, 0, 0));
    Reports reports;
    const std::string header = record::HeaderRecord();
    WriteBytes(folder.path() / "station-log-2026-12.csv", header.substr(0, 17));
    {
        StationLog log(OptionsFor(folder.path(), clock, reports));
        log.Append(record::kEventPanelStarted, "", {});
    }
    const std::string bytes = FileBytes(folder.path() / "station-log-2026-12.csv");
    EXPECT_TRUE(bytes.starts_with(header));
    const record::Verification verification = record::VerifyLog(folder.path());
    EXPECT_TRUE(verification.intact) << verification.summary;
    EXPECT_EQ(verification.entries, 1u);
}

}  // namespace
}  // namespace kestrane::station_log::writer
