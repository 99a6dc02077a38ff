#pragma once

// The emulated module on a fresh mock bus, and the library's core made for it.

#include <gtest/gtest.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/mock_bus.h"
#include "usb/hardware/usb_module.h"
#include "usb/protocol/module_protocol.h"

namespace kestrane::usb::protocol {

// Found by GoogleTest through the request's own namespace.
std::ostream& operator<<(std::ostream& out, const ControlRequest& request);

}  // namespace kestrane::usb::protocol

namespace kestrane::usb::hardware::testing {

using kestrane::testing::FakeModule;
using kestrane::testing::MockBus;
using kestrane::testing::Plugged;
using kestrane::testing::WireRequest;
using protocol::kProductId;
using protocol::kVariantProductId;
using protocol::kVendorId;

// The module held by its transport, first, so that the protocol can be made on it.
struct HeldModule {
    explicit HeldModule(Settings settings) : module(std::move(settings)) {}
    UsbModule module;
};

// The library's core: the protocol on the libusb transport.
class LibraryUnderTest : private HeldModule, public protocol::ModuleProtocol {
public:
    explicit LibraryUnderTest(Settings settings) : HeldModule(std::move(settings)), ModuleProtocol(module) {}
    std::optional<DeviceAddress> OpenAddress() const { return module.OpenAddress(); }
    std::optional<std::uint16_t> OpenProduct() const { return module.OpenProduct(); }
};

// A byte no answer of the fake module holds, to see that failures leave it.
inline constexpr std::uint8_t kUntouched = 0xA5;

// The documented bound of one call, and the margin a loaded machine gets.
inline constexpr std::chrono::milliseconds kCallBound{100};
inline constexpr std::chrono::milliseconds kMargin{150};

class ModuleTest : public ::testing::Test {
protected:
    // The core, made at the first use with AVR309_DEVICE as given.
    LibraryUnderTest& Library(std::optional<std::string> deviceVariable = std::nullopt);
    void DropLibrary() { library_.reset(); }

    // The time one call takes.
    static std::chrono::milliseconds Timed(const std::function<void()>& call);

    // How many times the library opened a device (usbfs capabilities are
    // asked for once per open).
    static int OpensSeen(const FakeModule& fake);

    // The module outlives the bus: the bus's worker thread may still hand it
    // a request until the bus is gone.
    FakeModule fake_;
    MockBus bus_;
    std::vector<std::string> warnings_;

private:
    std::unique_ptr<LibraryUnderTest> library_;
};

}  // namespace kestrane::usb::hardware::testing
