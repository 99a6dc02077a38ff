#pragma once

// How the programs read an option word a user may spell as on Windows or
// with one dash, apart from the tools' frame (common/command_line.h) so that
// the panel sets up no standard stream.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrane::common {

// "/?", the help every Windows program takes. Where a tool takes it, it takes
// it on Linux too: no command of ours has a use for a folder named "?" at /.
inline constexpr std::string_view kSlashHelp = "/?";

// The long option a single-dash word means, spelled with its two dashes:
// "--emulator" for "-emulator" or "-emulator=yes" when "emulator" is one of
// longNames; nullopt otherwise.
std::optional<std::string> TwoDashSpelling(std::string_view argument, std::span<const std::string_view> longNames);

// What a message about such a word adds: "; options take two dashes: --emulator".
std::string TwoDashesHint(std::string_view spelled);

}  // namespace kestrane::common
