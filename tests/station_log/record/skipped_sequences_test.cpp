// Entries of the log's own that pass over sequences: a "log cut back" entry
// passes over those site monitoring published beyond the log's end, a "torn
// line found" entry the one its cut record carried. Verify accepts a jump
// only where such an entry says exactly the sequences it passes over.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"
#include "tests/station_log/record/record_test_log.h"

namespace kestrane::station_log::record {
namespace {

// An entry's event and details, and the range SkippedBy should read from them; nullopt where the
// text must not count as passing over anything.
struct SkipTextCase {
    const char* name;
    std::string event;
    std::string details;
    std::optional<SkippedSequences> skipped;
};

// GoogleTest picks this up to print the parameter by name; without it a failing case would show
// the raw bytes of the struct.
void PrintTo(const SkipTextCase& c, std::ostream* out) { *out << c.name; }

class SkippedByTest : public ::testing::TestWithParam<SkipTextCase> {};

// The entry's own sequence, 21, plays no part: a details text naming only 13 is still read as 13
// to 13. Whether the range fits the jump is for VerifyLog to decide.
TEST_P(SkippedByTest, ReadsWhatTheDetailsSay) {
    Entry entry = kestrane::testing::SampleEntry(21, GetParam().event, GetParam().details);
    const std::optional<SkippedSequences> skipped = SkippedBy(entry);
    ASSERT_EQ(skipped.has_value(), GetParam().skipped.has_value());
    if (!skipped) return;
    EXPECT_EQ(skipped->first, GetParam().skipped->first);
    EXPECT_EQ(skipped->last, GetParam().skipped->last);
}

const std::string kCutBack(kEventLogCutBack);
const std::string kTorn(kEventTornLineFound);

// Text in front of the clause is allowed, text after it is not, not even a full stop. Each event
// has its own form, and neither counts on another event. Numbers are taken in one spelling only:
// 013 is refused, a range may not run backwards, and a single sequence must use the form for one,
// not "13 to 13".
INSTANTIATE_TEST_SUITE_P(
    Details, SkippedByTest,
    ::testing::Values(
        SkipTextCase{"Range", kCutBack, "the log ends at sequence 12" + PublishedSequencesText({13, 20}),
                     SkippedSequences{13, 20}},
        SkipTextCase{"One", kCutBack, "the log ends at sequence 12" + PublishedSequencesText({13, 13}),
                     SkippedSequences{13, 13}},
        SkipTextCase{"TornRecordsOwn", kTorn, "a torn record" + SkippedSequenceText(13), SkippedSequences{13, 13}},
        SkipTextCase{"RangeOnAnotherEvent", std::string(kEventOperatorNote), PublishedSequencesText({13, 20}),
                     std::nullopt},
        SkipTextCase{"TornFormOnACutBack", kCutBack, SkippedSequenceText(13), std::nullopt},
        SkipTextCase{"RangeBackwards", kCutBack, "; sequences 20 to 13 were published and are given to no other entry",
                     std::nullopt},
        SkipTextCase{"RangeOfOneSpeltAsTwo", kCutBack,
                     "; sequences 13 to 13 were published and are given to no other entry", std::nullopt},
        SkipTextCase{"LeadingZero", kCutBack, "; sequences 013 to 20 were published and are given to no other entry",
                     std::nullopt},
        SkipTextCase{"NotAtTheEnd", kCutBack, PublishedSequencesText({13, 20}) + ".", std::nullopt},
        SkipTextCase{"NoNumbers", kCutBack, "; sequences  to  were published and are given to no other entry",
                     std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// December's entries end at 12; one more entry follows, chained after 12.
struct JumpCase {
    const char* name;
    std::string event;
    std::string details;
    std::uint64_t sequence;
    bool intact;
};

void PrintTo(const JumpCase& c, std::ostream* out) { *out << c.name; }

class JumpTest : public ::testing::TestWithParam<JumpCase> {};

// The added entry is correctly chained to entry 12 in every case, so the verdict rests on its
// sequence and details alone.
TEST_P(JumpTest, IsAcceptedOnlyWhenTheEntrySaysExactlyWhatItPassesOver) {
    const testing::ScratchFolder folder;
    std::vector<testing::MonthFile> files = testing::ThreeMonths();
    Entry jump = kestrane::testing::SampleEntryOn(2026, 12, 18, 40, GetParam().event, GetParam().details);
    jump.sequence = GetParam().sequence;
    // Set last, since the value covers the sequence and the details.
    jump.chain = ChainValue(files.back().entries.back().chain, jump);
    files.back().entries.push_back(jump);
    testing::WriteLog(folder.path(), files);

    const Verification verification = VerifyLog(folder.path());
    EXPECT_EQ(verification.intact, GetParam().intact) << verification.summary;
    if (GetParam().intact) {
        // The count is of entries present, so it stays 13 even when the last sequence is 21. Being
        // found at position 0 means that the summary starts with this text.
        EXPECT_EQ(verification.summary.find("13 entries in 3 files, sequence 1 to " +
                                            std::to_string(GetParam().sequence) + ","),
                  0u)
            << verification.summary;
        return;
    }
    ASSERT_TRUE(verification.firstBad.has_value()) << verification.summary;
    EXPECT_EQ(verification.firstBad->entry.sequence, GetParam().sequence);
    EXPECT_EQ(verification.firstBad->line, 6);
}

// Mentions 12 and 20 itself, so the cases also show that numbers outside the closing clause are
// not taken for the range.
const std::string kEnds = "the log ends at sequence 12, below sequence 20 that site monitoring published";

// Accepted means that the range starts right after 12 and ends right before the entry: 13 to 20,
// then 21. Otherwise a sequence stays unexplained: 13 when the range starts at 14, 20 when it ends
// at 19, 21 when the entry is 22. In the last case the entry is 13 and lies within its own range,
// so a claim to pass over sequences is refused even where there is no gap. An operator note cannot
// excuse a jump, whatever its text says.
INSTANTIATE_TEST_SUITE_P(
    AfterTwelve, JumpTest,
    ::testing::Values(
        JumpCase{"CutBackOverARange", kCutBack, kEnds + PublishedSequencesText({13, 20}), 21, true},
        JumpCase{"CutBackOverOne", kCutBack, PublishedSequencesText({13, 13}), 14, true},
        JumpCase{"TornRecordsSequence", kTorn, "a torn record" + SkippedSequenceText(13), 14, true},
        JumpCase{"RangeNotFromTheNext", kCutBack, kEnds + PublishedSequencesText({14, 20}), 21, false},
        JumpCase{"RangeEndingShortOfTheJump", kCutBack, kEnds + PublishedSequencesText({13, 19}), 21, false},
        JumpCase{"JumpPastTheRange", kCutBack, kEnds + PublishedSequencesText({13, 20}), 22, false},
        JumpCase{"JumpWithoutTheEntry", std::string(kEventOperatorNote), "after the cut", 21, false},
        JumpCase{"RangeOnAnotherEvent", std::string(kEventOperatorNote), PublishedSequencesText({13, 20}), 21, false},
        JumpCase{"CutBackThatPassesOverNothing", kCutBack, kEnds + PublishedSequencesText({13, 20}), 13, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane::station_log::record
