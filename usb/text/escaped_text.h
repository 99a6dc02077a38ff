#pragma once

// Outside text as a message or a label shows it: a file name, an argument.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrane::usb::text {

// Text safe to print on a terminal: control characters (C0, DEL, C1) and
// bytes that are not UTF-8 as \xNN; after `longest` characters cut, ending
// in "…".
std::string Escaped(std::string_view text, std::size_t longest = std::string_view::npos);

}  // namespace kestrane::usb::text
