// The month files' CSV: each value written and read back as itself, the
// encoding quoting only what needs it, and the reading of records that are
// unfinished or break RFC 4180.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station_log/record/csv_text.h"

namespace kestrane::station_log::record {
namespace {

// The record is the exact text expected from writing and also the text given to the parser, so one
// case covers both directions.
struct RoundTripCase {
    const char* name;
    std::vector<std::string> fields;
    std::string record;  // as written, without its CRLF
};

class CsvRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The parser is given the expected text, not what CsvRecord returned. A mistake shared by writer
// and parser therefore can't cancel itself out, and parsing is still checked when writing fails.
TEST_P(CsvRoundTrip, WritesTheRecordAndReadsBackTheFields) {
    const RoundTripCase& c = GetParam();
    EXPECT_EQ(CsvRecord(c.fields), c.record);
    // The CRLF is what completes the record; without it the parser would report the text as torn
    // instead of listing it in records.
    const std::string text = c.record + "\r\n";
    const CsvText parsed = ParseCsv(text);
    ASSERT_EQ(parsed.records.size(), 1u);
    EXPECT_FALSE(parsed.torn.has_value());
    // The streamed message is evaluated only when the expectation fails, which is exactly when
    // fault holds a value to dereference.
    EXPECT_FALSE(parsed.records[0].fault.has_value()) << *parsed.records[0].fault;
    EXPECT_EQ(parsed.records[0].fields, c.fields);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CsvRoundTrip,
    ::testing::Values(RoundTripCase{"plain", {"1", "on air", "147 131 82"}, "1,on air,147 131 82"},
                      RoundTripCase{"comma", {"channel 46, was 45", "x"}, "\"channel 46, was 45\",x"},
                      RoundTripCase{"quotes_doubled", {"say \"on\"", "\""}, "\"say \"\"on\"\"\",\"\"\"\""},
                      RoundTripCase{"crlf_inside", {"first\r\nsecond", "z"}, "\"first\r\nsecond\",z"},
                      RoundTripCase{"lone_lf_and_cr", {"a\nb", "c\rd"}, "\"a\nb\",\"c\rd\""},
                      RoundTripCase{"utf8_unquoted", {"Prüfbild ☂", "Zürich"}, "Prüfbild ☂,Zürich"},
                      RoundTripCase{"empty_fields", {"", "", ""}, ",,"}, RoundTripCase{"one_empty_field", {""}, ""},
                      RoundTripCase{"spaces_kept", {" lead", "trail "}, " lead,trail "}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(CsvText, CountsLinesAcrossQuotedLineEnds) {
    const CsvText parsed = ParseCsv("a,b\r\n\"x\r\ny\r\nz\",w\r\nlast,one\r\n");
    ASSERT_EQ(parsed.records.size(), 3u);
    EXPECT_EQ(parsed.records[0].line, 1);
    EXPECT_EQ(parsed.records[1].line, 2);
    EXPECT_EQ(parsed.records[2].line, 5);
    // The offset counts bytes from the start of the text: 5 for the first record with its CRLF,
    // then 13 for the second with its quotes and inner line ends.
    EXPECT_EQ(parsed.records[2].offset, 18u);
    EXPECT_EQ(parsed.records[1].fields[0], "x\r\ny\r\nz");
}

// A torn record is kept apart from the whole ones, so whole doesn't count it.
struct TornCase {
    const char* name;
    std::string text;
    std::size_t whole;  // records ended by CRLF
    bool torn;
    bool inQuote;
    int tornLine;
};

class CsvTorn : public ::testing::TestWithParam<TornCase> {};

// A CRLF inside an open quote is field content and doesn't finish the record. A doubled quote at
// the end stands for one quote character, so the field is still open, whereas a single closing
// quote leaves the record torn but not in a quote.
TEST_P(CsvTorn, ALastRecordIsTornOnlyWhenUnfinished) {
    const TornCase& c = GetParam();
    const CsvText parsed = ParseCsv(c.text);
    EXPECT_EQ(parsed.records.size(), c.whole);
    // This has to be fatal, since the line number below is read through the optional.
    ASSERT_EQ(parsed.torn.has_value(), c.torn);
    EXPECT_EQ(parsed.tornInQuote, c.inQuote);
    if (c.torn) {
        EXPECT_EQ(parsed.torn->line, c.tornLine);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, CsvTorn,
                         ::testing::Values(TornCase{"final_crlf", "h\r\n1,a\r\n", 2, false, false, 0},
                                           TornCase{"empty", "", 0, false, false, 0},
                                           TornCase{"no_final_crlf", "h\r\n1,a", 1, true, false, 2},
                                           TornCase{"final_cr_alone", "h\r\n1,a\r", 1, true, false, 2},
                                           TornCase{"unclosed_quote", "h\r\n1,\"a,b", 1, true, true, 2},
                                           TornCase{"unclosed_quote_after_crlf", "h\r\n1,\"a\r\n", 1, true, true, 2},
                                           TornCase{"quote_closed_no_crlf", "h\r\n1,\"a\"", 1, true, false, 2},
                                           TornCase{"doubled_quote_still_open", "h\r\n1,\"a\"\"", 1, true, true, 2},
                                           TornCase{"quoted_crlf_then_end", "h\r\n\"x\r\ny\",1\r\n2,", 2, true, false,
                                                    4}),
                         [](const ::testing::TestParamInfo<TornCase>& info) { return std::string(info.param.name); });

// The text must end in CRLF, because the test appends a good record straight after it.
struct FaultCase {
    const char* name;
    std::string text;
    std::string fault;  // a part of the fault's text
    int nextLine;       // the record after the faulty one starts here
};

class CsvFault : public ::testing::TestWithParam<FaultCase> {};

// The appended record proves that one fault costs only its own record: parsing resumes after the
// CRLF with the fields and line number intact.
TEST_P(CsvFault, AFaultyRecordRunsToTheNextCrlfAndSaysWhy) {
    const FaultCase& c = GetParam();
    const CsvText parsed = ParseCsv(c.text + "next,record\r\n");
    ASSERT_EQ(parsed.records.size(), 2u);
    ASSERT_TRUE(parsed.records[0].fault.has_value());
    // Only a part of the message is matched, so the wording around it may change.
    EXPECT_NE(parsed.records[0].fault->find(c.fault), std::string::npos) << *parsed.records[0].fault;
    EXPECT_FALSE(parsed.records[1].fault.has_value());
    EXPECT_EQ(parsed.records[1].line, c.nextLine);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(parsed.records[1].fields, (std::vector<std::string>{"next", "record"}));
}

INSTANTIATE_TEST_SUITE_P(Rfc4180, CsvFault,
                         ::testing::Values(FaultCase{"quote_in_unquoted_field", "ab\"c,d\r\n", "quote inside", 2},
                                           FaultCase{"text_after_closing_quote", "\"ab\"c,d\r\n",
                                                     "after a closing quote", 2},
                                           FaultCase{"lf_alone", "a,b\nc,d\r\n", "LF alone", 3},
                                           FaultCase{"cr_alone", "a\rb,c\r\n", "CR without LF", 2}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane::station_log::record
