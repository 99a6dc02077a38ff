// kestrane-remote: the remote operator's tool for a Kestrane panel that takes
// remote commands over the site's MQTT broker.

#include <iostream>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "monitoring/remote_tool/remote_command_line.h"
#include "monitoring/remote_tool/remote_commands.h"

int main(int argc, char** argv) {
    namespace tool = kestrane::monitoring::remote_tool;
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const auto execute = [](const tool::Command& command) { return tool::Execute(command, std::cout); };
    return kestrane::common::RunParsedCommand(tool::kProgram, tool::ParseCommandLine(arguments), execute);
}
