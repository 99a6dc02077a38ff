#pragma once

#include <ostream>
#include <stdexcept>

#include "usb/tools/avr309-emulator/emulator_command_line.h"

namespace kestrane::usb::tools::emulator {

// A command that could not be carried out (the state folder is unusable, or
// a file in it is damaged); the tool exits with 1.
class ToolFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Carries out a command that parsed; throws ToolFailure.
void Execute(const Command& command, std::ostream& out);

}  // namespace kestrane::usb::tools::emulator
