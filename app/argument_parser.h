// The program's own reading of the option table, as the Win32 window uses
// it (Qt reads the same table with QCommandLineParser): options in any
// order, a value as the next argument or after "=", "--" ending the
// options, "/?" taken for help as on every Windows program, and no argument
// that is not an option.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "app/option_table.h"

namespace kestrane::app {

// Why the arguments cannot be used, as one line without the program's name.
struct UsageError {
    std::string message;
};

// What the arguments ask for: help or the version is taken as soon as it
// is read, as is the first argument that cannot be used.
using ParsedArguments = std::variant<GivenArguments, Request, UsageError>;

// arguments: those after the program's name.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments, const std::vector<PanelOption>& options);

}  // namespace kestrane::app
