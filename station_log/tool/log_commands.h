// What kestrane-log's commands do, once the command line has been read.
#pragma once

#include <ostream>

#include "station_log/tool/log_command_line.h"

namespace kestrane::station_log::tool {

// Runs the command, printing to out; returns the exit status (verify: 1
// when the log is not intact). Throws std::exception for a failure, whose
// message is one line.
int Execute(const Command& command, std::ostream& out);

}  // namespace kestrane::station_log::tool
