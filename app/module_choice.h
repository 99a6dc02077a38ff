// The panel's command line, as both windows read it: which module library to
// bind to. Both toolkits read the arguments by one option table
// (app/option_table.h); the meaning and the texts are the same.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/path_arguments.h"
#include "usb/binding/avr309_library.h"

namespace kestrane::app {

inline constexpr std::string_view kEmulatorOption = "emulator";
inline constexpr std::string_view kEmulatorOptionHelp =
    "Use our emulator of the interface module, from the program's own emulator folder, never the system's.";
inline constexpr std::string_view kModuleLibraryOption = "module-library";
inline constexpr std::string_view kModuleLibraryValueName = "PATH";
inline constexpr std::string_view kModuleLibraryOptionHelp =
    "Load exactly this module library file (an absolute path).";
inline constexpr std::string_view kProgramDescription =
    "Operator panel of the UHF transmitter. With no option it loads the interface module's host library by name: "
    "beside the program first, then the system's library folders, never the current directory.";

// Exit status for a command line that cannot be used.
inline constexpr int kUsageStatus = common::kExitBadInput;
// Exit status when the module library or one of its entries is missing.
inline constexpr int kFailureStatus = common::kExitFailure;

// The choice, or the message that says why the options cannot be used.
using ModuleChoiceOrError = std::variant<usb::binding::ModuleLibraryChoice, std::string>;

// emulator: --emulator was given; moduleLibrary: the value of
// --module-library, when given.
ModuleChoiceOrError ChooseModuleLibrary(bool emulator, const std::optional<std::string>& moduleLibrary);

}  // namespace kestrane::app
