// avr309-module: the field tool of the real interface module.

#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "commands.h"

namespace {

// Parses the arguments into one command, then builds the module from the environment's settings
// and runs the command on it. Bad arguments end with status 2 before any setting is read; an
// exception from the later steps ends with status 1.
constexpr int kExitFailure = 1;
constexpr int kExitBadInput = 2;

void Complain(std::string_view message) { std::cerr << "avr309-module: " << message << std::endl; }

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrane::module;
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const tool::ParsedCommandLine parsed = tool::ParseCommandLine(arguments);
    if (!parsed.command) {
        Complain(parsed.error);
        return kExitBadInput;
    }
    try {
        Settings settings = Settings::FromEnvironment();
        // Set before the settings are moved into the module; warnings go to std::cerr, out of the
        // command's output.
        settings.warn = [](const std::string& line) { Complain(line); };
        UsbModule module(std::move(settings));
        tool::Execute(*parsed.command, module, std::cout);
    } catch (const std::exception& failure) {
        std::cout.flush();
        Complain(failure.what());
        return kExitFailure;
    }
    std::cout.flush();
    return std::cout ? 0 : kExitFailure;
}
