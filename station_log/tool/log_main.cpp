// kestrane-log: verifies, shows and adds to the station log.

#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "station_log/tool/log_command_line.h"
#include "station_log/tool/log_commands.h"
#include "station_log/tool/tool_arguments.h"
#include "usb/tools/support/tool_support.h"

int main(int argc, char** argv) {
    namespace tool = kestrane::station_log::tool;
    namespace tools = kestrane::usb::tools;
    const tool::Utf8Console console;
    const std::vector<std::string> owned = tool::ToolArguments(argc, argv);
    const std::vector<std::string_view> arguments(owned.begin(), owned.end());
    const tool::ParsedCommandLine parsed = tool::ParseCommandLine(arguments);
    if (!parsed.command) {
        tools::Complain("kestrane-log", parsed.error);
        return tools::kExitBadInput;
    }
    try {
        const int status = tool::Execute(*parsed.command, std::cout);
        std::cout.flush();
        return std::cout ? status : tools::kExitFailure;
    } catch (const std::exception& failure) {
        std::cout.flush();
        tools::Complain("kestrane-log", failure.what());
        return tools::kExitFailure;
    }
}
