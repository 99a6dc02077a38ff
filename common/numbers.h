#pragma once

// Numbers read from files and command lines: digits only, the whole text.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrane::common {

// A decimal number that fills the whole text; no sign, no spaces.
std::optional<std::uint64_t> ParseDecimal(std::string_view text);
// A decimal number in 0..255.
std::optional<std::uint8_t> ParseByte(std::string_view text);

// Decimal, or hexadecimal after 0x; no sign, no spaces; at most largest.
std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t largest);

}  // namespace kestrane::common
