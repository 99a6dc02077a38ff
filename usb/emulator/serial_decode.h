#pragma once

// What a byte on the module's serial output tells the transmitter, read the
// way the panel forms its bytes: below 128 a channel (byte - 37); from 128 a
// control byte, 128 + fine tuning (0..7) plus added terms of 8, 16 and 40.
// The terms are plain sums, so a reading is the only split of the byte into
// distinct terms, not proof of which operation sent it.

#include <cstdint>
#include <string>

namespace avr309emu {

struct SerialByteMeaning {
    bool is_channel = false;
    int channel = 0;  // byte - 37; may fall outside 21..69
    int fine_tuning = 0;
    bool plus_8 = false;   // power flag set when the byte was composed
    bool plus_16 = false;  // test bar: the flag, or switching it (or the power) on
    bool plus_40 = false;  // switch off
    int unread_terms = 0;  // what is left above the fine tuning when no split fits
};

SerialByteMeaning DecodeSerialByte(std::uint8_t byte);

// One line of words, e.g. "control: fine tuning 3, 131 + 40 (off)".
std::string DescribeSerialByte(std::uint8_t byte);

}  // namespace avr309emu
