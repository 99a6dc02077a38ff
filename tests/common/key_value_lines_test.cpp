// The "key value" line reader both file formats use: which lines it gives,
// their numbers for messages, and the key and value of each.

#include "common/key_value_lines.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace kestrane::common {
namespace {

// Runs small texts through KeyValueLines and compares the lines it gives with expected ones. The
// three formats differ in what counts as a blank and in whether # starts a comment; the default
// takes space and tab as blanks and knows no comments. ReadLines copies each result into a Read
// that owns its strings, so that rows can be written as literals and compared whole. One separate
// test looks at the trimmed text and at where the key points.
constexpr KeyValueFormat kPlain{};
constexpr KeyValueFormat kWithComments{.blanks = " \t", .comments = true};
constexpr KeyValueFormat kCrIsBlank{.blanks = " \t\r"};

struct Read {
    std::size_t number;
    std::string key;
    std::string value;
    // False when nothing but blanks follows the key, so an empty value always comes with it in
    // these rows.
    bool separated;
    // EXPECT_EQ on two vectors of Read needs this; all four fields take part.
    friend bool operator==(const Read&, const Read&) = default;
};

void PrintTo(const Read& read, std::ostream* out) {
    *out << read.number << ":[" << read.key << "][" << read.value << "]" << (read.separated ? "" : " alone");
}

std::vector<Read> ReadLines(const std::string& text, const KeyValueFormat& format) {
    std::vector<Read> read;
    for (const KeyValueLine& line : KeyValueLines(text, format)) {
        read.push_back({line.number, std::string(line.key), std::string(line.value), line.separated});
    }
    return read;
}

struct LinesCase {
    std::string name;
    std::string text;
    KeyValueFormat format;
    std::vector<Read> lines;
};

void PrintTo(const LinesCase& c, std::ostream* out) { *out << c.name; }

class KeyValueText : public ::testing::TestWithParam<LinesCase> {};

TEST_P(KeyValueText, GivesEachSettingWithItsLineNumber) {
    EXPECT_EQ(ReadLines(GetParam().text, GetParam().format), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, KeyValueText,
    ::testing::Values(
        LinesCase{"empty", "", kPlain, {}},
        LinesCase{"two_lines",
                  "plugged yes\ndelay-ms 5\n",
                  kPlain,
                  {{1, "plugged", "yes", true}, {2, "delay-ms", "5", true}}},
        LinesCase{"no_final_newline", "a 1\nb 2", kPlain, {{1, "a", "1", true}, {2, "b", "2", true}}},
        LinesCase{
            "blank_lines_keep_numbering", "\n  \t\na 1\n\nb 2\n", kPlain, {{3, "a", "1", true}, {5, "b", "2", true}}},
        LinesCase{"crlf", "a 1\r\nb 2\r\n", kPlain, {{1, "a", "1", true}, {2, "b", "2", true}}},
        LinesCase{"blanks_around_and_between", "  key \t  some value\t \n", kPlain, {{1, "key", "some value", true}}},
        LinesCase{"key_alone", "lonely\n", kPlain, {{1, "lonely", "", false}}},
        LinesCase{"key_and_blanks_only", "lonely \t\n", kPlain, {{1, "lonely", "", false}}},
        LinesCase{"comments_skipped", "# note\n  # indented\nsite a\n", kWithComments, {{3, "site", "a", true}}},
        LinesCase{"no_comments_in_the_format", "# note\n", kPlain, {{1, "#", "note", true}}},
        LinesCase{"hash_inside_a_value", "site a#b\n", kWithComments, {{1, "site", "a#b", true}}},
        LinesCase{"inner_cr_is_no_blank", "a\r1\n", kPlain, {{1, "a\r1", "", false}}},
        LinesCase{"inner_cr_as_blank", "a\r1\r\r\n", kCrIsBlank, {{1, "a", "1", true}}},
        LinesCase{"only_one_cr_ends_a_line", "a 1\r\r\n", kPlain, {{1, "a", "1\r", true}}}),
    [](const ::testing::TestParamInfo<LinesCase>& info) { return info.param.name; });

TEST(KeyValueLine, TextIsTheWholeTrimmedLine) {
    // A named string, because the lines point into it and would dangle after a temporary.
    const std::string text = "  delay-ms   60000  \n";
    const auto lines = KeyValueLines(text, kPlain);
    // ASSERT stops the test here, before lines[0] is read from an empty result.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "delay-ms   60000");
    EXPECT_EQ(lines[0].key.data(), text.data() + 2);  // views into the text, not copies
}

}  // namespace
}  // namespace kestrane::common
