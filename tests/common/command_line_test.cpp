// The tools' frame: a parsed command or its refusal, the exit status of
// each outcome, plain verbs, and paths given on the command line.

#include "common/command_line.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/path_text.h"

namespace kestrane::common {
namespace {

enum class Verb { kNone, kStatus, kReset };

struct Command {
    Verb verb = Verb::kNone;
};

using Parsed = ParsedCommand<Command>;

// kNone is left out on purpose of the lookup: it is only the value of a Command that was given no
// verb.
constexpr std::array<PlainVerb<Verb>, 2> kPlainVerbs = {{{"status", Verb::kStatus}, {"reset", Verb::kReset}}};

// Three outcomes: empty when the verb is not in the table, a command when it stands alone, an
// error when anything follows it.
std::optional<Parsed> Plain(std::string_view verb, const std::vector<std::string_view>& rest) {
    return ParsePlainVerb<Command>(kPlainVerbs, verb, rest);
}

TEST(PlainVerbs, GiveTheirCommand) {
    const auto parsed = Plain("reset", {});
    ASSERT_TRUE(parsed && parsed->command);
    EXPECT_EQ(parsed->command->verb, Verb::kReset);
}

TEST(PlainVerbs, RefuseAnArgument) {
    const auto parsed = Plain("status", {"now", "later"});
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->command);
    // With two extra words the refusal quotes just the first.
    EXPECT_EQ(parsed->error, "status takes no argument, got 'now'");
}

// Empty, not a refusal, so a caller can still try the verb with another parser.
TEST(PlainVerbs, LeaveOtherVerbsToTheirParsers) { EXPECT_FALSE(Plain("eeprom", {}).has_value()); }

// What a run printed and the status it returned.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Points std::cout and std::cerr at local buffers for the run. The old buffers are put back only
// if RunParsedCommand returns, so it must turn what execute throws into a status; otherwise both
// streams would keep pointers to destroyed buffers.
template <typename Execute>
ToolRun RunCapturing(const Parsed& parsed, Execute execute) {
    std::ostringstream out;
    std::ostringstream err;
    std::streambuf* const savedOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* const savedErr = std::cerr.rdbuf(err.rdbuf());
    ToolRun run;
    run.status = RunParsedCommand("tool", parsed, execute);
    std::cout.rdbuf(savedOut);
    std::cerr.rdbuf(savedErr);
    std::cout.clear();
    run.out = out.str();
    run.err = err.str();
    return run;
}

TEST(RunningACommand, ARefusedCommandLineIsBadInputAndRunsNothing) {
    bool ran = false;
    const ToolRun run =
        RunCapturing(Parsed(ParseFailure{"unknown command 'x'\n"}), [&ran](const Command&) { ran = true; });
    EXPECT_EQ(run.status, kExitBadInput);
    EXPECT_FALSE(ran);
    // The newline inside the message comes out as the four characters \x0a, which keeps the
    // refusal on one line; the last newline is the frame's own.
    EXPECT_EQ(run.err, "tool: unknown command 'x'\\x0a\n");
}

// The lambda returns void, which the frame has to accept beside commands that return a status.
TEST(RunningACommand, ACommandThatReturnsNothingExitsZero) {
    Verb ran = Verb::kNone;
    const ToolRun run = RunCapturing(Parsed(Command{Verb::kStatus}), [&ran](const Command& command) {
        ran = command.verb;
        std::cout << "plugged\n";
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ran, Verb::kStatus);
    EXPECT_EQ(run.out, "plugged\n");
    EXPECT_EQ(run.err, "");
}

TEST(RunningACommand, ACommandsOwnStatusIsTheExitStatus) {
    EXPECT_EQ(RunCapturing(Parsed(Command{}), [](const Command&) { return kExitFailure; }).status, kExitFailure);
    EXPECT_EQ(RunCapturing(Parsed(Command{}), [](const Command&) { return 0; }).status, 0);
}

TEST(RunningACommand, AFailureIsToldAndExitsOne) {
    // The return type is spelled out because a body that only throws would be deduced as void, and
    // this case is about a command with a status.
    const ToolRun run = RunCapturing(Parsed(Command{}), [](const Command&) -> int {
        std::cout << "partial\n";
        throw std::runtime_error("the module is not answering");
    });
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_EQ(run.out, "partial\n");
    EXPECT_EQ(run.err, "tool: the module is not answering\n");
}

TEST(RunningACommand, OutputThatCouldNotBeWrittenIsAFailure) {
    const ToolRun run = RunCapturing(Parsed(Command{}), [](const Command&) {
        // Set after the streams were redirected, as a failed write would leave it. The command
        // itself returns 0, so the failure can come only from the frame looking at the stream
        // afterwards.
        std::cout.setstate(std::ios::badbit);
        return 0;
    });
    EXPECT_EQ(run.status, kExitFailure);
}

TEST(ExitStatuses, TellFailureFromBadInput) {
    EXPECT_NE(kExitFailure, 0);
    EXPECT_NE(kExitBadInput, 0);
    EXPECT_NE(kExitFailure, kExitBadInput);
}

TEST(PathArguments, KeepTheArgumentsBytes) {
    EXPECT_EQ(PathText(PathOfArgument("/srv/Kanal 46/Öl")), "/srv/Kanal 46/Öl");
#ifndef _WIN32
    // The byte 0xff is never valid in UTF-8, so this holds only if no conversion takes place.
    // Windows is left out because its native paths are wide characters.
    EXPECT_EQ(PathOfArgument("/tmp/\xff").native(), "/tmp/\xff");
#endif
}

struct PathCase {
    std::string argument;
    bool absolute;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << '"' << c.argument << '"'; }

class PathArgument : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathArgument, MustBeAbsolute) {
    const auto path = AbsolutePathArgument(GetParam().argument);
    EXPECT_EQ(path.has_value(), GetParam().absolute);
    if (path) {
        // An accepted path is passed on as given, not resolved or tidied.
        EXPECT_EQ(*path, PathOfArgument(GetParam().argument));
    }
}

// "~/log" counts as relative: the tilde is expanded by a shell, and a path that still holds one is
// just a folder named "~".
INSTANTIATE_TEST_SUITE_P(Arguments, PathArgument,
                         ::testing::Values(PathCase{"/var/lib/kestrane", true}, PathCase{"/", true},
                                           PathCase{"log", false}, PathCase{"./log", false}, PathCase{"../log", false},
                                           PathCase{"", false}, PathCase{"~/log", false}));

TEST(PathArguments, SayWhyARelativeOneIsRefused) {
    EXPECT_EQ(RelativePathReason("kestrane-log"),
              "a relative one would depend on the folder kestrane-log is started from");
    // The escape byte in the argument is shown as \x1b, so quoting it can't send a control
    // sequence to the terminal.
    EXPECT_EQ(RelativePathRefusal("--station-log", "log\x1b", "the panel"),
              "--station-log needs an absolute path, not 'log\\x1b': a relative one would depend on the folder the "
              "panel is started from");
}

struct DashCase {
    std::string argument;
    // Empty when the argument deserves no hint.
    std::optional<std::string> spelled;
};

void PrintTo(const DashCase& c, std::ostream* out) { *out << '"' << c.argument << '"'; }

class SingleDashWord : public ::testing::TestWithParam<DashCase> {};

TEST_P(SingleDashWord, IsNamedByItsTwoDashSpellingWhenItIsALongOption) {
    // "h" is in the list to show that a one-letter name gets no hint, even though "-h" matches it.
    constexpr std::array<std::string_view, 4> kNames = {"h", "help", "emulator", "station-log"};
    EXPECT_EQ(TwoDashSpelling(GetParam().argument, kNames), GetParam().spelled);
}

// For "-station-log=/srv/log" the name ends at the equals sign, giving "--station-log" without the
// value. "-emulate" gets nothing because a name must match in full, and "-=emulator" because its
// name is empty.
INSTANTIATE_TEST_SUITE_P(Arguments, SingleDashWord,
                         ::testing::Values(DashCase{"-emulator", "--emulator"},
                                           DashCase{"-station-log=/srv/log", "--station-log"},
                                           DashCase{"-help", "--help"}, DashCase{"-h", std::nullopt},
                                           DashCase{"--emulator", std::nullopt}, DashCase{"-emulate", std::nullopt},
                                           DashCase{"emulator", std::nullopt}, DashCase{"-=emulator", std::nullopt},
                                           DashCase{"-", std::nullopt}, DashCase{"", std::nullopt}));

TEST(SingleDashWord, TheHintNamesTheTwoDashSpelling) {
    // Starts with a semicolon because it is meant to follow an error message on the same line.
    EXPECT_EQ(TwoDashesHint("--emulator"), "; options take two dashes: --emulator");
}

}  // namespace
}  // namespace kestrane::common
