#include "usb/tools/support/tool_support.h"

#include <charconv>
#include <system_error>

namespace kestrane::usb::tools {

std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t largest) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (error != std::errc{} || stop != end || value > largest) return std::nullopt;
    return value;
}

namespace {

bool IsContinuation(std::string_view text, std::size_t at, unsigned char low = 0x80, unsigned char high = 0xBF) {
    if (at >= text.size()) return false;
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte >= low && byte <= high;
}

// The length of the printable UTF-8 character at `at`; 0 for a control
// character, a C1 control or a byte that does not start a valid sequence.
std::size_t PrintableLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        // U+0080..U+009F are the C1 controls (CSI among them).
        return IsContinuation(text, at + 1, lead == 0xC2 ? 0xA0 : 0x80) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return IsContinuation(text, at + 1, low, high) && IsContinuation(text, at + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return IsContinuation(text, at + 1, low, high) && IsContinuation(text, at + 2) &&
                       IsContinuation(text, at + 3)
                   ? 4
                   : 0;
    }
    return 0;
}

}  // namespace

std::string Escaped(std::string_view text, std::size_t longest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string shown;
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size() && characters < longest; ++characters) {
        const std::size_t length = PrintableLength(text, at);
        if (length > 0) {
            shown.append(text.substr(at, length));
            at += length;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[at++]);
        shown += "\\x";
        shown += kDigits[byte >> 4];
        shown += kDigits[byte & 0xF];
    }
    if (at < text.size()) shown += "\u2026";
    return shown;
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
    if (rest.size() == 1) return arguments;
    const auto value = ParseNumber(rest[1], 255);
    if (!value) return "EEPROM value must be a number in 0..255, got " + Quoted(rest[1]);
    arguments.value = static_cast<std::uint8_t>(*value);
    return arguments;
}

}  // namespace kestrane::usb::tools
