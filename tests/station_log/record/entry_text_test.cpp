// An entry's record and chain value: known answers computed with sha256sum,
// every field covered, and the fields a record must have to be an entry.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station_log/record/entry_text.h"
#include "station_log/record/sha256.h"
#include "tests/support/sample_entries.h"

namespace kestrane::station_log::record {
namespace {

// The comma in the details forces quoting in the record. Host, user and the times come from
// SampleEntry and are part of the hashed text, so a change to its defaults breaks the digest in
// the known-answer test.
Entry OnAir() { return kestrane::testing::SampleEntry(1, "on air", "channel 45, power on", "147 131 82"); }

// Holds what a CSV field finds hardest: quotes, which are doubled in the record, and a CRLF inside
// the details. No bytes are given, so the hashed text ends in a bare comma. Both times are set by
// hand, because they are hashed too and must match the R2 line in the known-answer test.
Entry Note() {
    Entry entry = kestrane::testing::SampleEntry(2, "operator note", "said \"hello\"\r\ntwice");
    entry.localTime = "2026-12-18 23:29:00.000";
    entry.utcTime = "2026-12-18T22:29:00.000Z";
    return entry;
}

TEST(Sha256, KnownAnswer) {
    // printf 'abc' | sha256sum
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The hashed text is the previous chain, one LF, then the record's first eleven fields as they
// stand in the file, without the chain field and without the closing CRLF. The second digest is
// fed the first, so a wrong link shows up even where a single entry hashes correctly.
TEST(ChainValue, KnownAnswersOfTwoLinkedEntries) {
    // Z=$(printf '0%.0s' {1..64})
    // R1='1,2026-12-18 23:28:19.123,+01:00,CET,standard,2026-12-18T22:28:19.123Z,studio-2,operator,on air,"channel 45, power on",147 131 82'
    // printf '%s\n%s' "$Z" "$R1" | sha256sum
    const std::string first = "9694d6389453bb1269734374cd2a610b76e9fe54b17d0f0f6953621a971c5d4a";
    EXPECT_EQ(ChainValue(kFirstChain, OnAir()), first);
    // R2='2,2026-12-18 23:29:00.000,+01:00,CET,standard,2026-12-18T22:29:00.000Z,studio-2,operator,operator note,"said ""hello""'$'\r\n''twice",'
    // printf '%s\n%s' "$C1" "$R2" | sha256sum, C1 the value above
    EXPECT_EQ(ChainValue(first, Note()), "5deaf25c0a333c42ac8d6e3c4fe3b712e170d73d3d83449c4b0192ed4cef080d");
}

// A chain value is first computed while the field is still empty, as Chain() in the test log does,
// and must come out the same once the field has been filled in.
TEST(ChainValue, IgnoresTheEntrysOwnChainField) {
    Entry entry = OnAir();
    const std::string value = ChainValue(kFirstChain, entry);
    entry.chain = "anything";
    EXPECT_EQ(ChainValue(kFirstChain, entry), value);
}

// Without this dependence an entry could be dropped or exchanged and the entries after it would
// still fit.
TEST(ChainValue, DependsOnThePreviousChain) {
    EXPECT_NE(ChainValue(kFirstChain, OnAir()), ChainValue(std::string(64, '1'), OnAir()));
}

// Each of the fields the chain covers, changed by one character.
class ChainCoversField : public ::testing::TestWithParam<std::size_t> {};

// The parameter is an index into FieldsOf and kFieldNames alike. Note leaves its bytes field
// empty, so that case also shows that going from empty to "x" changes the chain.
TEST_P(ChainCoversField, ChangingItChangesTheChain) {
    const Entry entry = Note();
    const auto fields = FieldsOf(entry);
    std::vector<std::string> changed(fields.begin(), fields.end());
    // Field 0 is the sequence and has to stay a plain decimal number, or ParseEntry would refuse
    // the record: 2 becomes 20. The other fields take any text, so an "x" does for them.
    changed[GetParam()] += GetParam() == 0 ? "0" : "x";
    const auto altered = ParseEntry(changed);
    ASSERT_TRUE(altered.has_value());
    EXPECT_NE(ChainValue(kFirstChain, *altered), ChainValue(kFirstChain, entry)) << kFieldNames[GetParam()];
}

// Range leaves out its end, so this runs indices 0 to 10, sequence to bytes. Index 11 is the chain
// itself, which the value must not depend on. A field added before the chain needs a higher end
// here.
INSTANTIATE_TEST_SUITE_P(EveryFieldButTheChain, ChainCoversField, ::testing::Range<std::size_t>(0, 11),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, which the column names keep to.
                             return std::string(kFieldNames[info.param]);
                         });

// Joined without quotes, both entries would read studio-2,x,y and hash alike. Quoting keeps them
// apart: "studio-2,x",y against studio-2,"x,y".
TEST(ChainValue, AFieldBoundaryMovedChangesTheChain) {
    Entry a = OnAir();
    Entry b = OnAir();
    a.host = "studio-2,x";
    a.user = "y";
    b.host = "studio-2";
    b.user = "x,y";
    EXPECT_NE(ChainValue(kFirstChain, a), ChainValue(kFirstChain, b));
}

// Both end in CRLF. The CRLF within the details is kept as it is inside the quotes, so this one
// record takes up two lines of the file, and the empty bytes field shows as two commas in a row.
TEST(EntryRecord, HeaderAndRecordAsTheFilesHoldThem) {
    EXPECT_EQ(HeaderRecord(),
              "sequence,local_time,utc_offset,zone,daylight_saving,utc_time,host,user,event,details,bytes,chain\r\n");
    Entry entry = Note();
    entry.chain = std::string(64, 'a');
    EXPECT_EQ(EntryRecord(entry),
              "2,2026-12-18 23:29:00.000,+01:00,CET,standard,2026-12-18T22:29:00.000Z,studio-2,operator,"
              "operator note,\"said \"\"hello\"\"\r\ntwice\",," +
                  std::string(64, 'a') + "\r\n");
}

// Comparing the rendered records checks all twelve fields at once, the chain included.
TEST(ParseEntry, ReadsEveryFieldBack) {
    Entry entry = Note();
    entry.chain = std::string(64, 'b');
    const auto fields = FieldsOf(entry);
    const auto parsed = ParseEntry(std::vector<std::string>(fields.begin(), fields.end()));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(EntryRecord(*parsed), EntryRecord(entry));
}

// One list of fields that ParseEntry must refuse: fieldCount fields, the first holding the
// sequence, with the whole text EntryFault has to give for it.
struct RefusedCase {
    const char* name;
    std::size_t fieldCount;
    std::string sequence;
    std::string fault;
};

class ParseEntryRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ParseEntryRefuses, FieldsThatAreNoEntry) {
    const RefusedCase& c = GetParam();
    // An "x" is accepted in every field but the sequence, so each case fails only for its count or
    // its sequence. The count must be at least 1, since the first field is overwritten next.
    std::vector<std::string> fields(c.fieldCount, "x");
    fields[0] = c.sequence;
    EXPECT_FALSE(ParseEntry(fields).has_value());
    EXPECT_EQ(EntryFault(fields), c.fault);
}

// The count cases carry a valid sequence and the sequence cases the right count, so each has a
// single fault. 18446744073709551616 is 2^64, one more than 64 bits can hold, and must be refused
// rather than wrap round to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseEntryRefuses,
    ::testing::Values(RefusedCase{"eleven_fields", 11, "1", "11 fields, not 12"},
                      RefusedCase{"thirteen_fields", 13, "1", "13 fields, not 12"},
                      RefusedCase{"one_field", 1, "1", "1 field, not 12"},
                      RefusedCase{"empty_sequence", 12, "", "the sequence is not a plain decimal number"},
                      RefusedCase{"leading_zero", 12, "07", "the sequence is not a plain decimal number"},
                      RefusedCase{"plus_sign", 12, "+7", "the sequence is not a plain decimal number"},
                      RefusedCase{"minus_sign", 12, "-7", "the sequence is not a plain decimal number"},
                      RefusedCase{"space", 12, "7 ", "the sequence is not a plain decimal number"},
                      RefusedCase{"hex", 12, "0x7", "the sequence is not a plain decimal number"},
                      RefusedCase{"past_64_bits", 12, "18446744073709551616",
                                  "the sequence is not a plain decimal number"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// 2^64 - 1 is the last value that fits; together with the past_64_bits case it pins the limit from
// both sides.
TEST(ParseEntry, TakesTheLargestSequence) {
    std::vector<std::string> fields(12, "x");
    fields[0] = "18446744073709551615";
    const auto parsed = ParseEntry(fields);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->sequence, 18446744073709551615u);
}

}  // namespace
}  // namespace kestrane::station_log::record
