#pragma once

// How long the real module's library waits, each bound stated once.

#include <chrono>

#include "usb/protocol/module_protocol.h"

namespace kestrane::usb::hardware {

// How long past its timeout a transfer that libusb could not cancel is
// waited for before the handle is dropped.
inline constexpr std::chrono::milliseconds kCancelGrace{20};

// One exchange's bound: no exchange with the module lasts longer.
inline constexpr std::chrono::milliseconds kExchangeBound = protocol::kTransferTimeout + kCancelGrace;

// How long a read the mirror cannot answer waits in all, the requests queued
// before it included.
inline constexpr std::chrono::milliseconds kReadLimit{500};

// How long closing lets the queue's worker carry out what is queued.
inline constexpr std::chrono::milliseconds kCloseBudget{500};

}  // namespace kestrane::usb::hardware
