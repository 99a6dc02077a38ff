/*
 * Turns the argument list into a Command, or into a message saying why it cannot be used, and
 * holds the usage texts. ParseCommandLine answers help and version itself; for the other verbs
 * SplitArguments first sorts the words, and only then are the count, folder, times and note text
 * checked. SplitArguments, TakeFolder and TakeTime return nullopt for success and a message for
 * failure. Split holds views into the caller's arguments, while the Command gets its own strings
 * and can outlive them.
 */
#include "station_log/tool/log_command_line.h"

#include <array>
#include <vector>

namespace kestrane::station_log::tool {
namespace {

using common::ParseFailure;
using common::Quoted;

constexpr std::string_view kSeeHelp = " (see 'kestrane-log --help')";
constexpr std::string_view kTimeForms =
    "YYYY-MM-DD, 'YYYY-MM-DD HH:MM[:SS]' (local time) or YYYY-MM-DDTHH:MM[:SS]Z (UTC)";
constexpr std::string_view kOneArgument = " (a note of several words is one argument, in quotes)";

ParseFailure Failure(std::string message) { return {std::move(message)}; }

bool IsHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

// The tool's long options, for a word written with one dash.
constexpr std::array<std::string_view, 4> kLongOptions = {"help", "version", "since", "until"};

// "; options take two dashes: --since" for "-since", else the pointer to help.
std::string TwoDashes(std::string_view argument) {
    const std::optional<std::string> spelled = common::TwoDashSpelling(argument, kLongOptions);
    return spelled ? common::TwoDashesHint(*spelled) : std::string(kSeeHelp);
}

// Knows only the verbs that work on a log. ParseCommandLine recognises help and version before it,
// so "help help" is refused.
std::optional<Verb> VerbNamed(std::string_view name) {
    if (name == "verify") return Verb::kVerify;
    if (name == "show") return Verb::kShow;
    if (name == "note") return Verb::kNote;
    return std::nullopt;
}

// Whatever is not verify or show comes out as "note", so pass only what VerbNamed returns; a new
// verb needs a branch here.
std::string_view VerbName(Verb verb) {
    return verb == Verb::kVerify ? "verify" : verb == Verb::kShow ? "show" : "note";
}

// A command's arguments: its options with their values, and the rest.
struct Split {
    std::vector<std::string_view> positional;
    // The raw text, not parsed yet. nullopt means not given, while "--since=" stores an empty view
    // that TakeTime refuses.
    std::optional<std::string_view> since;
    std::optional<std::string_view> until;
    bool help = false;
};

// Stops at the first word it cannot use and returns the message. Counts and values are left to the
// caller, so "show a b --help" gets through and asks for help, but "show --bad --help" fails
// before --help is reached.
std::optional<std::string> SplitArguments(Verb verb, std::span<const std::string_view> rest, Split& split) {
    bool options = true;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string_view argument = rest[i];
        // The empty test must come before argument[0] is read. A lone "-" counts as a plain
        // argument.
        if (!options || argument.empty() || argument[0] != '-' || argument == "-") {
            split.positional.push_back(argument);
            continue;
        }
        // Only the first "--" is dropped: after it each word is positional, a second "--" too.
        if (argument == "--") {
            options = false;
        } else if (IsHelp(argument)) {
            split.help = true;
        } else if (verb == Verb::kShow && (argument.starts_with("--since") || argument.starts_with("--until"))) {
            // Both names are seven characters long, so index 7 is where a '=' can stand and a
            // value starts at index 8.
            const std::string_view name = argument.substr(0, 7);
            std::optional<std::string_view>& value = name == "--since" ? split.since : split.until;
            // The prefix test above also lets "--sincerely" in; its 'r' at index 7 gets it refused
            // here.
            if (argument.size() > 7 && argument[7] != '=') {
                return "unknown option " + Quoted(argument) + std::string(kSeeHelp);
            }
            if (value) return std::string(name) + " is given twice";
            if (argument.size() > 7) {
                value = argument.substr(8);
            } else if (i + 1 < rest.size()) {
                // The next word is the value whatever it looks like: "--since --until" makes
                // "--until" the time, which TakeTime refuses later. Moving i on keeps the word
                // from being sorted a second time.
                value = rest[++i];
            } else {
                return std::string(name) + " needs a time: " + std::string(kTimeForms);
            }
        } else {
            // For verify and note, --since and --until end here too.
            return "unknown option " + Quoted(argument) + " for " + std::string(VerbName(verb)) + TwoDashes(argument);
        }
    }
    return std::nullopt;
}

// Sets command.folder only when the path is accepted. The hint goes at the end of the message, for
// a caller that knows a likely cause.
std::optional<std::string> TakeFolder(std::string_view argument, Command& command, std::string_view hint = {}) {
    if (!common::AbsolutePathArgument(argument)) {
        return "the station log folder must be an absolute path, got " + Quoted(argument) + ": " +
               common::RelativePathReason(kProgram) + std::string(hint);
    }
    command.folder = std::string(argument);
    return std::nullopt;
}

// An option not given is no error and leaves `into` as it was, which later means no limit on that
// side.
std::optional<std::string> TakeTime(std::string_view name, std::optional<std::string_view> text,
                                    std::optional<TimeSpan>& into) {
    if (!text) return std::nullopt;
    into = ParseTimeArgument(*text);
    if (into) return std::nullopt;
    return std::string(name) + " takes " + std::string(kTimeForms) + ", got " + Quoted(*text);
}

// The first positional is the text, the second the folder. The command comes in with its verb set,
// and goes back only when both have passed.
ParsedCommandLine ParseNote(Command command, const Split& split) {
    if (split.positional.empty()) return Failure("note takes the text of the note" + std::string(kSeeHelp));
    // An unquoted note shows up as too many words: "note antenna iced again" has three, so the
    // message quotes "again" and speaks of quotes.
    if (split.positional.size() > 2) {
        return Failure("note takes TEXT and at most DIR, got " + Quoted(split.positional[2]) +
                       std::string(kOneArgument));
    }
    const std::string_view text = split.positional[0];
    // Also true for an empty text, where nothing is found either.
    if (text.find_first_not_of(" \t") == std::string_view::npos) return Failure("the note is empty: nothing to record");
    // Escaping serves as the test: a text it would change holds something a note may not. What is
    // recorded is the text as given, never the escaped form.
    if (common::Escaped(text) != text) {
        return Failure("the note must be one line of UTF-8 text without control characters, got " + Quoted(text));
    }
    command.text = std::string(text);
    if (split.positional.size() == 2) {
        // With just two unquoted words, as in "note antenna iced", the second lands here as a
        // folder, hence the hint about quotes.
        if (auto error = TakeFolder(split.positional[1], command, kOneArgument)) {
            return Failure(*error);
        }
    }
    return command;
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
    if (arguments.empty()) return Failure("no command given" + std::string(kSeeHelp));
    const std::string_view first = arguments[0];
    const auto rest = arguments.subspan(1);
    // Starts out as kHelp for kHelp, so returning it untouched asks for the program's usage.
    Command command;
    if (IsHelp(first) || first == "help" || first == common::kSlashHelp) {
        if (rest.size() > 1 || (rest.size() == 1 && !VerbNamed(rest[0]))) {
            return Failure("help takes at most a command (verify, show or note), got " + Quoted(rest.back()));
        }
        // The test above has turned away unknown names, so VerbNamed holds a value here.
        if (rest.size() == 1) command.helpFor = *VerbNamed(rest[0]);
        return command;
    }
    if (first == "--version") {
        if (!rest.empty()) return Failure("--version takes no argument, got " + Quoted(rest[0]));
        command.verb = Verb::kVersion;
        return command;
    }
    const auto verb = VerbNamed(first);
    if (!verb) return Failure("unknown command " + Quoted(first) + TwoDashes(first));
    Split split;
    if (auto error = SplitArguments(*verb, rest, split)) return Failure(*error);
    // Help comes before the checks of count, folder and times. The verb is still kHelp at this
    // point, which is why it is set only below.
    if (split.help) {
        command.helpFor = *verb;
        return command;
    }
    command.verb = *verb;
    if (*verb == Verb::kNote) return ParseNote(command, split);
    if (split.positional.size() > 1) {
        return Failure(std::string(first) + " takes at most DIR, got " + Quoted(split.positional[1]));
    }
    if (!split.positional.empty()) {
        if (auto error = TakeFolder(split.positional[0], command)) return Failure(*error);
    }
    if (auto error = TakeTime("--since", split.since, command.since)) return Failure(*error);
    if (auto error = TakeTime("--until", split.until, command.until)) return Failure(*error);
    // Compares the start of one span with the end of the other, so spans that overlap pass:
    // 2026-12-18 for both selects that whole day, and --since '2026-12-18 14:30' goes with --until
    // 2026-12-18.
    if (command.since && command.until && command.since->first > command.until->last) {
        return Failure("--since " + Quoted(*split.since) + " is later than --until " + Quoted(*split.until));
    }
    return command;
}

// The views point to string literals, so they stay valid as long as the program runs.
std::string_view UsageText(Verb verb) {
    switch (verb) {
        case Verb::kVerify:
            return "usage: kestrane-log verify [DIR]\n"
                   "Checks every entry of the station log against the chain: header rows, sequence,\n"
                   "chain values, month files that follow one another.\n"
                   "Intact: prints one line, \"N entries in M files, sequence 1 to N, <first> to\n"
                   "<last>: chain intact\", and exits 0; a folder without entries yet is intact.\n"
                   "Otherwise prints the first entry at fault, \"<file>: line L, sequence S: what\"\n"
                   "(changed, removed, inserted, reordered, torn, or a month file missing) and\n"
                   "exits 1. A DIR that does not exist is said on stderr, and exits 1.\n";
        // The time forms are spelled out in kTimeForms as well; a change to what ParseTimeArgument
        // takes concerns both.
        case Verb::kShow:
            return "usage: kestrane-log show [--since T] [--until T] [DIR]\n"
                   "Prints the entries as a table: sequence, the local time as recorded with its\n"
                   "zone (its UTC offset where the zone has a long name) and std (standard time)\n"
                   "or dst (daylight saving time), event, details and the serial bytes sent.\n"
                   "Shows what the files hold; a log that is not intact is said on stderr.\n"
                   "The table fits the console's width (else COLUMNS, else 80 columns): details\n"
                   "wrap in their column, the bytes go below them, or each entry takes lines.\n"
                   "  --since T   entries from T on\n"
                   "  --until T   entries up to T, all of T included: --until 2026-12-18 takes\n"
                   "              the whole day, --until '2026-12-18 14:30' that whole minute\n"
                   "T is YYYY-MM-DD or 'YYYY-MM-DD HH:MM[:SS]' in this computer's local time, or\n"
                   "YYYY-MM-DDTHH:MM[:SS]Z in UTC.\n";
        case Verb::kNote:
            return "usage: kestrane-log note TEXT [DIR]\n"
                   "Adds an \"operator note\" entry with TEXT as its details, by this user on this\n"
                   "host, at the end of the log; exits 0 once it is on disk. This is how the log\n"
                   "is corrected: an entry is never changed, a note says what was wrong. TEXT is\n"
                   "one argument (quote a note of several words), one line, not empty; after --\n"
                   "it may start with -.\n";
        // Both get the general text below. With no default label, a compiler can warn about a Verb
        // that has no case.
        case Verb::kHelp:
        case Verb::kVersion: break;
    }
    return "usage: kestrane-log COMMAND [ARGUMENTS] [DIR]\n"
           "Verifies, shows and adds to the station log, the transmitter's operating log\n"
           "that the Kestrane panel keeps: one CSV file per UTC month, every entry chained\n"
           "to the one before it by SHA-256.\n"
           "\n"
           "  verify [DIR]                        check the whole log; exit 0 if intact\n"
           "  show [--since T] [--until T] [DIR]  the entries as a table, in local time\n"
           "  note TEXT [DIR]                     add an operator note (corrections too)\n"
           "  help [COMMAND], --help, -h, /?      this text, or a command's\n"
           "  --version                           the version\n"
           "\n"
           "DIR is the log's folder, an absolute path; by default the panel's own:\n"
           "$XDG_STATE_HOME/kestrane/station-log (~/.local/state/kestrane/station-log), on\n"
           "Windows %LOCALAPPDATA%\\Kestrane\\station-log.\n"
           "Exit status: 0 done (verify: intact), 1 failed (verify: not intact, or no such\n"
           "folder), 2 the command line cannot be used.\n";
}

}  // namespace kestrane::station_log::tool
