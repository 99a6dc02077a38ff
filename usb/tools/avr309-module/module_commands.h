#pragma once

#include <ostream>
#include <stdexcept>

#include "usb/tools/avr309-module/module_command_line.h"
#include "usb/hardware/usb_module.h"

namespace kestrane::usb::tools::module {

// A command that could not be carried out (the module is not present or
// refused); the tool exits with 1.
class ToolFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Carries out a command that parsed; throws ToolFailure.
void Execute(const Command& command, hardware::UsbModule& module, std::ostream& out);

}  // namespace kestrane::usb::tools::module
