// The command line as UTF-8 on both systems: on Windows the arguments come
// from the wide command line (a path is made from its UTF-8 with
// common::PathOfArgument). What the tool writes goes through os/console.h.
#pragma once

#include <string>
#include <vector>

namespace kestrane::station_log::tool {

// The arguments after the program's name.
std::vector<std::string> ToolArguments(int argc, char** argv);

}  // namespace kestrane::station_log::tool
