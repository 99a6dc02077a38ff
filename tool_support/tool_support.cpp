/*
 * Parses unsigned decimal or 0x-prefixed hexadecimal numbers up to a given limit, and puts text in
 * single quotes.
 */
#include "tool_support.h"

#include <charconv>
#include <system_error>

namespace kestrane::tool_support {

std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t largest) {
    int base = 10;
    // A bare "0x" is too short to count as a prefix; it is read as decimal and fails at the x.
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

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace kestrane::tool_support
