// avr309-emulator: the bench tool of the emulated interface module.

#include <iostream>
#include <string_view>
#include <vector>

#include "usb/tools/avr309-emulator/command_line.h"
#include "usb/tools/avr309-emulator/commands.h"
#include "usb/tools/support/tool_support.h"

int main(int argc, char** argv) {
    // Leaves out argv[0], so that the parser finds the verb at index 0; the strings are viewed,
    // not copied.
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return kestrane::tool_support::RunParsedCommand(
        "avr309-emulator", avr309emu::tool::ParseCommandLine(arguments),
        [](const avr309emu::tool::Command& command) { avr309emu::tool::Execute(command, std::cout); });
}
