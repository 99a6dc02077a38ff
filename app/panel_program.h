// The panel's program, the same for both windows: reads the command line
// through the option table, keeps the station log (and site monitoring
// where the platform has it), binds the module library, runs the window
// until it closes, and says what went wrong. What only one toolkit can do
// is asked of its PanelToolkit.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/argument_parser.h"
#include "usb/binding/avr309_library.h"

namespace kestrane::app {

class PanelToolkit;

enum class Stream { kOutput, kError };

// The checked command line: what the program runs on.
struct ProgramChoice {
    usb::binding::ModuleLibraryChoice module;
    std::filesystem::path stationLog;
    std::optional<std::filesystem::path> monitoring;
};

// Help was asked for: each toolkit lays it out its own way.
struct HelpAsked {};

// What is printed before the program ends without a window, and its status.
struct Ending {
    Stream stream = Stream::kError;
    std::string text;
    int status = 0;
};

using Decision = std::variant<ProgramChoice, HelpAsked, Ending>;

// The arguments as read, their values checked; version: the program's.
Decision Decide(const ParsedArguments& parsed, std::string_view version);

// The program's exit status.
int RunPanelProgram(PanelToolkit& toolkit, std::string_view version);

}  // namespace kestrane::app
