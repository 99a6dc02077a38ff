// kestrane-remote's commands, once the command line is read: a setting
// asked of the site's panel and its reply, the site's status, and watch.
#pragma once

#include <ostream>

#include "monitoring/remote_tool/remote_command_line.h"

namespace kestrane::monitoring::remote_tool {

// The exit status; complaints go to stderr. Never prints the password.
int Execute(const Command& command, std::ostream& out);

}  // namespace kestrane::monitoring::remote_tool
