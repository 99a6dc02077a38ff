#pragma once

// Outside text as a message or a label shows it: a file name, an argument.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrane::common {

// The length of the well-formed UTF-8 sequence at the start of `text` (1 for
// ASCII); 0 when it starts with none.
std::size_t Utf8Length(std::string_view text);

// Text safe to print on a terminal: control characters (C0, DEL, C1) and
// bytes that are not UTF-8 as \xNN; after `longest` characters cut, ending
// in "…".
std::string Escaped(std::string_view text, std::size_t longest = std::string_view::npos);

// The longest part of an argument a message quotes, in characters.
inline constexpr std::size_t kLongestQuoted = 64;

// An argument as a message shows it: escaped, cut at kLongestQuoted, in
// single quotes.
std::string Quoted(std::string_view text);

}  // namespace kestrane::common
