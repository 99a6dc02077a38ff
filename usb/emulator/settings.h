#pragma once

// The emulated module's settings file: the link, fault injection and the
// data port's registers, one "key value" line each.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "usb/emulator/emulated_device.h"

namespace kestrane::usb::emulator {

inline constexpr std::uint32_t kLongestDelayMs = 60'000;

struct Settings {
    bool plugged = true;
    std::uint32_t delayMs = 0;
    bool failReads = false;  // EEPROM reads stall, the module otherwise answering
    Fault fault = Fault::kNone;
    std::uint8_t portDirection = 0;  // bit set: that pin is an output
    std::uint8_t portOutput = 0;
    friend bool operator==(const Settings&, const Settings&) = default;
};

std::string FormatSettings(const Settings& settings);
// Strict: every key exactly once, nothing else; nullopt otherwise. Only the
// fault line may be missing (a file written before it existed): no fault.
std::optional<Settings> ParseSettings(std::string_view text);

// "none", "stall", "short", "silent": the fault's name in the settings file
// and on the tool's command line.
std::string_view NameOf(Fault fault);
std::optional<Fault> ParseFault(std::string_view name);

// A decimal number that fills the whole text.
std::optional<std::uint64_t> ParseDecimal(std::string_view text);
std::optional<std::uint8_t> ParseByte(std::string_view text);

}  // namespace kestrane::usb::emulator
