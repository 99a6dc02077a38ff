// The help the Win32 window gives from the option table, laid out as Qt's
// help is on a console, and for a message box where there is none.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/option_table.h"

namespace kestrane::app {

// Two columns, as the Qt program prints them.
std::string ConsoleHelpText(std::string_view description, const std::vector<PanelOption>& options);

// A message box's font is proportional, so spaces align no columns: each
// option on a line of its own, its description below it, indented, and no
// line long enough for the box to wrap it.
std::string BoxHelpText(std::string_view description, const std::vector<PanelOption>& options);

}  // namespace kestrane::app
