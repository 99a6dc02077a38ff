#pragma once

// What a byte on the module's serial output tells the transmitter, read the
// way the controller forms its bytes (control/command_bytes.h). The terms are
// plain sums, so a reading is the only split of the byte into distinct
// terms, not proof of which operation sent it. The emulator's watch and the
// station log's recorder both read bytes this way.

#include <cstdint>
#include <string>

namespace kestrane {

struct SerialByteMeaning {
    bool isChannel = false;
    int channel = 0;  // may fall outside the panel's range
    int fineTuning = 0;
    bool plusPower = false;    // power flag set when the byte was composed
    bool plusTestBar = false;  // test bar: the flag, or switching it (or the power) on
    bool plusOff = false;      // switch off
    int unreadTerms = 0;       // what is left above the fine tuning when no split fits
};

SerialByteMeaning DecodeSerialByte(std::uint8_t byte);

// Whether first, then second, is the power switch's step: a control byte
// plus the switch-on term, then the control byte itself. Read as a pair,
// since the step alone may split like other terms.
bool IsSwitchOnStep(std::uint8_t first, std::uint8_t second);

// One line of words, e.g. "control: fine tuning 3, 131 + 40 (off)".
std::string DescribeSerialByte(std::uint8_t byte);

}  // namespace kestrane
