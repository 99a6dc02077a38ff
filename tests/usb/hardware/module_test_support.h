#pragma once

// A fake module on a fresh mock bus, and the library's core made for it.

#include <gtest/gtest.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/usb/hardware/mock_bus.h"
#include "usb/hardware/usb_module.h"

namespace kestrane::module::testing {

// A byte no answer of the fake module holds, to see that failures leave it.
inline constexpr std::uint8_t kUntouched = 0xA5;

// The documented bound of one call, and the margin a loaded machine gets.
inline constexpr std::chrono::milliseconds kCallBound{100};
inline constexpr std::chrono::milliseconds kMargin{150};

std::ostream& operator<<(std::ostream& out, const WireRequest& request);

class ModuleTest : public ::testing::Test {
protected:
    // The core, made at the first use with AVR309_DEVICE as given.
    UsbModule& Library(std::optional<std::string> device_variable = std::nullopt);
    void DropLibrary() { library_.reset(); }

    // The time one call takes.
    static std::chrono::milliseconds Timed(const std::function<void()>& call);

    // How many times the library opened a device (usbfs capabilities are
    // asked for once per open).
    static int OpensSeen(const FakeModule& fake);

    MockBus bus_;
    FakeModule fake_;
    std::vector<std::string> warnings_;

private:
    std::unique_ptr<UsbModule> library_;
};

}  // namespace kestrane::module::testing
