#pragma once

// The emulated module as the mock USB bus plugs it in: the emulated device
// on a store in memory, with the faults of a real bus (stalls, short
// answers, silence, a device gone mid-request) injected on top.

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "usb/emulator/emulated_device.h"
#include "usb/protocol/module_protocol.h"

namespace kestrane::testing {

// One control request as it came over the wire.
using WireRequest = usb::protocol::ControlRequest;

// The emulated device's state in memory.
class MemoryStore final : public usb::emulator::DeviceStore {
public:
    MemoryStore() { eeprom.fill(0xFF); }
    bool ReadEeprom(std::uint16_t address, std::uint8_t& value) override;
    bool WriteEeprom(std::uint16_t address, std::uint8_t value) override;
    bool SendSerial(std::uint8_t byte) override;
    usb::emulator::PortRegisters Ports() override { return ports; }
    bool SetPorts(const usb::emulator::PortRegisters& changed) override;

    std::array<std::uint8_t, usb::protocol::kEepromSize> eeprom;
    std::vector<std::uint8_t> serial;
    usb::emulator::PortRegisters ports;
};

// The module on the bus, its state kept across unplug and replug.
class FakeModule {
public:
    // The data port reads value: every pin an output that drives it.

    void SetInPort(std::uint8_t value);
    void SetEeprom(std::uint16_t address, std::uint8_t value);
    std::uint8_t Eeprom(std::uint16_t address) const;
    std::vector<std::uint8_t> Serial() const;
    std::vector<WireRequest> Wire() const;
    std::vector<unsigned long> Ioctls() const;  // every ioctl request number seen
    void ClearRecords();

    // The next count requests are refused with a stall.
    void StallNext(int count = 1);
    // Requests are taken but never answered: libusb times out and discards.
    void SetSilent(bool silent);
    // Answers only this many bytes (fewer than asked for) from now on.
    void SetShortAnswer(int bytes);
    // Every request from now on is answered this much later (zero: at once).
    void SetAnswerDelay(std::chrono::milliseconds delay);
    // The next request is taken, then the device is gone before it answers.
    void VanishDuringNextRequest();

    // Called by the ioctl handler on umockdev's worker thread.
    enum class Reply { kAnswer, kStall, kSilent, kVanish };
    Reply Handle(const WireRequest& request, std::vector<std::uint8_t>& answer);
    void RecordIoctl(unsigned long request);

private:
    mutable std::mutex mutex_;
    MemoryStore store_;
    usb::emulator::EmulatedDevice device_{store_};
    std::vector<WireRequest> wire_;
    std::vector<unsigned long> ioctls_;
    int stalls_ = 0;
    bool silent_ = false;
    int shortAnswer_ = -1;
    std::chrono::milliseconds answerDelay_{0};
    bool vanishNext_ = false;
};

}  // namespace kestrane::testing
