#pragma once

// Paths as messages show them, the same on every system.

#include <filesystem>
#include <string>

namespace kestrane::common {

// A path as UTF-8 text (on Windows too, where string() is the ANSI code
// page's); on POSIX the name's own bytes.
std::string PathText(const std::filesystem::path& path);

// A path as a message shows it: UTF-8, escaped (Escaped).
std::string ShownPath(const std::filesystem::path& path);

}  // namespace kestrane::common
