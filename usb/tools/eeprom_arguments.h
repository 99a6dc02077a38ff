// What the two field tools, avr309-emulator and avr309-module, share on
// their command lines beyond the tools' common frame: the EEPROM arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/command_line.h"

namespace kestrane::usb::tools {

// The arguments of "eeprom [ADDR [VALUE]]": neither, an address below
// eepromSize, or an address and a byte.
struct EepromArguments {
    std::optional<std::uint16_t> address;
    std::optional<std::uint8_t> value;
};

// The arguments, or the message that says why they cannot be used.
std::variant<EepromArguments, std::string> ParseEepromArguments(std::span<const std::string_view> rest,
                                                                std::uint32_t eepromSize);

// "eeprom [ADDR [VALUE]]" as the command with the verb that fits: write with
// both, read with an address, `whole` with neither.
template <typename Command, typename Verb>
common::ParsedCommand<Command> ParseEepromCommand(std::span<const std::string_view> rest, std::uint32_t eepromSize,
                                                  Verb write, Verb read, Verb whole) {
    const auto parsed = ParseEepromArguments(rest, eepromSize);
    if (const auto* message = std::get_if<std::string>(&parsed)) return common::ParseFailure{*message};
    const auto& arguments = std::get<EepromArguments>(parsed);
    Command command;
    command.verb = arguments.value ? write : arguments.address ? read : whole;
    command.address = arguments.address.value_or(0);
    command.value = arguments.value.value_or(0);
    return command;
}

}  // namespace kestrane::usb::tools
