// Outside text as messages show it: printable UTF-8 kept, everything else
// as \xNN, cut after so many characters; and the UTF-8 rule beneath it.

#include "common/escaped_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/path_text.h"

namespace kestrane::common {
namespace {

// Pins down how outside text is escaped, cut, quoted, counted and wrapped before it goes into a
// message. Each table row becomes one parameterized test: the struct holds the input, the limit
// and the expected result, and the TEST_P body makes one call and one comparison. Two units must
// be kept apart throughout: limits and widths count characters, while sequence lengths, prefixes
// and the notes about a left-out middle count bytes. The tests share only constants, so they need
// no order among themselves.
struct EscapeCase {
    std::string name;
    std::string text;
    std::size_t longest;
    std::string shown;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of EscapeCase.
// Without it a failure would list the bytes of the struct instead of the row's name.
void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.name; }

class EscapedText : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapedText, ShowsOnlyPrintableUtf8) {
    EXPECT_EQ(Escaped(GetParam().text, GetParam().longest), GetParam().shown);
}

// npos is the largest std::size_t, so no row can reach this limit and the text has to come back
// uncut.
constexpr std::size_t kWhole = std::string::npos;

// Some literals are split because a \x escape takes in every hex digit after it: "\x9b1m" in one
// piece would read the 1 as part of the number, and "\x01def" all three letters. The "nul" row
// passes a length, as the text would otherwise end at the zero byte. An escape counts as one
// character against the limit: three control bytes cut at 2 give two escapes and the ellipsis,
// although those escapes take eight columns. The ellipsis comes on top of the limit.
INSTANTIATE_TEST_SUITE_P(
    Texts, EscapedText,
    ::testing::Values(
        EscapeCase{"empty", "", kWhole, ""}, EscapeCase{"plain", "/var/log/kestrane", kWhole, "/var/log/kestrane"},
        EscapeCase{"newline_and_tab", "a\nb\tc", kWhole, "a\\x0ab\\x09c"},
        EscapeCase{"nul", std::string("a\0b", 3), kWhole, "a\\x00b"}, EscapeCase{"delete", "\x7f", kWhole, "\\x7f"},
        EscapeCase{"escape_sequence", "\x1b[2J", kWhole, "\\x1b[2J"},
        EscapeCase{"c1_control",
                   "\xc2\x9b"
                   "1m",
                   kWhole, "\\xc2\\x9b1m"},
        EscapeCase{"first_after_c1", "\xc2\xa0", kWhole, "\xc2\xa0"},
        EscapeCase{"two_three_four_bytes", "Öl ✓ 𝄞", kWhole, "Öl ✓ 𝄞"},
        EscapeCase{"not_utf8", "bad \xff", kWhole, "bad \\xff"},
        EscapeCase{"overlong", "\xc0\xaf", kWhole, "\\xc0\\xaf"},
        EscapeCase{"overlong_three", "\xe0\x80\xaf", kWhole, "\\xe0\\x80\\xaf"},
        EscapeCase{"surrogate", "\xed\xa0\x80", kWhole, "\\xed\\xa0\\x80"},
        EscapeCase{"above_u10ffff", "\xf4\x90\x80\x80", kWhole, "\\xf4\\x90\\x80\\x80"},
        EscapeCase{"cut_sequence", "\xe2\x9c", kWhole, "\\xe2\\x9c"},
        EscapeCase{"cut_at_longest", "abcdef", 3, "abc\u2026"}, EscapeCase{"exactly_longest", "abc", 3, "abc"},
        EscapeCase{"cut_counts_characters", "ÖÖÖÖ", 2, "ÖÖ\u2026"},
        EscapeCase{"cut_counts_an_escape_as_one", "\x01\x02\x03", 2, "\\x01\\x02\u2026"},
        EscapeCase{"plain_run_then_an_escape",
                   "abc\x01"
                   "def",
                   kWhole, "abc\\x01def"},
        EscapeCase{"cut_inside_a_plain_run", "abcdef\x01", 4, "abcd\u2026"},
        EscapeCase{"plain_run_after_utf8", "Ö abcd", 4, "Ö ab\u2026"}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

struct LengthCase {
    std::string name;
    std::string text;
    std::size_t length;
};

void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }

class Utf8Sequence : public ::testing::TestWithParam<LengthCase> {};

// The result is the byte length of the sequence the text starts with, or 0 when it starts with
// none. What follows that sequence does not matter: "ab" gives 1.
TEST_P(Utf8Sequence, IsWellFormedOrNone) { EXPECT_EQ(Utf8Length(GetParam().text), GetParam().length); }

// Being well-formed is not being printable: "\x01" gives 1 and "\xc2\x80" gives 2, yet Escaped
// writes control characters as \xNN, so it needs a check of its own beyond this length. The limits
// are tested from both sides: f4 8f bf bf is U+10FFFF, the last code point, and ed bf bf is
// U+DFFF, the last surrogate. A sequence that breaks off gives 0, not the bytes it has.
INSTANTIATE_TEST_SUITE_P(
    Starts, Utf8Sequence,
    ::testing::Values(LengthCase{"empty", "", 0}, LengthCase{"ascii", "ab", 1}, LengthCase{"control", "\x01", 1},
                      LengthCase{"two", "\xc3\x96x", 2}, LengthCase{"c1_is_well_formed", "\xc2\x80", 2},
                      LengthCase{"three", "\xe2\x9c\x93", 3}, LengthCase{"four", "\xf0\x9d\x84\x9e", 4},
                      LengthCase{"highest", "\xf4\x8f\xbf\xbf", 4}, LengthCase{"lone_continuation", "\x80", 0},
                      LengthCase{"c0_lead", "\xc0\x80", 0}, LengthCase{"f5_lead", "\xf5\x80\x80\x80", 0},
                      LengthCase{"overlong_four", "\xf0\x80\x80\x80", 0}, LengthCase{"surrogate", "\xed\xbf\xbf", 0},
                      LengthCase{"short", "\xf0\x9d\x84", 0}, LengthCase{"bad_third", "\xe2\x9c\x20", 0}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

// Serves both the ShownValue and the ShortenedLine table. The limit covers only the characters
// kept, not the note between them: "abcdefghij" at 4 comes out 15 characters long.
struct ShownCase {
    std::string name;
    std::string text;
    std::size_t longest;
    std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.name; }

class ShownValueText : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownValueText, KeepsItsEndsAndCountsTheMiddleLeftOut) {
    EXPECT_EQ(ShownValue(GetParam().text, GetParam().longest), GetParam().shown);
}

// Half the limit, rounded down, goes to the start and the rest to the end: 5 keeps "ab" and "hij"
// and leaves out 10 - 5 = 5 bytes. The note counts bytes of the input, not of what would be shown:
// six two-byte letters at 4 lose two letters, which is 4 bytes, and three control characters left
// out are 3 bytes, not the 12 their escapes would fill.
INSTANTIATE_TEST_SUITE_P(
    Values, ShownValueText,
    ::testing::Values(ShownCase{"short_is_whole", "/etc/kestrane", 20, "/etc/kestrane"},
                      ShownCase{"exactly_longest_is_whole", "abcdef", 6, "abcdef"},
                      ShownCase{"short_is_escaped", "a\nb", 20, "a\\x0ab"},
                      ShownCase{"middle_left_out", "abcdefghij", 4, "ab\u2026(6 bytes)\u2026ij"},
                      ShownCase{"odd_longest_keeps_more_of_the_end", "abcdefghij", 5, "ab\u2026(5 bytes)\u2026hij"},
                      ShownCase{"one_byte_left_out", "abcde", 4, "ab\u2026(1 byte)\u2026de"},
                      ShownCase{"characters_kept_whole", "ÖÖÖÖÖÖ", 4, "ÖÖ\u2026(4 bytes)\u2026ÖÖ"},
                      ShownCase{"escapes_kept_whole", "\x01\x02\x03\x04\x05", 2, "\\x01\u2026(3 bytes)\u2026\\x05"},
                      ShownCase{"bytes_not_utf8_counted_one_each", "a\xff\xfe\xfdz", 2, "a\u2026(3 bytes)\u2026z"}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return info.param.name; });

TEST(ShownLongValue, OfAFiveKilobytePathStaysNearTheLongestShown) {
    const std::string path = "/srv/" + std::string(5000, 'd') + "/monitoring.conf";
    const std::string shown = ShownValue(path);
    // The 20 leaves room for the note: the path has 5 + 5000 + 16 = 5021 bytes, so the count has
    // at most four digits and the note with its two ellipses at most 14 characters.
    EXPECT_LT(CharacterCount(shown), kLongestShown + 20) << shown;
    EXPECT_TRUE(shown.starts_with("/srv/ddd")) << shown;
    EXPECT_TRUE(shown.ends_with("ddd/monitoring.conf")) << shown;
    // Subtracting a character limit from a byte size works only because this path is all ASCII,
    // one byte to a character.
    EXPECT_NE(shown.find("(" + std::to_string(path.size() - kLongestShown) + " bytes)"), std::string::npos) << shown;
}

class ShortenedLineText : public ::testing::TestWithParam<ShownCase> {};

// The line is already shown: nothing in it is escaped again.
TEST_P(ShortenedLineText, KeepsItsEndsAndNeverSplitsACharacterOrAnEscape) {
    EXPECT_EQ(ShortenedLine(GetParam().text, GetParam().longest), GetParam().shown);
}

// The count is of the line's own bytes, where an escape is already four of them: leaving out the
// middle \x02 gives 4 bytes, though it is one character to the limit. A backslash that starts no
// \xNN stands for itself, so two backslashes followed by "ab" are four characters, and at 2 the
// second backslash and the "a" go.
INSTANTIATE_TEST_SUITE_P(
    Values, ShortenedLineText,
    ::testing::Values(ShownCase{"short_is_whole", "no station log is kept in /x", 100, "no station log is kept in /x"},
                      ShownCase{"escapes_not_escaped_again", "a\\x0ab", 20, "a\\x0ab"},
                      ShownCase{"middle_left_out", "abcdefghij", 4, "ab\u2026(6 bytes)\u2026ij"},
                      ShownCase{"escape_kept_whole", "\\x01\\x02\\x03", 2, "\\x01\u2026(4 bytes)\u2026\\x03"},
                      ShownCase{"characters_kept_whole", "ÖÖÖÖÖÖ", 4, "ÖÖ\u2026(4 bytes)\u2026ÖÖ"},
                      ShownCase{"lone_backslash_is_one_character", "\\\\ab", 2, "\\\u2026(2 bytes)\u2026b"}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return info.param.name; });

TEST(ShortenedLongLine, OfAPanelWarningWithAFiveKilobytePathTwiceStaysNearTheLongest) {
    const std::string path = "/srv/" + std::string(5000, 'd');
    const std::string line = "no station log is kept in " + path + ": cannot make the folder " + path + ": too long";
    const std::string shown = ShortenedLine(line);
    // The line is 10071 bytes long, so the note takes at most 15 characters with its ellipses and
    // fits in the 20.
    EXPECT_LT(CharacterCount(shown), kLongestLine + 20) << shown;
    EXPECT_TRUE(shown.starts_with("no station log is kept in /srv/ddd")) << shown;
    // The reason stands at the end of the line, so a cut that kept only the start would lose it.
    EXPECT_TRUE(shown.ends_with("ddd: too long")) << shown;
}

TEST(QuotedArgument, IsEscapedInSingleQuotes) {
    EXPECT_EQ(Quoted("log"), "'log'");
    EXPECT_EQ(Quoted("a\nb"), "'a\\x0ab'");
    // An empty argument still shows as a pair of quotes, so the message does not seem to have a
    // word missing.
    EXPECT_EQ(Quoted(""), "''");
}

// The limit applies to the text between the quotes. One character more is enough for a cut, and
// the ellipsis goes inside the closing quote.
TEST(QuotedArgument, IsCutAtTheLongestQuoted) {
    const std::string longest(kLongestQuoted, 'x');
    EXPECT_EQ(Quoted(longest), "'" + longest + "'");
    EXPECT_EQ(Quoted(longest + "y"), "'" + longest + "\u2026'");
}

TEST(PathInMessages, IsItsUtf8Text) {
    // The u8 text makes the path read its bytes as UTF-8 on each platform; a plain char string
    // would be taken in the native narrow encoding, which on Windows need not be UTF-8.
    const std::filesystem::path path(std::u8string(u8"/srv/Kanal 46/Öl"));
    EXPECT_EQ(PathText(path), "/srv/Kanal 46/Öl");
    EXPECT_EQ(ShownPath(path), "/srv/Kanal 46/Öl");
}

// PathText gives the name unchanged, line break included, so a message has to use ShownPath to
// stay on one line.
TEST(PathInMessages, ShowsControlCharactersEscaped) {
    const std::filesystem::path path(std::u8string(u8"/tmp/a\nb"));
    EXPECT_EQ(PathText(path), "/tmp/a\nb");
    EXPECT_EQ(ShownPath(path), "/tmp/a\\x0ab");
}

TEST(HexOfBytes, IsTwoLowerCaseDigitsEach) {
    EXPECT_EQ(HexText(""), "");
    // The length is needed because the first byte is zero. Bytes from 0x80 up are negative where
    // char is signed and must still give two digits.
    EXPECT_EQ(HexText(std::string("\x00\x09\x10\xab\xff", 5)), "000910abff");
}

TEST(CountedWords, TakeTheSingularForOneOnly) {
    EXPECT_EQ(Counted(0, "entry", "entries"), "0 entries");
    EXPECT_EQ(Counted(1, "entry", "entries"), "1 entry");
    EXPECT_EQ(Counted(2, "file", "files"), "2 files");
    // This is 2^64 - 1, so the count has to stay unsigned and 64 bits wide all the way to the
    // text.
    EXPECT_EQ(Counted(18446744073709551615u, "byte", "bytes"), "18446744073709551615 bytes");
}

// The sample has characters of 2, 1, 1, 3, 1 and 4 bytes, 12 in all. Five of them end at 2 + 1 + 1
// + 3 + 1 = 8, and asking for more characters than there are gives the size of the text.
TEST(TerminalCharacters, AreCountedByTheirLeadBytes) {
    EXPECT_EQ(CharacterCount(""), 0u);
    EXPECT_EQ(CharacterCount("abc"), 3u);
    EXPECT_EQ(CharacterCount("Öl ✓ 𝄞"), 6u);
    EXPECT_EQ(BytesOfCharacters("Öl ✓ 𝄞", 0), 0u);
    EXPECT_EQ(BytesOfCharacters("Öl ✓ 𝄞", 1), 2u);
    EXPECT_EQ(BytesOfCharacters("Öl ✓ 𝄞", 5), 8u);
    EXPECT_EQ(BytesOfCharacters("Öl ✓ 𝄞", 6), 12u);
    EXPECT_EQ(BytesOfCharacters("Öl", 10), 3u);
}

struct PrefixCase {
    std::string text;
    std::size_t whole;
};

// Rows have no name, so the text itself is the label, escaped because several rows are not valid
// UTF-8.
void PrintTo(const PrefixCase& c, std::ostream* out) { *out << Escaped(c.text); }

class WholeCharacters : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(WholeCharacters, LeaveOutOnlyAnUnfinishedLastSequence) {
    EXPECT_EQ(WholeUtf8Prefix(GetParam().text), GetParam().whole);
}

// Only a last sequence that later bytes could still complete is left out: "a\xe2\x9c" gives 1.
// Bytes that nothing can complete, such as "\xff" or continuation bytes without a lead, stay in,
// so a reader waiting for more input is not held up by them. In the last row the finished c3 a4
// stays and only the final c3 goes: 4 of 5 bytes.
INSTANTIATE_TEST_SUITE_P(Texts, WholeCharacters,
                         ::testing::Values(PrefixCase{"", 0}, PrefixCase{"abc", 3}, PrefixCase{"Öl", 3},
                                           PrefixCase{"a\xc3", 1}, PrefixCase{"a\xe2\x9c", 1},
                                           PrefixCase{"a\xe2\x9c\x93", 4}, PrefixCase{"a\xf0\x9d\x84", 1},
                                           PrefixCase{"a\xf0\x9d\x84\x9e", 5}, PrefixCase{"\x9c\x93", 2},
                                           PrefixCase{"a\xff", 2}, PrefixCase{"ab\xc3\xa4\xc3", 4}));

struct WrapCase {
    std::string name;
    std::string text;
    std::size_t width;
    std::vector<std::string> lines;
};

void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.name; }

class Wrapping : public ::testing::TestWithParam<WrapCase> {};

TEST_P(Wrapping, KeepsEachLineWithinTheWidth) {
    EXPECT_EQ(WrappedLines(GetParam().text, GetParam().width), GetParam().lines);
}

// A space at the break is dropped, a separator stays at the end of its line. A space wins even
// over a later separator: in "at /srv/kestrane" at 10 the slash after "srv" would fit, yet the
// line ends at "at". A space or separator in first place is no break, or the line would be empty
// or a lone slash. With no break to use, the word is cut at the width. Empty text gives one empty
// line, not none.
INSTANTIATE_TEST_SUITE_P(
    Texts, Wrapping,
    ::testing::Values(WrapCase{"empty", "", 5, {""}}, WrapCase{"fits", "link lost", 9, {"link lost"}},
                      WrapCase{
                          "at_the_last_space", "the module is not answering", 13, {"the module is", "not answering"}},
                      WrapCase{"space_at_the_limit", "abcde fgh", 5, {"abcde", "fgh"}},
                      WrapCase{"long_word_cut", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
                      WrapCase{"leading_space_is_no_break", " abcdef", 3, {" ab", "cde", "f"}},
                      WrapCase{"counts_characters", "ÖÖÖ ÖÖÖ", 3, {"ÖÖÖ", "ÖÖÖ"}},
                      WrapCase{"width_one", "ab", 1, {"a", "b"}},
                      WrapCase{"after_a_path_separator", "/srv/kestrane/log", 10, {"/srv/", "kestrane/", "log"}},
                      WrapCase{"after_a_backslash", "C:\\Kestrane\\log", 12, {"C:\\Kestrane\\", "log"}},
                      WrapCase{"space_before_separator", "at /srv/kestrane", 10, {"at", "/srv/", "kestrane"}},
                      WrapCase{"leading_separator_is_no_break", "/abcdef", 3, {"/ab", "cde", "f"}},
                      WrapCase{"separator_among_characters", "/ÖÖ/ÖÖÖ", 4, {"/ÖÖ/", "ÖÖÖ"}}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kestrane::common
