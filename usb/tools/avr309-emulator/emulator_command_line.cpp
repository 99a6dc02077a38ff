/*
 * Turns the bench tool's arguments into a Command or a failure message, without touching any
 * state. ParseCommandLine takes the first argument as the verb and gives the rest to that verb's
 * parser; verbs without arguments are looked up in a table. Each parser checks the number of
 * arguments before it reads one, and fills only the Command fields its verb uses, leaving the
 * others at their defaults. The usage text is kept here too, so that it can follow the parsers.
 */
#include "usb/tools/avr309-emulator/emulator_command_line.h"

#include "common/escaped_text.h"
#include "common/numbers.h"
#include "usb/tools/eeprom_arguments.h"

#include "usb/emulator/settings.h"
#include "usb/protocol/module_protocol.h"

namespace kestrane::usb::tools::emulator {

namespace {

using kestrane::common::ParseNumber;
using kestrane::common::Quoted;

// Verbs that take no argument.
constexpr common::PlainVerb<Verb> kPlainVerbs[] = {
    {"help", Verb::kHelp},   {"--help", Verb::kHelp},   {"-h", Verb::kHelp},       {"status", Verb::kStatus},
    {"plug", Verb::kPlug},   {"unplug", Verb::kUnplug}, {"sent", Verb::kSent},     {"log", Verb::kLog},
    {"clear", Verb::kClear}, {"reset", Verb::kReset},   {"repair", Verb::kRepair},
};

// The result converts to ParsedCommandLine on return, which lets a parser give back either a
// Command or a message through one return type.
common::ParseFailure Failure(std::string message) { return {std::move(message)}; }

ParsedCommandLine ParseEeprom(std::span<const std::string_view> rest) {
    // The three verbs stand for storing a byte, reading a byte and, with no further argument,
    // showing the whole EEPROM. The command template is shared with the tool of the real module,
    // which passes another verb in the last place.
    return ParseEepromCommand<Command>(rest, protocol::kEepromSize, Verb::kWriteEeprom, Verb::kReadEeprom,
                                       Verb::kDumpEeprom);
}

ParsedCommandLine ParseWatch(std::span<const std::string_view> rest) {
    Command command;
    command.verb = Verb::kWatch;
    // Without --all the command keeps fromBeginning at false, so only bytes recorded from now on
    // are followed.
    if (rest.empty()) return command;
    if (rest.size() == 1 && rest[0] == "--all") {
        command.fromBeginning = true;
        return command;
    }
    return Failure("watch takes only --all, got " + Quoted(rest[0]));
}

ParsedCommandLine ParseDelay(std::span<const std::string_view> rest) {
    if (rest.size() != 1) return Failure("delay takes one argument: MS (0..60000)");
    // The limit comes from the emulator's constant, while the two messages here and the usage text
    // spell out 60000. A change of the constant has to be carried into all three.
    const auto delay = ParseNumber(rest[0], usb::emulator::kLongestDelayMs);
    // This tests whether a number was parsed, not its value: "delay 0" passes and stores 0, which
    // turns the delay off.
    if (!delay) return Failure("delay must be a number of milliseconds in 0..60000, got " + Quoted(rest[0]));
    Command command;
    command.verb = Verb::kDelay;
    command.delayMs = *delay;
    return command;
}

ParsedCommandLine ParseFailReads(std::span<const std::string_view> rest) {
    if (rest.size() != 1 || (rest[0] != "on" && rest[0] != "off")) {
        return Failure("fail-reads takes one argument: on or off");
    }
    Command command;
    command.verb = Verb::kFailReads;
    // The check above leaves only "on" and "off", so anything but "on" means off here.
    command.enable = rest[0] == "on";
    return command;
}

ParsedCommandLine ParseFault(std::span<const std::string_view> rest) {
    // The qualified name reaches the emulator's ParseFault; the plain name would find this
    // function. A wrong number of arguments becomes nullopt as well, so that it shares one message
    // with an unknown fault name.
    const auto fault = rest.size() == 1 ? usb::emulator::ParseFault(rest[0]) : std::nullopt;
    if (!fault) return Failure("fault takes one argument: stall, short, silent or none");
    Command command;
    command.verb = Verb::kFault;
    command.fault = *fault;
    return command;
}

}  // namespace

// Expects the arguments without the program name. For "delay 250", verb is "delay", rest holds
// "250", and the result carries kDelay with delayMs 250.
ParsedCommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
    if (arguments.empty()) return Failure("no command given (see 'avr309-emulator --help')");
    const std::string_view verb = arguments[0];
    const auto rest = arguments.subspan(1);
    if (verb == "eeprom") return ParseEeprom(rest);
    if (verb == "watch") return ParseWatch(rest);
    if (verb == "delay") return ParseDelay(rest);
    if (verb == "fail-reads") return ParseFailReads(rest);
    if (verb == "fault") return ParseFault(rest);
    // Verbs with arguments have been dealt with above. An empty result means that the table has no
    // answer for this verb, and the unknown-command message follows.
    if (auto plain = common::ParsePlainVerb<Command>(kPlainVerbs, verb, rest)) return *plain;
    return Failure("unknown command " + Quoted(verb) + " (see 'avr309-emulator --help')");
}

// The view refers to a string literal, so it stays valid for the whole run. Ranges and results
// quoted in it are plain text and must be kept in step with the parsers and the emulator by hand.
std::string_view UsageText() {
    return "usage: avr309-emulator COMMAND\n"
           "Bench tool of the emulated AVR309 interface module. Its state lives in\n"
           "$AVR309_EMULATOR_DIR, else in the per-user state folder (avr309-emulator).\n"
           "\n"
           "  status              state folder, link, faults, EEPROM file health, counts\n"
           "  plug | unplug       connect or disconnect the module\n"
           "  eeprom              dump all 512 EEPROM bytes\n"
           "  eeprom ADDR         print the byte at ADDR (0..511) in decimal\n"
           "  eeprom ADDR VALUE   store VALUE (0..255) at ADDR, durably\n"
           "  sent                every serial byte recorded, oldest first, one a line\n"
           "  log                 the call log, older part first\n"
           "  watch [--all]       follow serial bytes with their meaning until killed;\n"
           "                      --all starts with the bytes already recorded\n"
           "  clear               forget the call log and the serial record\n"
           "  repair              mend the settings and the other state files, keeping\n"
           "                      what can be read; eeprom.bin is left as it is\n"
           "  reset               a new module: erases the EEPROM (the stored channel\n"
           "                      is lost), empty records, plugged, faults off\n"
           "  delay MS            every call waits MS (0..60000) ms first; 0 turns it off\n"
           "  fail-reads on|off   EEPROM reads fail: result 2, the byte left as it was\n"
           "  fault stall|short|silent|none\n"
           "                      a misbehaving module, which does nothing it is asked\n"
           "                      stall   refuses every request: result 2\n"
           "                      short   answers with no data: 2 where a byte should\n"
           "                              come back, else 0\n"
           "                      silent  never answers: result 1 after 50 ms\n"
           "                      none    answers soundly again\n"
           "                      DoGetInDataPort gives 1 in every fault\n"
           "  help, --help, -h    this text\n"
           "\n"
           "Numbers are decimal, or hexadecimal after 0x. Bad input exits with 2,\n"
           "any other failure with 1.\n";
}

}  // namespace kestrane::usb::tools::emulator
