#pragma once

// What the bytes the panel sends on the module's serial output mean to the
// transmitter. Below kControlBase a byte selects a channel (channel +
// kChannelByteOffset); from kControlBase on it is a control byte: the base
// plus the fine tuning (0..7) plus whichever terms apply.

#include <cstdint>

namespace kestrane {

inline constexpr std::uint8_t kControlBase = 128;
inline constexpr std::uint8_t kFineTuningStart = 3;
inline constexpr std::uint8_t kFineTuningSteps = 8;  // positions 0..7
inline constexpr std::uint8_t kTestBarTerm = 16;
inline constexpr std::uint8_t kPowerTerm = 8;
inline constexpr std::uint8_t kSwitchOnTerm = 16;
inline constexpr std::uint8_t kOffTerm = 40;
inline constexpr std::uint8_t kChannelByteOffset = 37;

constexpr bool IsControlByte(std::uint8_t byte) { return byte >= kControlBase; }

// The channel a channel byte selects; may fall outside the panel's range.
constexpr int ChannelOfByte(std::uint8_t byte) { return int{byte} - kChannelByteOffset; }

// A control byte's fine tuning, and the sum of its terms above it.
constexpr int FineTuningOfByte(std::uint8_t byte) { return (byte - kControlBase) % kFineTuningSteps; }
constexpr int TermsOfByte(std::uint8_t byte) { return byte - kControlBase - FineTuningOfByte(byte); }

}  // namespace kestrane
