// What the two field tools, avr309-emulator and avr309-module, share: reading
// numbers, plain verbs and EEPROM arguments from their command lines, quoting
// them back in messages, and the frame that turns a parsed command into the
// tools' exit statuses.
#pragma once

#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <variant>

#include "usb/text/escaped_text.h"

namespace kestrane::usb::tools {

inline constexpr int kExitFailure = 1;   // the command ran and failed
inline constexpr int kExitBadInput = 2;  // the command line cannot be used; nothing was changed

// Decimal, or hexadecimal after 0x; no sign, no spaces; at most largest.
std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t largest);

// The longest part of an argument a message quotes, in characters.
inline constexpr std::size_t kLongestQuoted = 64;

using text::Escaped;

// An argument as a message shows it: escaped, cut at kLongestQuoted, in
// single quotes.
std::string Quoted(std::string_view text);

// The arguments of "eeprom [ADDR [VALUE]]": neither, an address below
// eepromSize, or an address and a byte.
struct EepromArguments {
    std::optional<std::uint16_t> address;
    std::optional<std::uint8_t> value;
};

// The arguments, or the message that says why they cannot be used.
std::variant<EepromArguments, std::string> ParseEepromArguments(std::span<const std::string_view> rest,
                                                                std::uint32_t eepromSize);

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

// "eeprom [ADDR [VALUE]]" as the command with the verb that fits: write with
// both, read with an address, `whole` with neither.
template <typename Command, typename Verb>
ParsedCommand<Command> ParseEepromCommand(std::span<const std::string_view> rest, std::uint32_t eepromSize,
                                          Verb write, Verb read, Verb whole) {
    const auto parsed = ParseEepromArguments(rest, eepromSize);
    if (const auto* message = std::get_if<std::string>(&parsed)) return ParseFailure{*message};
    const auto& arguments = std::get<EepromArguments>(parsed);
    Command command;
    command.verb = arguments.value ? write : arguments.address ? read : whole;
    command.address = arguments.address.value_or(0);
    command.value = arguments.value.value_or(0);
    return command;
}

inline void Complain(std::string_view program, std::string_view message) {
    std::cerr << program << ": " << Escaped(message) << std::endl;
}

// Parsed has an optional command and an error text. A command line that did
// not parse is reported and exits kExitBadInput; a command that throws is
// reported and exits kExitFailure, as does output that could not be written.
template <typename Parsed, typename Execute>
int RunParsedCommand(std::string_view program, const Parsed& parsed, Execute execute) {
    if (!parsed.command) {
        Complain(program, parsed.error);
        return kExitBadInput;
    }
    try {
        execute(*parsed.command);
    } catch (const std::exception& failure) {
        std::cout.flush();
        Complain(program, failure.what());
        return kExitFailure;
    }
    std::cout.flush();
    return std::cout ? 0 : kExitFailure;
}

}  // namespace kestrane::usb::tools
