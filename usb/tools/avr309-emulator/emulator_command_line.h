/*
 * Declares what passes between parsing and execution in the bench tool: ParseCommandLine yields a
 * Command or a failure, and the code that carries commands out switches on the Command's verb.
 */
#pragma once

// The bench tool's command line, checked in full before anything is touched.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "usb/emulator/emulated_device.h"
#include "usb/tools/eeprom_arguments.h"

namespace kestrane::usb::tools::emulator {

enum class Verb {
    kHelp,
    kStatus,
    kPlug,
    kUnplug,
    kDumpEeprom,
    kReadEeprom,
    kWriteEeprom,
    kSent,
    kLog,
    kWatch,
    kClear,
    kReset,
    kRepair,
    kDelay,
    kFailReads,
    kFault,
};

// Only the fields noted beside a verb carry meaning for it; the rest keep these defaults. A new
// verb with an argument needs its field here and a parser that fills it.
struct Command {
    Verb verb = Verb::kHelp;
    std::uint16_t address = 0;                                 // kReadEeprom, kWriteEeprom
    std::uint8_t value = 0;                                    // kWriteEeprom
    std::uint32_t delayMs = 0;                                 // kDelay
    bool enable = false;                                       // kFailReads
    bool fromBeginning = false;                                // kWatch --all
    usb::emulator::Fault fault = usb::emulator::Fault::kNone;  // kFault
};

using ParsedCommandLine = common::ParsedCommand<Command>;

ParsedCommandLine ParseCommandLine(std::span<const std::string_view> arguments);

std::string_view UsageText();

}  // namespace kestrane::usb::tools::emulator
