// The published mark: a log that ends below it goes on after it with a
// "log cut back" entry, which verify accepts; a mark at or below the log's
// end changes nothing; a mark that cannot be read is said and the log goes
// on from its last entry. The writer never writes the mark.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"
#include "station_log/record/published_mark.h"
#include "station_log/writer/station_log.h"
#include "tests/station_log/writer/writer_test_support.h"

namespace kestrane::station_log::writer {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Checks how a station log's writer chooses its next sequence when a mark in the log's folder says
// how far sequences were already published. The parameterised test writes three entries with one
// writer, puts the mark in place, then appends a note with a new writer and reads back the
// entries, warnings and mark. Two further tests cut the log back under a running writer and
// exercise the mark's own read and raise functions. The fixture's clock and reports are shared by
// the writers of a test, so warnings from both add up.
enum class MarkForm { kNone, kText, kLinkToText, kFifo };

struct MarkCase {
    const char* name;
    MarkForm form;
    std::string text;        // what the mark holds
    std::string passedOver;  // the end of the "log cut back" entry's details; empty: no such entry
    // Stays 4, the next after three entries, when the mark has no effect; otherwise it is the mark
    // plus 2, because the "log cut back" entry takes the mark plus 1.
    std::uint64_t note;      // the note's sequence
    // An empty text is a check too: the test then demands that no warning came at all.
    const char* warning;     // part of the one warning; empty: none
};

void PrintTo(const MarkCase& c, std::ostream* out) { *out << c.name; }

// The writers of one test share folder_, clock_ and reports_, which is what lets a second writer
// find the first one's entries.
class PublishedMarkTest : public ::testing::TestWithParam<MarkCase> {
protected:
    StationLogOptions Options() { return OptionsFor(folder_.path(), clock_, reports_); }
    fs::path Mark() const { return folder_.path() / record::kPublishedMarkName; }

    // The writer is gone when this returns, so whatever Place puts down next is met by a writer
    // that starts with the mark already there.
    void WriteEntries(int count) {
        StationLog log(Options());
        for (int i = 0; i < count; ++i)
            log.Append(record::kEventChannelChanged, "channel " + std::to_string(40 + i), {});
    }

    void Place(const MarkCase& c) {
        switch (c.form) {
            case MarkForm::kNone: break;
            case MarkForm::kText: WriteBytes(Mark(), c.text); break;
            // The link's target holds a mark that would count if it were a plain file, so the case
            // fails if the writer follows the link.
            case MarkForm::kLinkToText:
                WriteBytes(elsewhere_.path() / "mark", c.text);
                fs::create_symlink(elsewhere_.path() / "mark", Mark());
                break;
            // Opening a FIFO to read normally blocks until somebody opens it to write, and nobody
            // does here, so a writer that opened it that way would hang the test.
            case MarkForm::kFifo: ASSERT_EQ(::mkfifo(Mark().c_str(), 0600), 0); break;
        }
    }

    ScratchFolder folder_;
    // Keeps the link's target out of the log's folder, where only the link itself should stand.
    ScratchFolder elsewhere_;
    FakeClock clock_{At(2026, 12, 18, 22, 0, 0)};
    Reports reports_;
};

TEST_P(PublishedMarkTest, DecidesTheNextEntryAndVerifyAcceptsIt) {
    const MarkCase& c = GetParam();
    WriteEntries(3);
    Place(c);
    {
        StationLog log(Options());
        log.Append(record::kEventOperatorNote, "after the mark", {});
    }
    const auto entries = EntriesOf(folder_.path());
    // Three entries and the note make four; a log that goes on after the mark has the "log cut
    // back" entry between them.
    ASSERT_EQ(entries.size(), c.passedOver.empty() ? 4u : 5u);
    const record::Entry& note = entries.back().entry;
    EXPECT_EQ(note.event, record::kEventOperatorNote);
    EXPECT_EQ(note.sequence, c.note);
    if (!c.passedOver.empty()) {
        // Index 3 is the first entry after the three from WriteEntries, so the cut must be told
        // before the note and not after it.
        const record::Entry& cut = entries[3].entry;
        EXPECT_EQ(cut.event, record::kEventLogCutBack);
        EXPECT_EQ(cut.sequence, c.note - 1);
        // Subtracting 2 from the note's sequence gives back the mark: with a mark of 9 the cut
        // entry is 10, the note 11, and the text must say "below sequence 9".
        EXPECT_NE(cut.details.find("the log ends at sequence 3, below sequence " + std::to_string(c.note - 2)),
                  std::string::npos)
            << cut.details;
        EXPECT_TRUE(cut.details.ends_with(c.passedOver)) << cut.details;
    }
    // The jump in sequence, from 3 to 10 for a mark of 9, must not count as a break, since the
    // "log cut back" entry accounts for it.
    const record::Verification verification = record::VerifyLog(folder_.path());
    EXPECT_TRUE(verification.intact) << verification.summary;

    const std::vector<std::string> warnings = reports_.Warnings();
    if (std::string(c.warning).empty()) {
        EXPECT_EQ(warnings, std::vector<std::string>{});
    } else {
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        // A mark that cannot be used must not stop the log: the one warning gives the reason and
        // also says where the sequences go on from.
        EXPECT_NE(warnings[0].find("sequences go on from the log's last entry"), std::string::npos) << warnings[0];
    }
    // The writer only reads the mark.
    switch (c.form) {
        // symlink_status looks at the name itself without following a link, so even a dangling
        // link left there would be seen.
        case MarkForm::kNone: EXPECT_FALSE(fs::exists(fs::symlink_status(Mark()))); break;
        case MarkForm::kText: EXPECT_EQ(FileBytes(Mark()), c.text); break;
        case MarkForm::kLinkToText: EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Mark()))); break;
        case MarkForm::kFifo: EXPECT_TRUE(fs::is_fifo(fs::symlink_status(Mark()))); break;
    }
}

// The marks around the log's end of 3 show the boundary: 3 changes nothing, 4 passes over one
// sequence and 9 passes over 4 to 9. The two large numbers are the highest 64-bit unsigned value,
// after which no sequence is left, and one more, which does not fit. A bare "9" is refused because
// the newline belongs to the mark's form.
INSTANTIATE_TEST_SUITE_P(
    Marks, PublishedMarkTest,
    ::testing::Values(MarkCase{"None", MarkForm::kNone, "", "", 4, ""},
                      MarkCase{"BelowTheLogsEnd", MarkForm::kText, "2\n", "", 4, ""},
                      MarkCase{"AtTheLogsEnd", MarkForm::kText, "3\n", "", 4, ""},
                      MarkCase{"OneAboveTheLogsEnd", MarkForm::kText, "4\n",
                               "; sequence 4 was published and is given to no other entry", 6, ""},
                      MarkCase{"AboveTheLogsEnd", MarkForm::kText, "9\n",
                               "; sequences 4 to 9 were published and are given to no other entry", 11, ""},
                      MarkCase{"TheLastSequenceThereIs", MarkForm::kText, "18446744073709551615\n", "", 4,
                               "holds the last sequence there is"},
                      MarkCase{"PastTheLastSequenceThereIs", MarkForm::kText, "18446744073709551616\n", "", 4,
                               "does not hold a sequence"},
                      MarkCase{"NotANumber", MarkForm::kText, "nine\n", "", 4, "does not hold a sequence"},
                      MarkCase{"NoNewline", MarkForm::kText, "9", "", 4, "does not hold a sequence"},
                      MarkCase{"ALink", MarkForm::kLinkToText, "9\n", "", 4, "a symbolic link"},
                      MarkCase{"AFifo", MarkForm::kFifo, "", "", 4, "a FIFO"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PublishedMarkTest, ALogCutBackWhileAWriterRunsGoesOnAfterTheMark) {
    StationLog log(Options());
    for (int i = 0; i < 3; ++i) log.Append(record::kEventChannelChanged, "channel " + std::to_string(40 + i), {});
    const fs::path file = folder_.path() / "station-log-2026-12.csv";
    // Taken while the file holds sequences 1 to 3, so that putting it back later loses 4 and 5.
    const std::string three = FileBytes(file);
    log.Append(record::kEventOnAir, "", {129});
    log.Append(record::kEventOffAir, "", {128});
    // The mark covers both entries about to be lost; an empty string returned means the mark was
    // raised without a problem.
    ASSERT_EQ(record::RaisePublishedMark(folder_.path(), 5), "");
    // Removing the file first gives the copy a new file under the old name, so a writer cannot
    // rely on a file it may have had open.
    fs::remove(file);  // put back from a copy of three entries
    WriteBytes(file, three);

    log.Append(record::kEventOperatorNote, "after the copy", {});
    const auto entries = EntriesOf(folder_.path());
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[3].entry.event, record::kEventLogCutBack);
    // The same writer had reached 5 and must not use 4 or 5 again: the cut entry takes 6 and the
    // note 7.
    EXPECT_EQ(entries[3].entry.sequence, 6u);
    EXPECT_TRUE(entries[3].entry.details.ends_with("; sequences 4 to 5 were published and are given to no other entry"))
        << entries[3].entry.details;
    EXPECT_EQ(entries[4].entry.sequence, 7u);
    const record::Verification verification = record::VerifyLog(folder_.path());
    EXPECT_TRUE(verification.intact) << verification.summary;
}

// Raising to 3 after 7 is no error and leaves the 7 in place. The step from 7 to 12 also shows
// that marks compare as numbers, since "12" sorts before "7" as text.
TEST(PublishedMarkFileTest, IsOnlyEverRaised) {
    const ScratchFolder folder;
    EXPECT_EQ(record::ReadPublishedMark(folder.path()).sequence, std::nullopt);
    EXPECT_EQ(record::RaisePublishedMark(folder.path(), 7), "");
    EXPECT_EQ(record::RaisePublishedMark(folder.path(), 3), "");
    EXPECT_EQ(record::ReadPublishedMark(folder.path()).sequence, 7u);
    EXPECT_EQ(FileBytes(folder.path() / record::kPublishedMarkName), "7\n");
    EXPECT_EQ(record::RaisePublishedMark(folder.path(), 12), "");
    EXPECT_EQ(FileBytes(folder.path() / record::kPublishedMarkName), "12\n");
    EXPECT_EQ(record::ReadPublishedMark(folder.path()).problem, "");
}

}  // namespace
}  // namespace kestrane::station_log::writer
