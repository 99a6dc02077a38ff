/*
 * Turns text into unsigned numbers with std::from_chars, accepting a result only when the
 * conversion used up the whole text; ParseByte narrows what ParseDecimal yields.
 */
#include "common/numbers.h"

#include <charconv>
#include <system_error>

namespace kestrane::common {

std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first non-digit, so "12a" yields 12 with stop short of end and is
    // refused.
    if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

std::optional<std::uint8_t> ParseByte(std::string_view text) {
    const auto value = ParseDecimal(text);
    if (!value || *value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t largest) {
    int base = 10;
    // A bare "0x" is too short to lose its prefix; read as decimal, it stops at the x and is
    // refused.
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

}  // namespace kestrane::common
