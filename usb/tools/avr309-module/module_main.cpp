// avr309-module: the field tool of the real interface module.

#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/command_line.h"
#include "usb/hardware/usb_module.h"
#include "usb/tools/avr309-module/module_command_line.h"
#include "usb/tools/avr309-module/module_commands.h"

// The arguments are parsed before RunParsedCommand is called, and the module object is created
// inside the callback, so it lives just for one command. The string views point into argv, which
// outlasts them.
int main(int argc, char** argv) {
    namespace tool = kestrane::usb::tools::module;
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return kestrane::common::RunParsedCommand(
        "avr309-module", tool::ParseCommandLine(arguments), [](const tool::Command& command) {
            kestrane::usb::hardware::Settings settings = kestrane::usb::hardware::Settings::FromEnvironment();
            // Set before the settings are moved into the module, since they must not be relied on
            // afterwards.
            settings.warn = [](const std::string& line) { kestrane::common::Complain("avr309-module", line); };
            kestrane::usb::hardware::UsbModule module(std::move(settings));
            tool::Execute(command, module, std::cout);
        });
}
