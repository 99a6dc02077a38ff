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

#include "tests/support/fake_module.h"
#include "usb/protocol/module_protocol.h"

namespace kestrane::testing {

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
    Plugged Plug(FakeModule& module, int bus, int device, std::uint16_t product = usb::protocol::kProductId,
                 int port = 1);
    // As the kernel does: the URBs in flight end with -ESHUTDOWN (still
    // reapable), a "remove" uevent, then the device leaves sysfs and /dev;
    // descriptors still open get ENODEV for anything else from then on.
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

}  // namespace kestrane::testing
