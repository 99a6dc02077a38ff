/*
 * Turns the command line's words into a checked Command, or one error text for the user.
 * SplitArguments first sorts options from words, and ParseCommandLine then judges them in a fixed
 * order: help, version, the configuration path, the wait, and last the command, with TakeSetting
 * for those that set something. SplitArguments, TakeOption and TakeSetting return nullopt for
 * success and a text for an error, and the first error ends the parse. Split holds views into the
 * caller's arguments, so those must outlive the parse.
 */
#include "monitoring/remote_tool/remote_command_line.h"

#include <array>
#include <string>
#include <vector>

#include "common/numbers.h"
#include "control/controller.h"
#include "os/user_folders.h"

namespace kestrane::monitoring::remote_tool {
namespace {

using common::ParseFailure;
using common::Quoted;

constexpr std::string_view kSeeHelp = " (see 'kestrane-remote --help')";
// Without their dashes, for the spelling hint alone; a new long option needs its name here as well
// as its branch in SplitArguments.
constexpr std::array<std::string_view, 4> kLongOptions = {"help", "version", "config", "wait"};

ParseFailure Failure(std::string message) { return {std::move(message)}; }

std::string TwoDashes(std::string_view argument) {
    const std::optional<std::string> spelled = common::TwoDashSpelling(argument, kLongOptions);
    return spelled ? common::TwoDashesHint(*spelled) : std::string(kSeeHelp);
}

// A whole number from lowest to highest, at most three digits.
std::optional<int> Number(std::string_view text, int lowest, int highest) {
    // The length is tested before parsing, so the casts below cannot overflow. It also refuses
    // "0021", whose value would fit.
    const auto number = text.size() <= 3 ? common::ParseDecimal(text) : std::nullopt;
    if (!number || static_cast<int>(*number) < lowest || static_cast<int>(*number) > highest) return std::nullopt;
    return static_cast<int>(*number);
}

// The options with their values, and the words left.
struct Split {
    std::vector<std::string_view> words;
    // Set but empty for "--config=", which is not the same as not given.
    std::optional<std::string_view> config;
    std::optional<std::string_view> wait;
    bool help = false;
    bool version = false;
};

std::optional<std::string> TakeOption(std::string_view name, std::span<const std::string_view> arguments,
                                      std::size_t& i, std::optional<std::string_view>& into) {
    const std::string_view argument = arguments[i];
    if (into) return std::string(name) + " is given twice";
    // Longer than the name only in the '=' form, as IsOption let it through: "--wait=30" skips six
    // characters and the '=' and keeps "30". Otherwise the next argument is the value, whatever it
    // looks like, and i moves past it for the caller's loop.
    if (argument.size() > name.size()) {
        into = argument.substr(name.size() + 1);
    } else if (i + 1 < arguments.size()) {
        into = arguments[++i];
    } else {
        return std::string(name) + (name == "--config" ? " needs a file" : " needs a number of seconds");
    }
    return std::nullopt;
}

bool IsOption(std::string_view argument, std::string_view name) {
    // The '=' test keeps "--waiting" from passing as --wait.
    return argument == name ||
           (argument.starts_with(name) && argument.size() > name.size() && argument[name.size()] == '=');
}

std::optional<std::string> SplitArguments(std::span<const std::string_view> arguments, Split& split) {
    // Runs on after --help, so options may stand before, between or after the words, and an
    // unknown option beside --help is still an error.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h" || argument == common::kSlashHelp) {
            split.help = true;
        } else if (argument == "--version") {
            split.version = true;
        } else if (IsOption(argument, "--config")) {
            if (auto error = TakeOption("--config", arguments, i, split.config)) return error;
        } else if (IsOption(argument, "--wait")) {
            if (auto error = TakeOption("--wait", arguments, i, split.wait)) return error;
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone '-' is left as a word. A negative number lands here too: "fine-tuning -1" is
            // reported as an unknown option, not as out of range.
            return "unknown option " + Quoted(argument) + TwoDashes(argument);
        } else {
            split.words.push_back(argument);
        }
    }
    return std::nullopt;
}

// "on-air", "channel 46", ...: the setting a command asks for.
std::optional<std::string> TakeSetting(std::span<const std::string_view> words, Command& command) {
    const std::string_view verb = words[0];
    // Names the first word too many: "channel 30 31" complains of "31". Too few can only happen
    // where one argument is wanted, so the last text needs no case for on-air and off-air.
    const auto argumentCount = [&](std::size_t count) -> std::optional<std::string> {
        if (words.size() - 1 == count) return std::nullopt;
        if (words.size() - 1 > count)
            return std::string(verb) + " takes " + (count == 0 ? "no argument" : "one argument") + ", got " +
                   Quoted(words[count + 1]);
        return std::string(verb) + " takes " +
               (verb == "channel"    ? "a channel, 21 to 69"
                : verb == "test-bar" ? "on or off"
                                     : "a position, 0 to 7");
    };
    command.verb = Verb::kSet;
    if (verb == "on-air" || verb == "off-air") {
        command.setting = RemoteSetting::kOnAir;
        command.value = verb == "on-air" ? 1 : 0;
        return argumentCount(0);
    }
    // Tested before the argument count, so a mistyped command is named as such and argumentCount's
    // last case can only be fine-tuning.
    if (verb != "channel" && verb != "test-bar" && verb != "fine-tuning") {
        return "unknown command " + Quoted(verb) + TwoDashes(verb);
    }
    // Has to pass before words[1] is read.
    if (auto error = argumentCount(1)) return error;
    const std::string_view value = words[1];
    if (verb == "test-bar") {
        if (value != "on" && value != "off") return "test-bar takes on or off, got " + Quoted(value);
        command.setting = RemoteSetting::kTestBar;
        command.value = value == "on" ? 1 : 0;
        return std::nullopt;
    }
    const bool channel = verb == "channel";
    // The bounds come from the controller's constants, but the texts here, in argumentCount and in
    // UsageText spell them out; change them together.
    const auto number = channel ? Number(value, kLowestChannel, kHighestChannel) : Number(value, 0, kTunerHighest);
    if (!number) {
        return channel ? "channel takes a channel, 21 to 69, got " + Quoted(value)
                       : "fine-tuning takes a position, 0 to 7, got " + Quoted(value);
    }
    command.setting = channel ? RemoteSetting::kChannel : RemoteSetting::kFineTuning;
    command.value = *number;
    return std::nullopt;
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
    Split split;
    if (auto error = SplitArguments(arguments, split)) return Failure(*error);
    Command command;
    // A new Command already asks for help. Help wins over --version and over a bad path or wait,
    // which are not looked at.
    if (split.help) return command;
    if (split.version) {
        if (!split.words.empty()) return Failure("--version takes no command, got " + Quoted(split.words[0]));
        command.verb = Verb::kVersion;
        return command;
    }
    if (split.words.empty()) return Failure("no command given" + std::string(kSeeHelp));
    if (split.words[0] == "help") return command;
    if (split.config) {
        command.configFile = common::AbsolutePathArgument(*split.config);
        if (!command.configFile) return Failure(common::RelativePathRefusal("--config", *split.config, kProgram));
    }
    if (split.wait) {
        // Number reads three digits at most, so a kLongestWait above 999 would need that limit
        // raised; the 300 in the text is written by hand.
        const auto seconds = Number(*split.wait, 1, static_cast<int>(kLongestWait.count()));
        if (!seconds) return Failure("--wait takes whole seconds, 1 to 300, got " + Quoted(*split.wait));
        command.wait = std::chrono::seconds(*seconds);
    }
    const std::string_view verb = split.words[0];
    if (verb == "status" || verb == "watch") {
        if (split.words.size() > 1)
            return Failure(std::string(verb) + " takes no argument, got " + Quoted(split.words[1]));
        command.verb = verb == "status" ? Verb::kStatus : Verb::kWatch;
        return command;
    }
    // What is left sets something or is unknown; TakeSetting tells the two apart. A half-filled
    // command is dropped with the error.
    if (auto error = TakeSetting(split.words, command)) return Failure(*error);
    return command;
}

std::optional<std::filesystem::path> DefaultRemoteConfiguration() {
    const os::UserFolder configuration = os::UserConfigurationFolder();
    // Appending to an empty folder would give a relative path, read from wherever the tool was
    // started.
    if (configuration.path.empty()) return std::nullopt;
    return configuration.path / "kestrane" / "remote.conf";
}

// Views a string literal, so it stays valid for the whole run. The default wait and the exit
// statuses in it are copies of the header's constants.
std::string_view UsageText() {
    return "usage: kestrane-remote [--config FILE] [--wait SECONDS] COMMAND\n"
           "The remote operator's side of a Kestrane panel that takes remote commands: asks\n"
           "the site's panel, over the site's MQTT broker (MQTT v5), to set the transmitter,\n"
           "waits for its reply and prints it in words.\n"
           "\n"
           "  on-air, off-air         switch the transmitter on or off the air\n"
           "  channel N               tune to channel N, 21 to 69 (on the air only)\n"
           "  test-bar on|off         the test bar\n"
           "  fine-tuning N           the fine tuning, 0 to 7\n"
           "  status                  the site's availability and state, as last published\n"
           "  watch                   availability, state and station-log entries as they\n"
           "                          come, one line each, until interrupted\n"
           "  help, --help, -h, /?    this text\n"
           "  --version               the version\n"
           "\n"
           "  --config FILE   the configuration, an absolute path; by default\n"
           "                  $XDG_CONFIG_HOME/kestrane/remote.conf (~/.config/kestrane/remote.conf).\n"
           "                  The monitoring configuration's format: broker, site, username\n"
           "                  (this operator's broker account), password-file, ca-file,\n"
           "                  certificate-file, key-file, allow-plain-text, command-max-age.\n"
           "  --wait SECONDS  how long a command waits for its reply, 1 to 300 (default 5)\n"
           "\n"
           "A command is never retained and expires after command-max-age seconds\n"
           "(default 10); the panel refuses it once older.\n"
           "Exit status: 0 done or already so, 1 refused (by the panel or the broker) or\n"
           "failed, 2 the command line cannot be used, 3 no reply in time (the site offline,\n"
           "or online but silent), 4 not sent (the configuration, its password file, or\n"
           "the broker: unreachable, TLS, login refused).\n";
}

}  // namespace kestrane::monitoring::remote_tool
