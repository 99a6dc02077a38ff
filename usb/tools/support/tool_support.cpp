/*
 * Reads numbers and EEPROM arguments from command-line text and quotes bad input back in messages.
 * ParseEepromArguments relies on ParseNumber for the range checks, so its narrowing casts come
 * after them.
 */
#include "usb/tools/support/tool_support.h"

#include <charconv>
#include <system_error>

namespace kestrane::usb::tools {

std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t largest) {
    int base = 10;
    // Needs a digit position after the prefix: a bare "0x" stays decimal, stops at the x and is
    // rejected below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    // All the text must be consumed, so "12a" fails, as does a number too big for 32 bits; "0x1F"
    // gives 31.
    if (error != std::errc{} || stop != end || value > largest) return std::nullopt;
    return value;
}

std::string Quoted(std::string_view text) { return "'" + Escaped(text, kLongestQuoted) + "'"; }

std::variant<EepromArguments, std::string> ParseEepromArguments(std::span<const std::string_view> rest,
                                                                std::uint32_t eepromSize) {
    if (rest.size() > 2) return "eeprom takes at most ADDR and VALUE, got " + Quoted(rest[2]);
    EepromArguments arguments;
    if (rest.empty()) return arguments;
    const auto address = ParseNumber(rest[0], eepromSize - 1);
    if (!address) {
        return "EEPROM address must be a number in 0.." + std::to_string(eepromSize - 1) + ", got " + Quoted(rest[0]);
    }
    arguments.address = static_cast<std::uint16_t>(*address);
    // An address alone leaves the value empty, which ParseEepromCommand takes as a read.
    if (rest.size() == 1) return arguments;
    const auto value = ParseNumber(rest[1], 255);
    if (!value) return "EEPROM value must be a number in 0..255, got " + Quoted(rest[1]);
    arguments.value = static_cast<std::uint8_t>(*value);
    return arguments;
}

}  // namespace kestrane::usb::tools
