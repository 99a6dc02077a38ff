// AVR309_DEVICE=BUS:DEVICE. What is accepted is a bus and a device in
// 1..255, written in one to three decimal digits each; every accepted value
// printed back, plainly or with leading zeros, reads as the same address.

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_support.h"
#include "usb/hardware/usb_module.h"

namespace {

using kestrane::testing::fuzz::Require;
using kestrane::usb::hardware::DeviceAddress;
using kestrane::usb::hardware::ParseDeviceAddress;

// The length check keeps value at 999 or less, so the int cannot overflow. "007" gives 7, while
// "0" and "256" fail the range and "0001" fails on length.
std::optional<int> ExpectedPart(std::string_view part) {
    if (part.empty() || part.size() > 3) return std::nullopt;
    int value = 0;
    for (const char c : part) {
        // isdigit is undefined for a negative char, which a byte from 0x80 up can be, hence the
        // cast.
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 255) return std::nullopt;
    return value;
}

std::optional<DeviceAddress> ExpectedAddress(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // The split is at the first colon, so "1:2:3" leaves "2:3" as the device part, whose colon
    // fails the digit check.
    const auto bus = ExpectedPart(text.substr(0, colon));
    const auto device = ExpectedPart(text.substr(colon + 1));
    if (!bus || !device) return std::nullopt;
    return DeviceAddress{*bus, *device};
}

std::string Printed(const DeviceAddress& address, const char* format) {
    // For parts in 1..255 the longest text is "255:255", 8 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, format, address.bus, address.device);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = kestrane::testing::fuzz::TextOf(data, size);
    const std::optional<DeviceAddress> address = ParseDeviceAddress(text);
    // Comparing the optionals checks refusals too: both must be empty, or both hold the same
    // address.
    Require(address == ExpectedAddress(text), "an address is BUS:DEVICE, each 1..255 in one to three digits");
    if (!address) return 0;
    Require(address->bus >= 1 && address->bus <= 255 && address->device >= 1 && address->device <= 255,
            "an accepted bus and device are in 1..255");
    Require(ParseDeviceAddress(Printed(*address, "%d:%d")) == address,
            "an accepted address printed back reads the same");
    // Padding to three digits reaches the longest part allowed: 5:12 is read back from "005:012".
    Require(ParseDeviceAddress(Printed(*address, "%03d:%03d")) == address,
            "an accepted address with leading zeros reads the same");
    return 0;
}
