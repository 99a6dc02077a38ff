#pragma once

// Windows' UTF-16 text and the UTF-8 every other part of the system keeps.

#include <string>
#include <string_view>

namespace kestrane::os {

// Empty for text Windows cannot convert.
std::string Utf8(std::wstring_view text);
std::wstring Utf16(std::string_view text);

}  // namespace kestrane::os
