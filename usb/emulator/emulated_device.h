#pragma once

// The emulated module as a device on the protocol's transport: it takes a
// control request, acts on what it holds and answers as the module would.
// The emulator's library keeps what it holds in the state folder; the mock
// USB bus keeps it in memory.

#include <cstdint>

#include "usb/protocol/transport.h"

namespace kestrane::usb::emulator {

struct PortRegisters {
    std::uint8_t direction = 0;  // bit set: that pin is an output
    std::uint8_t output = 0;
};

// Where a device keeps its EEPROM, serial output and port registers.
class DeviceStore {
public:
    virtual ~DeviceStore() = default;
    // False when the read failed.
    virtual bool ReadEeprom(std::uint16_t address, std::uint8_t& value) = 0;
    // Durable when it returns true.
    virtual bool WriteEeprom(std::uint16_t address, std::uint8_t value) = 0;
    virtual bool SendSerial(std::uint8_t byte) = 0;
    virtual PortRegisters Ports() = 0;
    virtual bool SetPorts(const PortRegisters& ports) = 0;
};

// How a misbehaving module treats every request: it stalls it, answers it
// with no data, or takes it and never answers (the host gives up after its
// transfer timeout). In each, nothing is acted on.
enum class Fault : std::uint8_t { kNone, kStall, kShort, kSilent };

// A request the module does not know, or an address outside its EEPROM, is
// stalled; a failed read stalls too, and a store that cannot keep a change
// makes the device gone for that request.
class EmulatedDevice final : public protocol::Transport {
public:
    explicit EmulatedDevice(DeviceStore& store, Fault fault = Fault::kNone) : store_(store), fault_(fault) {}
    protocol::TransferOutcome ControlIn(const protocol::ControlRequest& request,
                                        std::span<std::uint8_t> answer) override;

private:
    protocol::TransferOutcome Act(const protocol::ControlRequest& request, std::span<std::uint8_t> answer);

    DeviceStore& store_;
    Fault fault_;
};

}  // namespace kestrane::usb::emulator
