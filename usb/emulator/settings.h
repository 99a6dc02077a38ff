#pragma once

// The emulated module's settings file: the link, fault injection and the
// data port's registers, one "key value" line each.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What a reading of the settings text found.
struct SettingsReading {
    // nullopt when the file is damaged: a line that is not "key value", a
    // value a key cannot take, or a key other than the fault missing.
    std::optional<Settings> settings;
    // Each line that could be read applied over the defaults: what a repair
    // keeps of a damaged file.
    Settings readable;
    // Lines passed over ("line 7: unknown key 'colour', ignored"), the file
    // still being sound.
    std::vector<std::string> notes;
    // Why the file is damaged, for the first line found wrong.
    std::string problem;
};

std::string FormatSettings(const Settings& settings);
// Tolerant of CRLF line ends, blank lines and a missing final newline. An
// unknown key is noted and ignored; a key given twice is noted and its last
// value taken. A file written before the fault line existed reads as no
// fault.
SettingsReading ReadSettingsText(std::string_view text);

// "none", "stall", "short", "silent": the fault's name in the settings file
// and on the tool's command line.
std::string_view NameOf(Fault fault);
std::optional<Fault> ParseFault(std::string_view name);

}  // namespace kestrane::usb::emulator
