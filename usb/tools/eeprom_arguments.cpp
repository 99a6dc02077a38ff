/*
 * Turns the words after "eeprom" into an optional address and value, or into a message that quotes
 * the offending word.
 */
#include "usb/tools/eeprom_arguments.h"

#include "common/escaped_text.h"
#include "common/numbers.h"

namespace kestrane::usb::tools {

using common::ParseNumber;
using common::Quoted;

std::variant<EepromArguments, std::string> ParseEepromArguments(std::span<const std::string_view> rest,
                                                                std::uint32_t eepromSize) {
    if (rest.size() > 2) return "eeprom takes at most ADDR and VALUE, got " + Quoted(rest[2]);
    EepromArguments arguments;
    if (rest.empty()) return arguments;
    // The largest address is one below the size, so 512 bytes allow 0..511. The size must be at
    // least 1, or the subtraction wraps, and at most 65536 for the cast below to keep the address
    // whole.
    const auto address = ParseNumber(rest[0], eepromSize - 1);
    if (!address) {
        return "EEPROM address must be a number in 0.." + std::to_string(eepromSize - 1) + ", got " + Quoted(rest[0]);
    }
    arguments.address = static_cast<std::uint16_t>(*address);
    if (rest.size() == 1) return arguments;
    const auto value = ParseNumber(rest[1], 255);
    if (!value) return "EEPROM value must be a number in 0..255, got " + Quoted(rest[1]);
    arguments.value = static_cast<std::uint8_t>(*value);
    return arguments;
}

}  // namespace kestrane::usb::tools
