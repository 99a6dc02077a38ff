// kestrane-log's command line and its times, read in the process: what each
// command line becomes, and the one-line reason for one that cannot be used.

#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "station_log/tool/log_command_line.h"
#include "station_log/tool/time_arguments.h"

namespace kestrane::station_log::tool {
namespace {

using std::chrono::milliseconds;

// Feeds literal argument lists and time texts to the tool's parsers and compares the values that
// come back, without starting a program. A command line yields either a command or a reason. A
// time argument yields a span whose first and last millisecond both belong to it, so a day, a
// minute or a second stands for its whole length. Local times depend on the time zone of the
// process, which one fixture sets and puts back. The stricter UTC form is tested by itself at the
// end, in both directions between text and time.
common::ParsedCommand<Command> Parse(const std::vector<std::string_view>& arguments) {
    return ParseCommandLine(arguments);
}

// The arguments are views that own nothing, so the cases have to be written with literals, which
// live as long as the program.
struct AcceptedCase {
    const char* name;
    std::vector<std::string_view> arguments;
    Verb verb;
    // Holds a command only when help for that command is asked for; kHelp stands for no particular
    // command, also in the cases whose verb is not help.
    Verb helpFor;
    std::string folder;  // empty: the default
    std::string text;
};

class CommandLineAccepts : public ::testing::TestWithParam<AcceptedCase> {};

// The assertion comes before the command is dereferenced, and it prints the parser's reason if a
// line that should be accepted is refused.
TEST_P(CommandLineAccepts, AsTheCommand) {
    const AcceptedCase& c = GetParam();
    const auto parsed = Parse(c.arguments);
    ASSERT_TRUE(parsed.command.has_value()) << parsed.error;
    EXPECT_EQ(parsed.command->verb, c.verb);
    EXPECT_EQ(parsed.command->helpFor, c.helpFor);
    // A command without a folder is compared as an empty string, which is how the cases write the
    // default.
    EXPECT_EQ(parsed.command->folder.value_or(""), c.folder);
    EXPECT_EQ(parsed.command->text, c.text);
}

// The note's text comes first and its folder second. After "--" a leading dash no longer marks an
// option, which is what lets "-3 dB at the aerial" through as text. The names have to be unique
// and made of letters, digits and underscores, because they become part of the tests' names.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineAccepts,
    ::testing::Values(
        AcceptedCase{"help", {"--help"}, Verb::kHelp, Verb::kHelp, "", ""},
        AcceptedCase{"help_short", {"-h"}, Verb::kHelp, Verb::kHelp, "", ""},
        AcceptedCase{"help_slash_question_mark", {"/?"}, Verb::kHelp, Verb::kHelp, "", ""},
        AcceptedCase{"help_of_show", {"help", "show"}, Verb::kHelp, Verb::kShow, "", ""},
        AcceptedCase{"verify_help", {"verify", "--help"}, Verb::kHelp, Verb::kVerify, "", ""},
        AcceptedCase{"note_help", {"note", "-h"}, Verb::kHelp, Verb::kNote, "", ""},
        AcceptedCase{"version", {"--version"}, Verb::kVersion, Verb::kHelp, "", ""},
        AcceptedCase{"verify_default", {"verify"}, Verb::kVerify, Verb::kHelp, "", ""},
        AcceptedCase{"verify_folder", {"verify", "/srv/log"}, Verb::kVerify, Verb::kHelp, "/srv/log", ""},
        // After a command, "/?" is the folder it names, as any absolute path is.
        AcceptedCase{"verify_folder_named_question_mark", {"verify", "/?"}, Verb::kVerify, Verb::kHelp, "/?", ""},
        AcceptedCase{"show_folder", {"show", "/srv/log"}, Verb::kShow, Verb::kHelp, "/srv/log", ""},
        AcceptedCase{"note", {"note", "aerial checked"}, Verb::kNote, Verb::kHelp, "", "aerial checked"},
        AcceptedCase{
            "note_folder", {"note", "Prüfung, ok", "/srv/log"}, Verb::kNote, Verb::kHelp, "/srv/log", "Prüfung, ok"},
        AcceptedCase{"note_after_dashes",
                     {"note", "--", "-3 dB at the aerial"},
                     Verb::kNote,
                     Verb::kHelp,
                     "",
                     "-3 dB at the aerial"}),
    [](const ::testing::TestParamInfo<AcceptedCase>& info) { return std::string(info.param.name); });

// The expected text need not be the whole reason, so the list of accepted forms after it can be
// worded freely.
struct RefusedCase {
    const char* name;
    std::vector<std::string_view> arguments;
    std::string error;  // the start of the reason
};

class CommandLineRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CommandLineRefuses, SayingWhyInOneLine) {
    const RefusedCase& c = GetParam();
    const auto parsed = Parse(c.arguments);
    ASSERT_FALSE(parsed.command.has_value());
    // substr cuts at the end of a shorter reason without throwing, so a reason that is too short,
    // or empty, fails the comparison in the ordinary way.
    EXPECT_EQ(parsed.error.substr(0, c.error.size()), c.error) << parsed.error;
    // This matters most for "one\ntwo": the reason must not repeat the argument with its line
    // break.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
}

// Some cases show which rule answers first. In note_unquoted_words the second word lands in the
// folder's place and is refused there as a relative path; with three words it is the surplus third
// one that is named. "-3 dB" without "--" before it is taken for an option. The byte \xe9 in
// note_not_utf8 opens a longer UTF-8 sequence that never follows. 2026-02-30 has the right form
// but is no day of the calendar.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineRefuses,
    ::testing::Values(
        RefusedCase{"nothing", {}, "no command given"},
        RefusedCase{"unknown_command", {"check"}, "unknown command 'check'"},
        RefusedCase{"relative_folder", {"verify", "log"}, "the station log folder must be an absolute path, got 'log'"},
        RefusedCase{"dot_folder", {"show", "./log"}, "the station log folder must be an absolute path, got './log'"},
        RefusedCase{"two_folders", {"verify", "/a", "/b"}, "verify takes at most DIR, got '/b'"},
        RefusedCase{"unknown_option", {"verify", "--all"}, "unknown option '--all' for verify"},
        RefusedCase{"since_without_time", {"show", "--since"}, "--since needs a time: YYYY-MM-DD, "},
        RefusedCase{"bad_since", {"show", "--since", "yesterday"}, "--since takes YYYY-MM-DD"},
        RefusedCase{"bad_until_named", {"show", "--until=2026-02-30"}, "--until takes YYYY-MM-DD, "},
        RefusedCase{
            "since_twice", {"show", "--since", "2026-12-01", "--since", "2026-12-02"}, "--since is given twice"},
        RefusedCase{"since_after_until",
                    {"show", "--since", "2026-12-02", "--until", "2026-12-01"},
                    "--since '2026-12-02' is later than --until '2026-12-01'"},
        RefusedCase{"since_on_verify", {"verify", "--since", "2026-12-01"}, "unknown option '--since' for verify"},
        RefusedCase{"note_without_text", {"note"}, "note takes the text of the note"},
        RefusedCase{"note_empty", {"note", ""}, "the note is empty"},
        RefusedCase{"note_blank", {"note", "  \t "}, "the note is empty"},
        RefusedCase{"note_two_lines", {"note", "one\ntwo"}, "the note must be one line of UTF-8 text"},
        RefusedCase{"note_not_utf8", {"note", "caf\xe9"}, "the note must be one line of UTF-8 text"},
        RefusedCase{"note_unquoted_words",
                    {"note", "aerial", "checked"},
                    "the station log folder must be an absolute path, got 'checked'"},
        RefusedCase{"note_three_words", {"note", "a", "b", "c"}, "note takes TEXT and at most DIR, got 'c'"},
        RefusedCase{"note_dash_text", {"note", "-3 dB"}, "unknown option '-3 dB' for note"},
        RefusedCase{"version_with_argument", {"--version", "x"}, "--version takes no argument"},
        RefusedCase{"help_of_unknown", {"help", "check"}, "help takes at most a command"},
        RefusedCase{
            "version_with_one_dash", {"-version"}, "unknown command '-version'; options take two dashes: --version"},
        RefusedCase{"since_with_one_dash",
                    {"show", "-since", "2026-12-01"},
                    "unknown option '-since' for show; options take two dashes: --since"},
        RefusedCase{"until_with_one_dash_and_value",
                    {"show", "-until=2026-12-01"},
                    "unknown option '-until=2026-12-01' for show; options take two dashes: --until"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// Local times read in a zone with daylight saving time.
class TimeArgumentTest : public ::testing::Test {
protected:
    TimeArgumentTest() {
        const char* zone = std::getenv("TZ");
        // Copied into a string, because the pointer from getenv may no longer be valid once setenv
        // changes the variable.
        if (zone) saved_ = zone;
        setenv("TZ", "Europe/Berlin", 1);
        // Makes the C library take up the new zone; changing the variable alone need not be
        // enough.
        tzset();
    }
    ~TimeArgumentTest() override {
        saved_.empty() ? unsetenv("TZ") : setenv("TZ", saved_.c_str(), 1);
        // Needed again here, so that tests running later in the same process do not go on in
        // Berlin time.
        tzset();
    }

    // Dereferences without a check, so it is only for literals that are known to parse.
    static Milliseconds Utc(std::string_view text) { return *ParseUtcTime(text); }

private:
    std::string saved_;
};

// Berlin is one hour ahead of UTC in winter, so the day begins at 23:00Z the evening before. On
// 2026-03-29 it begins at +1 and ends at +2: from 23:00Z to 21:59:59.999Z. The offset therefore
// has to be found for each end separately; adding 24 hours to the start would run an hour into the
// next day.
TEST_F(TimeArgumentTest, ALocalDayInWinterAndOnTheDayDaylightSavingTimeStarts) {
    auto span = ParseTimeArgument("2026-12-18");
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(span->first, Utc("2026-12-17T23:00:00.000Z"));
    EXPECT_EQ(span->last, Utc("2026-12-18T22:59:59.999Z"));
    span = ParseTimeArgument("2026-03-29");  // 23 hours long
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(span->first, Utc("2026-03-28T23:00:00.000Z"));
    EXPECT_EQ(span->last, Utc("2026-03-29T21:59:59.999Z"));
}

// In summer the offset is two hours, so 14:30 is 12:30Z. The precision of the text sets the
// length: a minute runs to 59.999 seconds, a second covers 999 milliseconds from first to last.
TEST_F(TimeArgumentTest, ALocalMinuteAndSecondInSummer) {
    auto span = ParseTimeArgument("2026-07-01 14:30");
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(span->first, Utc("2026-07-01T12:30:00.000Z"));
    EXPECT_EQ(span->last, Utc("2026-07-01T12:30:59.999Z"));
    span = ParseTimeArgument("2026-07-01 14:30:05");
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(span->first, Utc("2026-07-01T12:30:05.000Z"));
    EXPECT_EQ(span->last - span->first, milliseconds(999));
}

// With T and Z the text is UTC and the fixture's zone must not shift it.
TEST_F(TimeArgumentTest, UtcWithZ) {
    auto span = ParseTimeArgument("2026-07-01T14:30Z");
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(span->first, Utc("2026-07-01T14:30:00.000Z"));
    EXPECT_EQ(span->last, Utc("2026-07-01T14:30:59.999Z"));
    span = ParseTimeArgument("2026-07-01T14:30:05.250Z");
    ASSERT_TRUE(span.has_value());
    // Given to the millisecond, the text names a single instant, so both ends coincide.
    EXPECT_EQ(span->first, span->last);
    EXPECT_EQ(span->first, Utc("2026-07-01T14:30:05.250Z"));
}

class TimeArgumentRefuses : public ::testing::TestWithParam<const char*> {};

TEST_P(TimeArgumentRefuses, TextThatIsNoTime) { EXPECT_FALSE(ParseTimeArgument(GetParam()).has_value()); }

// The two forms must not be mixed: a space means local time and takes no Z, a T requires one, and
// an offset such as +01:00 is not taken. Fractions of a second are refused in local time. Blanks
// are not trimmed. "+026-12-18" is as long as a real date and would pass if the year were read by
// a number parser that accepts a sign.
INSTANTIATE_TEST_SUITE_P(Texts, TimeArgumentRefuses,
                         ::testing::Values("", "2026", "2026-12", "2026-12-1", "2026-13-01", "2026-02-29",
                                           "2026-12-18 24:00", "2026-12-18 12:60", "2026-12-18 12:00:60",
                                           "2026-12-18 12", "2026-12-18T12:00", "2026-12-18T12:00+01:00", "2026-12-18Z",
                                           "2026-12-18 12:00Z", "2026-12-18 12:00:00.5", "2026/12/18", " 2026-12-18",
                                           "2026-12-18 ", "+026-12-18"));

// Milliseconds may be left out here but seconds may not: "2026-12-18T22:28Z" is refused, although
// a time argument may stop at the minute.
TEST(UtcTime, TheEntriesForm) {
    EXPECT_TRUE(ParseUtcTime("2026-12-18T22:28:19.123Z").has_value());
    EXPECT_TRUE(ParseUtcTime("2026-12-18T22:28:19Z").has_value());
    EXPECT_EQ(*ParseUtcTime("2026-12-18T22:28:19.123Z") - *ParseUtcTime("2026-12-18T22:28:19Z"), milliseconds(123));
    EXPECT_FALSE(ParseUtcTime("2026-12-18T22:28Z").has_value());
    EXPECT_FALSE(ParseUtcTime("2026-12-18 22:28:19.123").has_value());
}

struct WrittenTimeCase {
    const char* text;
    // Empty for a text that has to be refused.
    std::optional<Milliseconds> time;
};

class UtcTimeAsWritten : public ::testing::TestWithParam<WrittenTimeCase> {};

// Three functions have to agree on each text: the parser, the yes-or-no check and, for a valid
// time, the writer, which must give back the same characters.
TEST_P(UtcTimeAsWritten, ReadsTheWritersFormOnlyWhenItIsATime) {
    // One comparison of optionals covers both kinds of case: the exact time for a valid text, no
    // value for a refused one.
    EXPECT_EQ(ParseUtcTime(GetParam().text), GetParam().time) << GetParam().text;
    EXPECT_EQ(IsWrittenUtcTime(GetParam().text), GetParam().time.has_value()) << GetParam().text;
    // A refused text has no time to write back.
    if (GetParam().time) {
        EXPECT_EQ(WrittenUtcText(*GetParam().time), GetParam().text);
    }
}

// Built from calendar parts and not through the parser under test, so the expectation is
// independent of it. Adding the milliseconds last gives the sum millisecond precision.
constexpr auto kLeapDayEnd = std::chrono::sys_days{std::chrono::year(2028) / 2 / 29} + std::chrono::hours(23) +
                             std::chrono::minutes(59) + std::chrono::seconds(59) + milliseconds(999);

// The two valid texts are the last millisecond of a leap day, since 2028 is divisible by 4, and
// the epoch, where the time is zero. The others each break a single thing: a day that 2026 does
// not have, a month or day of 00, an hour, minute or second one past its end, or one wrong
// character. Second 60 is refused too, so leap seconds cannot be written.
INSTANTIATE_TEST_SUITE_P(Texts, UtcTimeAsWritten,
                         ::testing::Values(WrittenTimeCase{"2028-02-29T23:59:59.999Z", kLeapDayEnd},
                                           WrittenTimeCase{"1970-01-01T00:00:00.000Z", Milliseconds{}},
                                           WrittenTimeCase{"2026-02-29T12:00:00.000Z", std::nullopt},
                                           WrittenTimeCase{"2026-00-18T12:00:00.000Z", std::nullopt},
                                           WrittenTimeCase{"2026-12-00T12:00:00.000Z", std::nullopt},
                                           WrittenTimeCase{"2026-12-18T24:00:00.000Z", std::nullopt},
                                           WrittenTimeCase{"2026-12-18T23:60:00.000Z", std::nullopt},
                                           WrittenTimeCase{"2026-12-18T23:59:60.000Z", std::nullopt},
                                           WrittenTimeCase{"2026-12-18T22:28:19.12aZ", std::nullopt},
                                           WrittenTimeCase{"2026-12-18X22:28:19.123Z", std::nullopt},
                                           WrittenTimeCase{"2026-12-18T22:28:19.123z", std::nullopt},
                                           WrittenTimeCase{"2026-12-18T22:28:19,123Z", std::nullopt}));

}  // namespace
}  // namespace kestrane::station_log::tool
