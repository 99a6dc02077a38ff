#pragma once

// The seam between the module's protocol and whatever carries it: one
// control-IN request on endpoint 0, and how it ended.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrane::usb::protocol {

// One control request as it goes over the wire.
struct ControlRequest {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
    bool operator==(const ControlRequest&) const = default;
};

enum class Ending {
    kAnswered,         // with `received` bytes
    kStalled,          // the device refused the request
    kNoDevice,         // none found, gone, or not accessible
    kTimedOut,         // no answer within the time bound
    kWireError,        // the transfer failed on the wire
    kInternalFailure,  // the carrier itself failed (out of memory, ...)
};

struct TransferOutcome {
    Ending ending = Ending::kInternalFailure;
    std::size_t received = 0;
};

class Transport {
public:
    virtual ~Transport() = default;
    // Sends the request and takes up to answer.size() bytes of its answer.
    virtual TransferOutcome ControlIn(const ControlRequest& request, std::span<std::uint8_t> answer) = 0;
};

}  // namespace kestrane::usb::protocol
