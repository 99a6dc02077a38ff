#pragma once

// The module as the request queue's worker uses it: the protocol's transport,
// each request finished when ControlIn returns, and how often a device was
// opened.

#include <cstdint>

#include "usb/protocol/transport.h"

namespace kestrane::usb::hardware {

class SynchronousModule : public protocol::Transport {
public:
    // How many times the module has been opened; any change seen after an
    // exchange means a device opened anew, whose EEPROM is not the mirror's.
    virtual std::uint64_t OpenCount() const = 0;
};

}  // namespace kestrane::usb::hardware
