#pragma once

// Where the emulated module's state lives, by one rule for the emulator's
// library, its bench tool and the panel's binding, which names the folder
// without linking the emulator.

#include <filesystem>
#include <optional>
#include <string>

namespace kestrane::usb::emulator {

// AVR309_EMULATOR_DIR when set, else <per-user state folder>/avr309-emulator;
// nullopt with `error` set when there is none, or when the folder named is
// relative to the current folder (no root directory: "state", or "C:state"
// on Windows).
std::optional<std::filesystem::path> ResolveStateFolder(std::string& error);

}  // namespace kestrane::usb::emulator
