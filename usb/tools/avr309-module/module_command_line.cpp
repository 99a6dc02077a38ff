/*
 * Turns the field tool's arguments into a Command or a failure message before the module is
 * involved. ParseCommandLine picks a parser by the first argument and passes it the rest; help,
 * list and status come from a table instead. Numbers are checked against their range here, so the
 * code that carries out a command gets values that already fit their fields.
 */
#include "usb/tools/avr309-module/module_command_line.h"

#include "common/escaped_text.h"
#include "common/numbers.h"
#include "usb/tools/eeprom_arguments.h"

#include "usb/protocol/module_protocol.h"

namespace kestrane::usb::tools::module {
namespace {

using kestrane::common::ParseNumber;
using kestrane::common::Quoted;

// The highest COUNT that poll takes. The error message in ParsePoll repeats the figure as text and
// has to change with it.
constexpr std::uint32_t kMostPolls = 1000000;

constexpr common::PlainVerb<Verb> kPlainVerbs[] = {
    {"help", Verb::kHelp}, {"--help", Verb::kHelp},   {"-h", Verb::kHelp},
    {"list", Verb::kList}, {"status", Verb::kStatus},
};

common::ParseFailure Failure(std::string message) { return {std::move(message)}; }

// Starts a command with its verb set and the other fields at their defaults, for the parsers to
// fill in.
Command Of(Verb verb) {
    Command command;
    command.verb = verb;
    return command;
}

ParsedCommandLine ParseEeprom(std::span<const std::string_view> rest) {
    // The last verb is the one for "eeprom" alone: here it shows the channel record, not a dump of
    // the whole EEPROM.
    return ParseEepromCommand<Command>(rest, protocol::kEepromSize, Verb::kWriteEeprom, Verb::kReadEeprom,
                                       Verb::kChannelRecord);
}

ParsedCommandLine ParseSend(std::span<const std::string_view> rest) {
    if (rest.size() != 1) return Failure("send takes one argument: BYTE (0..255)");
    const auto value = ParseNumber(rest[0], 255);
    if (!value) return Failure("send: BYTE must be a number in 0..255, got " + Quoted(rest[0]));
    Command command = Of(Verb::kSend);
    // The limit of 255 above means the cast loses nothing; 256 has already been refused.
    command.value = static_cast<std::uint8_t>(*value);
    return command;
}

ParsedCommandLine ParsePoll(std::span<const std::string_view> rest) {
    if (rest.size() > 1) return Failure("poll takes at most COUNT, got " + Quoted(rest[1]));
    Command command = Of(Verb::kPoll);
    // With no COUNT, polls keeps its default, which stands for polling until interrupted.
    if (rest.empty()) return command;
    const auto count = ParseNumber(rest[0], kMostPolls);
    // ParseNumber is given only an upper limit, so 0 is refused separately: "poll 0" fails, while
    // "poll 1" and "poll 1000000" pass.
    if (!count || *count == 0) return Failure("poll: COUNT must be a number in 1..1000000, got " + Quoted(rest[0]));
    command.polls = *count;
    return command;
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
    if (arguments.empty()) return Failure("no command given (see 'avr309-module --help')");
    const std::string_view verb = arguments[0];
    const auto rest = arguments.subspan(1);
    if (verb == "eeprom") return ParseEeprom(rest);
    if (verb == "send") return ParseSend(rest);
    if (verb == "poll") return ParsePoll(rest);
    // Reached only when the verb is none of the three with arguments; an empty result leads to the
    // unknown-command message.
    if (auto plain = common::ParsePlainVerb<Command>(kPlainVerbs, verb, rest)) return *plain;
    return Failure("unknown command " + Quoted(verb) + " (see 'avr309-module --help')");
}

// Returns a view of a literal, valid for the whole run. The ranges in it repeat the limits of the
// parsers above.
std::string_view UsageText() {
    return "usage: avr309-module COMMAND\n"
           "Field tool of the USB interface module (03eb:21ff or 03eb:21fe) through\n"
           "libAVR309's own code. $AVR309_DEVICE=BUS:DEVICE picks one of several.\n"
           "\n"
           "  list                modules attached: bus, device, product id, and\n"
           "                      whether this user can open them\n"
           "  status              the module in use, its input port and channel record\n"
           "  eeprom              the channel record (EEPROM bytes 0 and 1)\n"
           "  eeprom ADDR         print the byte at ADDR (0..511) in decimal\n"
           "  eeprom ADDR VALUE   store VALUE (0..255) at ADDR\n"
           "  send BYTE           send BYTE (0..255) on the module's serial output\n"
           "  poll [COUNT]        read the input port every 127 ms, as the panel does,\n"
           "                      COUNT times or until interrupted\n"
           "  help, --help        this text\n"
           "\n"
           "Numbers are decimal, or hexadecimal after 0x. Bad input exits with 2 and\n"
           "touches nothing; a module that is not present (or not accessible) exits\n"
           "with 1, as does any other failure.\n";
}

}  // namespace kestrane::usb::tools::module
