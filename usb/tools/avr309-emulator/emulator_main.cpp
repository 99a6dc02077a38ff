// avr309-emulator: the bench tool of the emulated interface module.

#include <iostream>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "usb/tools/avr309-emulator/emulator_command_line.h"
#include "usb/tools/avr309-emulator/emulator_commands.h"

int main(int argc, char** argv) {
    namespace tool = kestrane::usb::tools::emulator;
    // Skips the program name, so the verb comes first. The views point into argv, which outlives
    // them.
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    // Parsing is complete before RunParsedCommand starts; Execute is reached only through the
    // lambda.
    return kestrane::common::RunParsedCommand("avr309-emulator", tool::ParseCommandLine(arguments),
                                              [](const tool::Command& command) { tool::Execute(command, std::cout); });
}
