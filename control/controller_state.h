#pragma once

#include <cstdint>
#include <string>

namespace kestrane {

// The one record of controller state, created all zero together with the
// window. Flags hold 0 or 1 and count as set only when they equal 1.
struct ControllerState {
    std::uint8_t ctrlByte = 0;       // base control byte; carries the fine-tuning value
    std::uint8_t testBar = 0;        // flag: test bar switched on
    std::uint8_t powerOn = 0;        // flag: the panel holds the transmitter on
    std::uint8_t startPending = 0;   // flag: window load done, first tick not yet
    std::string channelText;         // the channel as the display shows it
    std::uint8_t channel = 0;        // the channel that is stepped and sent
    std::uint8_t linkError = 0;      // flag: last poll of the module failed
    std::uint8_t channelUnread = 0;  // flag: the stored channel is due, but its last read failed
};

// The one reading of a flag: set only when it equals 1.
constexpr bool IsSet(std::uint8_t flag) { return flag == 1; }

// The controls that act on the transmitter (POWER, "+", "-", TEST BAR, the
// slider) are taken only while the module answers: while "ERROR" is shown
// nothing they would send can be known to arrive, so they do nothing.
constexpr bool TakesControls(const ControllerState& state) { return !IsSet(state.linkError); }

}  // namespace kestrane
