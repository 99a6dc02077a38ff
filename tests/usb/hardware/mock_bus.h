#pragma once

// A fake interface module on a mock USB bus: umockdev adds the device to a
// mock sysfs and /dev, and answers its usbfs ioctls on its worker thread, so
// the system's unmodified libusb talks to it. Needs the umockdev preload.

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrane::module::testing {

inline constexpr std::uint16_t kModuleVendor = 0x03EB;
inline constexpr std::uint16_t kModuleProduct = 0x21FF;
inline constexpr std::uint16_t kVariantProduct = 0x21FE;

// One control request as it came over the wire.
struct WireRequest {
    std::uint8_t request_type = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
    bool operator==(const WireRequest&) const = default;
};

// The module's own state, kept across unplug and replug.
class FakeModule {
public:
    static constexpr std::size_t kEepromSize = 512;

    FakeModule();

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
    std::array<std::uint8_t, kEepromSize> eeprom_;
    std::uint8_t in_port_ = 0;
    std::vector<std::uint8_t> serial_;
    std::vector<WireRequest> wire_;
    std::vector<unsigned long> ioctls_;
    int stalls_ = 0;
    bool silent_ = false;
    int short_answer_ = -1;
    std::chrono::milliseconds answer_delay_{0};
    bool vanish_next_ = false;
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
    Plugged Plug(FakeModule& module, int bus, int device, std::uint16_t product = kModuleProduct, int port = 1);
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

}  // namespace kestrane::module::testing
