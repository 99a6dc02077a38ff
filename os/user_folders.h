#pragma once

// The user's own folders for state and configuration, by one rule for every
// program: the XDG base folders on POSIX, the user's application data
// folders on Windows. A folder is never relative, so nothing lands under the
// current folder.

#include <filesystem>
#include <optional>
#include <string>

namespace kestrane::os {

// A folder of the user's; `path` is empty when there is none, and `problem`
// says why ("HOME is not an absolute path (op); set it to one").
struct UserFolder {
    std::filesystem::path path;
    std::string problem;
};

// $XDG_STATE_HOME, else ~/.local/state; %LOCALAPPDATA% on Windows.
UserFolder UserStateFolder();

// $XDG_CONFIG_HOME, else ~/.config; %APPDATA% on Windows.
UserFolder UserConfigurationFolder();

// The value of an environment variable that holds a path (wide on Windows);
// nullopt when unset or empty.
std::optional<std::filesystem::path> PathFromEnvironment(const char* name);

}  // namespace kestrane::os
