#pragma once

// The emulated module on a mock USB bus: umockdev adds the device to a mock
// sysfs and /dev and answers its usbfs ioctls on its worker thread, so the
// system's unmodified libusb talks to it. Each control transfer is decoded
// and handed to the emulated device (kept in memory), with the faults of a
// real bus injected on top. Needs the umockdev preload.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "usb/emulator/emulated_device.h"
#include "usb/protocol/module_protocol.h"

namespace kestrane::usb::emulator {

// One control request as it came over the wire.
using WireRequest = protocol::ControlRequest;

// The emulated device's state in memory.
class MemoryStore final : public DeviceStore {
public:
    MemoryStore() { eeprom.fill(0xFF); }
    bool ReadEeprom(std::uint16_t address, std::uint8_t& value) override;
    bool WriteEeprom(std::uint16_t address, std::uint8_t value) override;
    bool SendSerial(std::uint8_t byte) override;
    PortRegisters Ports() override { return ports; }
    bool SetPorts(const PortRegisters& changed) override;

    std::array<std::uint8_t, protocol::kEepromSize> eeprom;
    std::vector<std::uint8_t> serial;
    PortRegisters ports;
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
    // The next request is taken, then the device is gone before it answers.
    void VanishDuringNextRequest();

    // Called by the ioctl handler on umockdev's worker thread.
    enum class Reply { kAnswer, kStall, kSilent, kVanish };
    Reply Handle(const WireRequest& request, std::vector<std::uint8_t>& answer);
    void RecordIoctl(unsigned long request);

private:
    mutable std::mutex mutex_;
    MemoryStore store_;
    EmulatedDevice device_{store_};
    std::vector<WireRequest> wire_;
    std::vector<unsigned long> ioctls_;
    int stalls_ = 0;
    bool silent_ = false;
    int shortAnswer_ = -1;
    bool vanishNext_ = false;
};

// A handle for one device that was plugged in.
struct Plugged {
    std::string syspath;
    int bus = 0;
    int device = 0;
};

class MockBus {
public:
    MockBus();
    ~MockBus();
    MockBus(const MockBus&) = delete;
    MockBus& operator=(const MockBus&) = delete;

    // Adds the module as bus/device, port on bus (the sysfs name B-P).
    Plugged Plug(FakeModule& module, int bus, int device, std::uint16_t product = protocol::kProductId,
                 int port = 1);
    // As the kernel does: a "remove" uevent, then the device leaves sysfs and
    // /dev; descriptors still open get ENODEV from then on.
    void Unplug(const Plugged& plugged);
    // The device node's file in the mock /dev.
    std::string NodePath(const Plugged& plugged) const;
    std::string RootDir() const;

    struct Attachment;

private:
    struct Testbed;
    std::unique_ptr<Testbed> testbed_;
    std::vector<std::unique_ptr<Attachment>> attachments_;
};

// True when the umockdev preload library is loaded into this process.
bool MockIsActive();

}  // namespace kestrane::usb::emulator
