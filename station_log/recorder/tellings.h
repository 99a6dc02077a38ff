// What the bytes sent during one event told the transmitter, read with the
// controller's own decoding of its serial bytes, so that entries follow
// whatever the controller sends.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "control/module_port.h"
#include "control/serial_meaning.h"

namespace kestrane::station_log::recorder {

struct SentByte {
    std::uint8_t data = 0;
    ModuleReply reply;
};

// One thing told, with the bytes that carry it, in order.
struct Telling {
    enum class Kind {
        kChannel,    // a channel byte
        kSwitchOff,  // a control byte with the off term, and the channel byte after it
        kSwitchOn,   // the power switch's step, its control byte and the channel byte after them
        kControl,    // a control byte on its own
    };
    Kind kind = Kind::kChannel;
    std::vector<SentByte> sent;
    std::optional<int> channel;  // the channel byte's channel, when one is part of it
    SerialByteMeaning control;   // the control byte that settles it (a switch-on's second)
};

std::vector<Telling> TellingsOf(const std::vector<SentByte>& sent);

// True when the module took every byte.
bool AllTaken(const std::vector<SentByte>& sent);

}  // namespace kestrane::station_log::recorder
