/*
 * Leaves main's narrow arguments unused and returns what os::ProgramArguments gives.
 */
#include "os/wide_arguments_win32.h"
#include "station_log/tool/tool_arguments.h"

namespace kestrane::station_log::tool {

std::vector<std::string> ToolArguments(int, char**) { return os::ProgramArguments(); }

}  // namespace kestrane::station_log::tool
