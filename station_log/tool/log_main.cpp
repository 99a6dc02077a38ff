// kestrane-log: verifies, shows and adds to the station log.

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "os/console.h"
#include "station_log/tool/log_command_line.h"
#include "station_log/tool/log_commands.h"
#include "station_log/tool/tool_arguments.h"

int main(int argc, char** argv) {
    namespace tool = kestrane::station_log::tool;
    const kestrane::os::ConsoleStreams streams;
    const std::vector<std::string> owned = tool::ToolArguments(argc, argv);
    // These are views into owned, which must stay alive and unchanged while the command line is
    // parsed.
    const std::vector<std::string_view> arguments(owned.begin(), owned.end());
    const auto execute = [](const tool::Command& command) { return tool::Execute(command, std::cout); };
    // Parsing is an argument of this call, so it is complete before RunParsedCommand starts and
    // before Execute can run.
    return kestrane::common::RunParsedCommand(tool::kProgram, tool::ParseCommandLine(arguments), execute);
}
