// avr309-emulator: the bench tool of the emulated interface module.

#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "commands.h"

namespace {

// Parses the arguments into one command, runs it with its output on std::cout, and reports the
// outcome as the exit status; complaints go to std::cerr, apart from the output.
constexpr int kExitFailure = 1;
constexpr int kExitBadInput = 2;

void Complain(std::string_view message) { std::cerr << "avr309-emulator: " << message << '\n'; }

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const avr309emu::tool::ParsedCommandLine parsed = avr309emu::tool::ParseCommandLine(arguments);
    if (!parsed.command) {
        Complain(parsed.error);
        return kExitBadInput;
    }
    try {
        avr309emu::tool::Execute(*parsed.command, std::cout);
    } catch (const std::exception& failure) {
        // What the command printed before failing comes out ahead of the complaint.
        std::cout.flush();
        Complain(failure.what());
        return kExitFailure;
    }
    std::cout.flush();
    // Tested after the flush, so output that could not be written also ends in status 1.
    return std::cout ? 0 : kExitFailure;
}
