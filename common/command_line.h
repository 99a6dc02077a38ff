#pragma once

// The frame of the command-line tools (avr309-emulator, avr309-module,
// kestrane-log): their exit statuses, a parsed command or why there is none,
// plain verbs, complaints on stderr, and the rule for paths given as
// arguments.

#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/escaped_text.h"
#include "common/option_spelling.h"  // "/?" and the two-dash hint
#include "common/path_arguments.h"   // the exit statuses and the rule for paths

namespace kestrane::common {

// Why a command line cannot be used, in one line.
struct ParseFailure {
    std::string message;
};

// A tool's command, or why there is none; a parser returns either one.
template <typename Command>
struct ParsedCommand {
    ParsedCommand(const Command& parsed) : command(parsed) {}
    ParsedCommand(ParseFailure failure) : error(std::move(failure.message)) {}
    std::optional<Command> command;
    std::string error;  // one line, when command is empty
};

// A verb that takes no argument, by its name.
template <typename Verb>
struct PlainVerb {
    std::string_view name;
    Verb verb;
};

// The command of a plain verb named so; nullopt when none is.
template <typename Command, typename PlainVerbs>
std::optional<ParsedCommand<Command>> ParsePlainVerb(const PlainVerbs& plainVerbs, std::string_view verb,
                                                     std::span<const std::string_view> rest) {
    for (const auto& plain : plainVerbs) {
        if (plain.name != verb) continue;
        if (!rest.empty()) return ParseFailure{std::string(verb) + " takes no argument, got " + Quoted(rest[0])};
        Command command;
        command.verb = plain.verb;
        return command;
    }
    return std::nullopt;
}

inline void Complain(std::string_view program, std::string_view message) {
    std::cerr << program << ": " << Escaped(message) << std::endl;
}

// Parsed has an optional command and an error text. A command line that did
// not parse is reported and exits kExitBadInput; a command that throws is
// reported and exits kExitFailure, as does output that could not be written.
// A command that returns an exit status exits with it.
template <typename Parsed, typename Execute>
int RunParsedCommand(std::string_view program, const Parsed& parsed, Execute execute) {
    if (!parsed.command) {
        Complain(program, parsed.error);
        return kExitBadInput;
    }
    int status = 0;
    try {
        if constexpr (std::is_void_v<decltype(execute(*parsed.command))>) {
            execute(*parsed.command);
        } else {
            status = execute(*parsed.command);
        }
    } catch (const std::exception& failure) {
        std::cout.flush();
        Complain(program, failure.what());
        return kExitFailure;
    }
    std::cout.flush();
    return std::cout ? status : kExitFailure;
}

}  // namespace kestrane::common
