#pragma once

// Where the emulator's state lives by default, and the environment's paths
// (state_base_posix.cpp, state_base_win32.cpp).

#include <filesystem>
#include <optional>
#include <string>

namespace kestrane::usb::emulator::platform {

// The value of an environment variable that holds a path; nullopt when unset
// or empty.
std::optional<std::filesystem::path> PathFromEnvironment(const char* name);

// Where per-user state lives: $XDG_STATE_HOME, else ~/.local/state;
// %LOCALAPPDATA% on Windows. A relative XDG_STATE_HOME is ignored; a relative
// HOME or LOCALAPPDATA is refused, so state never lands under the current
// folder. nullopt with `error` set when there is none.
std::optional<std::filesystem::path> UserStateBase(std::string& error);

}  // namespace kestrane::usb::emulator::platform
