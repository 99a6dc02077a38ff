#pragma once

// The field tool's command line, checked in full before the module is touched.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "usb/tools/eeprom_arguments.h"

namespace kestrane::usb::tools::module {

enum class Verb { kHelp, kList, kStatus, kChannelRecord, kReadEeprom, kWriteEeprom, kSend, kPoll };

struct Command {
    Verb verb = Verb::kHelp;
    std::uint16_t address = 0;           // kReadEeprom, kWriteEeprom
    std::uint8_t value = 0;              // kWriteEeprom, kSend
    std::optional<std::uint32_t> polls;  // kPoll; until interrupted when empty
};

using ParsedCommandLine = common::ParsedCommand<Command>;

ParsedCommandLine ParseCommandLine(std::span<const std::string_view> arguments);

std::string_view UsageText();

}  // namespace kestrane::usb::tools::module
