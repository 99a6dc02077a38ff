// Texts for the wide-character Win32 calls: the form's texts are Latin-1
// (ANSI), the binding's messages and paths UTF-8, and so is what the
// program writes out.
#pragma once

#include <string>
#include <string_view>

#include "os/wide_text_win32.h"

namespace kestrane::panel {

inline std::wstring Latin1(std::string_view text) { return {text.begin(), text.end()}; }

using os::Utf16;
using os::Utf8;

}  // namespace kestrane::panel
