// A month file as it may be found: its line ends converted, a byte-order
// mark put before it, its header changed, a blank line, a torn record inside
// it or at its end (one of 200 MB among them), no bytes at all, a link in its
// place. For each: what verify says, where the next start goes on, and that
// nothing of it is lost (its bytes unchanged but a torn last record, cut
// once its copy and its entry are on stable storage).
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"
#include "station_log/writer/station_log.h"
#include "station_log/writer/torn_copy.h"
#include "tests/station_log/writer/writer_test_support.h"

namespace kestrane::station_log::writer {
namespace {

using namespace testing;
namespace fs = std::filesystem;

constexpr const char* kMonth = "station-log-2026-12.csv";
constexpr std::uint64_t kTornBig = 200ull << 20;

std::string Replaced(std::string text, std::string_view from, std::string_view to, bool once = false) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
        if (once) break;
    }
    return text;
}

// The offset of the record of `sequence` in a month file's text.
std::size_t RecordAt(const std::string& text, std::uint64_t sequence) {
    return text.find("\n" + std::to_string(sequence) + ",") + 1;
}

struct FormCase {
    const char* name;
    // Changes the month file of entries 1 to 3 (its path and its bytes).
    std::function<void(const fs::path&, const std::string&)> change;
    bool intactBefore;
    std::string verifySays;  // a part of verify's summary before the next start
    // The next start's entry: its sequence (past every sequence a record of
    // the file shows), or nullopt when the file is left as it is and nothing
    // is written to it.
    std::optional<std::uint64_t> next;
    std::string afterSays;  // a part of verify's summary after it
    // A torn last record is cut at this offset: the bytes before it stay;
    // npos: every byte of the file stays.
    std::size_t cutAt;
    std::string warning;  // a part of a warning the next start gives; empty: none looked for
};

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

void Write(const fs::path& file, const std::string& text) { WriteBytes(file, text); }

const std::vector<FormCase>& Cases() {
    static const std::vector<FormCase> cases = {
        {"LfLineEnds", [](const fs::path& f, const std::string& t) { Write(f, Replaced(t, "\r\n", "\n")); }, true,
         "chain intact; station-log-2026-12.csv: its records end with LF alone, not CRLF", 4,
         "4 of its 5 records end with LF alone", std::string::npos, ""},
        {"MixedLineEnds", [](const fs::path& f, const std::string& t) { Write(f, Replaced(t, "\r\n", "\n", true)); },
         true, "chain intact; station-log-2026-12.csv: 1 of its 4 records end with LF alone, not CRLF", 4,
         "1 of its 5 records end with LF alone", std::string::npos, ""},
        {"ByteOrderMark", [](const fs::path& f, const std::string& t) { Write(f, "\xEF\xBB\xBF" + t); }, true,
         "chain intact; station-log-2026-12.csv: a byte-order mark before its header row", 4,
         "a byte-order mark before its header row", std::string::npos, ""},
        {"HeaderChanged",
         [](const fs::path& f, const std::string& t) { Write(f, Replaced(t, "local_time", "local time", true)); },
         false, "station-log-2026-12.csv: line 1: the header row is not the station log's", std::nullopt,
         "the header row is not the station log's", std::string::npos, "; the file is left as it is"},
        {"BlankLine",
         [](const fs::path& f, const std::string& t) {
             Write(f, t.substr(0, RecordAt(t, 3)) + "\r\n" + t.substr(RecordAt(t, 3)));
         },
         false, "line 4, after sequence 2: not a well-formed entry: 1 field, not 12", 4,
         "not a well-formed entry: 1 field, not 12", std::string::npos, ""},
        {"TornRecordInside",
         [](const fs::path& f, const std::string& t) {
             Write(f, t.substr(0, RecordAt(t, 2) + 30) + t.substr(RecordAt(t, 3)));
         },
         false, "line 3, sequence 2: not a well-formed entry", 3, "line 3, sequence 2: not a well-formed entry",
         std::string::npos, ""},
        {"ZeroBytes", [](const fs::path& f, const std::string&) { Write(f, ""); }, false,
         "station-log-2026-12.csv: the file is empty: it has no header row", 1, "1 entry in 1 file", std::string::npos,
         ""},
        {"SymbolicLink",
         [](const fs::path& f, const std::string& t) {
             Write(f.parent_path() / "elsewhere.csv", t);
             fs::remove(f);
             fs::create_symlink(f.parent_path() / "elsewhere.csv", f);
         },
         false, "station-log-2026-12.csv: a symbolic link: the station log refuses it", std::nullopt, "a symbolic link",
         std::string::npos, "is a symbolic link; the station log refuses it"},
        {"TornLastRecordOf200MB",
         [](const fs::path& f, const std::string& t) {
             Write(f, t + "4,2026-12-18 23:00:00.000,+01:00");
             fs::resize_file(f, t.size() + kTornBig);  // sparse: no LF, no quote, to the end
         },
         false, "line 5, sequence 4: the file ends inside this record", 6, "5 entries in 1 file", 0, ""},
    };
    return cases;
}

class MonthFileFormTest : public ::testing::TestWithParam<FormCase> {
protected:
    StationLogOptions Options() { return OptionsFor(folder_.path(), clock_, reports_); }
    fs::path File() const { return folder_.path() / kMonth; }

    ScratchFolder folder_;
    FakeClock clock_{At(2026, 12, 18, 22, 0, 0)};
    Reports reports_;
};

TEST_P(MonthFileFormTest, VerifySaysWhatItIsAndTheNextStartLosesNothing) {
    const FormCase& c = GetParam();
    {
        StationLog log(Options());
        log.Append(record::kEventPanelStarted, "Kestrane", {});
        log.Append(record::kEventOnAir, "channel 45, test bar off", {147, 131, 82});
        log.Append(record::kEventOperatorNote, "a note", {});
    }
    const std::string written = FileBytes(File());
    c.change(File(), written);
    const std::uint64_t sizeBefore = fs::file_size(File());
    const bool torn = c.cutAt != std::string::npos;
    const std::string before = torn ? std::string() : FileBytes(File());

    const record::Verification first = record::VerifyLog(folder_.path());
    EXPECT_EQ(first.intact, c.intactBefore) << first.summary;
    EXPECT_NE(first.summary.find(c.verifySays), std::string::npos) << first.summary;

    clock_.Set(At(2026, 12, 18, 23, 0, 0));
    {
        StationLog log(Options());
        log.Append(record::kEventOperatorNote, "the next start", {});
    }
    const record::Verification after = record::VerifyLog(folder_.path());
    EXPECT_NE(after.summary.find(c.afterSays), std::string::npos) << after.summary;
    const std::string now = FileBytes(File());
    if (!c.next) {
        EXPECT_EQ(now, before) << "a file that is not the log's was changed";
        EXPECT_FALSE(reports_.WarningsWith(c.warning).empty());
        EXPECT_EQ(FileBytes(folder_.path() / "elsewhere.csv"),
                  fs::exists(folder_.path() / "elsewhere.csv") ? written : "");
        return;
    }
    const std::vector<record::PlacedEntry> entries = EntriesOf(folder_.path());
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().entry.details, "the next start");
    EXPECT_EQ(entries.back().entry.sequence, *c.next);
    if (!torn) {
        ASSERT_GE(now.size(), before.size());
        EXPECT_EQ(now.substr(0, before.size()), before) << "the file's bytes were changed";
        return;
    }
    // The torn record's bytes are whole in their copy; the file holds the
    // entries before it, then the entry that tells of it.
    EXPECT_TRUE(after.intact) << after.summary;
    EXPECT_EQ(now.substr(0, written.size()), written);
    const fs::path copy = folder_.path() / (std::string(kMonth) + ".torn-line-5");
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(fs::file_size(copy), sizeBefore - written.size());
    const record::Entry& told = entries[entries.size() - 2].entry;
    EXPECT_EQ(told.event, record::kEventTornLineFound);
    EXPECT_EQ(told.sequence, 5u) << "sequence 4, which the torn record carried, was given again";
    EXPECT_NE(told.details.find("kept whole in station-log-2026-12.csv.torn-line-5"), std::string::npos);
    // Each byte of the excerpt shown as at most four characters.
    EXPECT_LT(told.details.size(), 4 * writer::kTornExcerpt + 400) << "the excerpt is not bounded";
}

INSTANTIATE_TEST_SUITE_P(Forms, MonthFileFormTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane::station_log::writer
