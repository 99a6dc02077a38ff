#pragma once

// The tools' exit statuses and the rule for paths given as arguments, apart
// from the tools' frame (common/command_line.h): the panel keeps both and
// so needs no standard stream.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrane::common {

inline constexpr int kExitFailure = 1;   // the command ran and failed
inline constexpr int kExitBadInput = 2;  // the command line cannot be used; nothing was changed

// The path an argument names: UTF-8 on Windows; on POSIX the argument's own
// bytes, kept as they are.
std::filesystem::path PathOfArgument(std::string_view argument);

// A path given on a command line must be absolute: the path it names, or
// nullopt for a relative one (RelativePathReason says why it is refused).
std::optional<std::filesystem::path> AbsolutePathArgument(std::string_view argument);

// "a relative one would depend on the folder <program> is started from".
std::string RelativePathReason(std::string_view program);

// "--station-log needs an absolute path, not 'log': " and the reason, for
// an option of a program (its name, or "the panel") given a relative path.
std::string RelativePathRefusal(std::string_view option, std::string_view argument, std::string_view program);

}  // namespace kestrane::common
