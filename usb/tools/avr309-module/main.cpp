// avr309-module: the field tool of the real interface module.

#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "usb/tools/avr309-module/command_line.h"
#include "usb/tools/avr309-module/commands.h"
#include "usb/tools/support/tool_support.h"
#include "usb/hardware/usb_module.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return kestrane::tool_support::RunParsedCommand(
        "avr309-module", kestrane::module::tool::ParseCommandLine(arguments),
        [](const kestrane::module::tool::Command& command) {
            using kestrane::module::Settings;
            // Settings and module are created inside the callback, so neither exists while the
            // arguments are being parsed.
            Settings settings = Settings::FromEnvironment();
            // Must be set before the settings are moved into the module below, or the module would
            // not get the handler.
            settings.warn = [](const std::string& line) { kestrane::tool_support::Complain("avr309-module", line); };
            // Lives on the callback's stack and is lent to Execute by reference for that one
            // command.
            kestrane::module::UsbModule module(std::move(settings));
            kestrane::module::tool::Execute(command, module, std::cout);
        });
}
